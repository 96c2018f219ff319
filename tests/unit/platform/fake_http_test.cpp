/*
 * Checks the fake HTTP backend that other tests rely on for scripted answers. The fixture installs
 * it behind the ordinary Http calls; a test queues answers for a route, sends requests and then
 * calls PollCompleted, the step in which handles become done. The cases cover matching, delays,
 * failures, holding, cancelling and the codec key. Requests are recorded as well, so a test can
 * look at what was sent.
 */
#include <gtest/gtest.h>

#include "platform/fake_http.hpp"
#include "platform/settings.hpp"
#include "protocol/scrambler.hpp"

using namespace ab::platform;

namespace {

class FakeHttpTest : public ::testing::Test {
  protected:
    // The fake must be declared before the scoped backend, because members are initialised in this
    // order and the second one takes the first.
    std::shared_ptr<FakeHttp> fake = std::make_shared<FakeHttp>();
    ScopedHttpBackend use{fake};
};

TEST_F(FakeHttpTest, QueuedAnswersGoInOrderPerRouteAfterTheirDelay) {
    fake->Queue("toyon", FakeAnswer::Service(R"({"b":"1"})"));
    fake->Queue("toyon", FakeAnswer::Service("{}", "420").After(2));
    fake->Always("heartbeat", FakeAnswer::Service("{}"));

    const std::string base = "https://svc.test/api/";
    auto first = Http::Get(base + "toyon?ed=" + ab::protocol::Encode("a=12"), {{"velKey", "k"}});
    auto second = Http::Get(base + "toyon?ed=");
    EXPECT_FALSE(first.done());  // never inside the call that sent it

    Http::PollCompleted();
    ASSERT_TRUE(first.done());
    EXPECT_EQ(*first.response().headers.Find("status"), "200");
    EXPECT_EQ(ab::protocol::Decode(first.response().body), R"({"b":"1"})");
    // Every answer needs one poll, and After(2) adds two more, so the second request completes on
    // the third poll.
    EXPECT_FALSE(second.done());
    Http::PollCompleted();
    EXPECT_FALSE(second.done());
    Http::PollCompleted();
    ASSERT_TRUE(second.done());
    EXPECT_EQ(second.response().headers.Get("STATUS"), "420");

    // An Always answer is not used up, unlike a queued one, so one entry serves all three
    // requests.
    for (int i = 0; i < 3; ++i) {
        auto h = Http::Get(base + "heartbeat?ed=");
        Http::PollCompleted();
        EXPECT_TRUE(h.done() && h.response().ok());
    }

    // This has to be an ASSERT, since the lines below index both recorded requests.
    ASSERT_EQ(fake->CountTo("toyon"), 2);
    EXPECT_EQ(fake->CountTo("heartbeat"), 3);
    EXPECT_EQ(FakeHttp::ServiceParams(fake->RequestsTo("toyon")[0]), "a=12");
    // The header was sent as "velKey"; recorded requests also look names up without regard to
    // case.
    EXPECT_EQ(fake->RequestsTo("toyon")[0].headers.Get("velkey"), "k");
    EXPECT_EQ(FakeHttp::ServiceParams(fake->RequestsTo("toyon")[1]), "");
    EXPECT_EQ(fake->Unused(), 0);
}

TEST_F(FakeHttpTest, UnmatchedRequestsFailLikeARefusedConnection) {
    fake->Queue("toyon", FakeAnswer::Service("{}"));
    auto other = Http::Get("https://svc.test/api/notoyon");  // not the route "toyon"
    auto used = Http::Get("https://svc.test/api/toyon?ed=");
    auto none = Http::Get("https://svc.test/api/toyon?ed=");  // queue used up
    Http::PollCompleted();
    // Without an answer a request still completes in the poll, as a failed connection, so the
    // caller's ordinary error path runs.
    EXPECT_EQ(other.response().outcome, HttpOutcome::ConnectFailed);
    EXPECT_TRUE(used.response().ok());
    EXPECT_EQ(none.response().outcome, HttpOutcome::ConnectFailed);
    EXPECT_TRUE(none.response().headers.empty());
    EXPECT_TRUE(none.response().body.empty());
}

TEST_F(FakeHttpTest, LongestPatternWinsAndPicturesArriveAsBytes) {
    fake->Always("https://img.test/", FakeAnswer::Body("generic", {{"Content-Type", "image/png"}}));
    fake->Queue("https://img.test/special/",
                FakeAnswer::Body("special", {{"Content-Type", "image/jpeg"}}));
    auto a = Http::GetPicture("https://img.test/special/1.jpg");
    auto b = Http::GetPicture("https://img.test/other.png");
    // This URL also starts with the general pattern, but the longer one wins, so the 404 is
    // delivered and not the generic picture.
    fake->Queue("https://img.test/gone", FakeAnswer::Body("not found", {}, 404));
    auto gone = Http::GetPicture("https://img.test/gone.png");
    Http::PollCompleted();
    ASSERT_TRUE(a.response().picture);
    EXPECT_EQ(a.response().picture->bytes, "special");
    EXPECT_EQ(a.response().picture->contentType, "image/jpeg");
    EXPECT_EQ(b.response().picture->bytes, "generic");
    EXPECT_FALSE(gone.response().picture);  // only a 2xx answer is a picture
    EXPECT_EQ(gone.response().httpCode, 404);
}

// The quit path: it waits for answers still on their way (the logout), and not at all when
// nothing is in flight.
TEST_F(FakeHttpTest, FinishInFlightRunsFramesUntilTheAnswersAreIn) {
    int frames = 0;
    // FinishInFlight relies on the frame function to poll; without PollCompleted in it the answer
    // would never arrive.
    auto frame = [&] {
        ++frames;
        Http::PollCompleted();
    };
    EXPECT_EQ(Http::FinishInFlight(frame, 60), 0);
    EXPECT_EQ(frames, 0);

    fake->Queue("https://svc.test/logout", FakeAnswer::Body("ok").After(4));
    RequestHandle logout = Http::Get("https://svc.test/logout");
    EXPECT_EQ(Http::InFlight(), 1);
    const int ran = Http::FinishInFlight(frame, 60);
    EXPECT_TRUE(logout.done());
    EXPECT_EQ(Http::InFlight(), 0);
    // The delay of 4 plus the usual poll makes about 5 frames, and the bounds allow one either
    // way. Running all 60 would break the upper one.
    EXPECT_GE(ran, 4);
    EXPECT_LE(ran, 6) << "no frames after the answer";
}

TEST_F(FakeHttpTest, HoldAndCancel) {
    fake->Always("x", FakeAnswer::Body("y"));
    fake->Hold(true);
    auto held = Http::Get("https://h.test/x");
    auto cancelled = Http::Get("https://h.test/x");
    // Five polls would be more than enough for an answer without delay, so only the hold keeps
    // both requests open.
    for (int i = 0; i < 5; ++i) Http::PollCompleted();
    EXPECT_FALSE(held.done());
    EXPECT_EQ(fake->InFlight(), 2);
    cancelled.Cancel();
    fake->Hold(false);
    Http::PollCompleted();
    EXPECT_EQ(held.response().body, "y");
    // A cancelled request still completes, but as Cancelled and without the body that its route
    // would have given.
    EXPECT_EQ(cancelled.response().outcome, HttpOutcome::Cancelled);
    EXPECT_TRUE(cancelled.response().body.empty());
}

TEST_F(FakeHttpTest, ServiceAnswersFollowTheConfiguredKey) {
    Settings s;
    // The key set here is used on both sides: the fake encodes its answer with it, and
    // ServiceParams, which takes no key argument, decodes the request with it.
    s.codecKey = ab::protocol::CodecKey{{1, 2, 3}};
    ScopedSettings scoped(s);
    fake->Queue("r", FakeAnswer::Service("{\"err\":\"Hata\"}"));
    auto h = Http::Get("https://svc.test/api/r?ed=" + ab::protocol::Encode("a=1", s.codecKey));
    Http::PollCompleted();
    EXPECT_EQ(ab::protocol::Decode(h.response().body, s.codecKey), "{\"err\":\"Hata\"}");
    EXPECT_EQ(FakeHttp::ServiceParams(fake->Requests()[0]), "a=1");
}

}  // namespace
