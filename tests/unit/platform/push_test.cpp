// The push client's pieces that need no network: the event stream reader, the push payload,
// and the client's hand-over of notifications and state to the app.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/event_stream.hpp"
#include "platform/push.hpp"

using namespace ab::platform;

namespace {

// Feeds the pieces in order to one new reader and returns the events it dispatched. The third
// constructor argument caps a whole event at four times the line limit, so a maxLine of 100 gives
// 400. Nothing marks the end of the stream, so an event without its closing blank line stays out
// of the result.
std::vector<StreamEvent> Read(const std::vector<std::string>& pieces, size_t maxLine = 64 * 1024,
                              size_t* dropped = nullptr) {
    std::vector<StreamEvent> out;
    EventStreamReader r([&](const StreamEvent& e) { out.push_back(e); }, maxLine, maxLine * 4);
    for (const auto& p : pieces) r.Feed(p);
    if (dropped) *dropped = r.dropped();
    return out;
}

TEST(EventStreamReader, ReadsEventsWhateverThePiecesAndLineEnds) {
    const std::string stream =
        ": open\n\n"
        "id: 1\nevent: push\ndata: {\"a\":1}\n\n"
        "data: first\r\ndata:second\r\n\r\n"  // no space after the colon is fine
        "event: push\rid: 7\rdata: x\r\r"
        "retry: 100\nunknown\ndata\n\n"  // a bare "data" line is data ""
        ": keep-alive\n\n";
    // Every split point, including between CR and LF.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        auto events = Read({stream.substr(0, cut), stream.substr(cut)});
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[0].type, "push");
        EXPECT_EQ(events[0].data, "{\"a\":1}");
        EXPECT_EQ(events[0].id, "1");
        // The block before was a push, but this one has no event field: the type falls back to its
        // default for each event, while the id carries over.
        EXPECT_EQ(events[1].type, "message");
        EXPECT_EQ(events[1].data, "first\nsecond");
        EXPECT_EQ(events[1].id, "1");  // the last id seen stays
        EXPECT_EQ(events[2].data, "x");
        EXPECT_EQ(events[2].id, "7");
        EXPECT_EQ(events[3].data, "");
    }
    // Byte by byte.
    std::vector<std::string> bytes;
    for (char c : stream) bytes.emplace_back(1, c);
    EXPECT_EQ(Read(bytes).size(), 4u);
}

TEST(EventStreamReader, ABrokenEventIsDroppedAndTheNextOneStillArrives) {
    size_t dropped = 0;
    const std::string longLine = "data: " + std::string(200, 'x') + "\n";
    // The long line has 206 characters against a limit of 100. No blank line separates it from the
    // next piece, so "tail" belongs to the same event and goes with it: one drop, not two. The
    // event without data does not count as dropped, and "half" is still waiting for its end.
    auto events = Read({"data: one\n\n", longLine, "data: tail\n\n", "data: two\n\n",
                        "event: push\n",  // no data: nothing to dispatch
                        "\n", "data: half"},
                       100, &dropped);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].data, "one");
    EXPECT_EQ(events[1].data, "two");
    EXPECT_EQ(dropped, 1u);

    // Too much data over several lines drops that event only.
    dropped = 0;
    std::vector<std::string> many;
    // Each line is 96 characters, within the limit of 100, but ten of them carry 900 characters of
    // data, over the event limit of 400. The blank line that opens the next piece ends the dropped
    // event.
    for (int i = 0; i < 10; ++i) many.push_back("data: " + std::string(90, 'y') + "\n");
    many.push_back("\ndata: after\n\n");
    events = Read(many, 100, &dropped);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, "after");
    EXPECT_EQ(dropped, 1u);
}

TEST(PushPayload, ReadsTheChannelsObjectAndRefusesOtherShapes) {
    auto n = ParsePushPayload(
        R"({"id":"17","title":"Yeni ekran görüntüsü","body":"Zeynep","data":{"custom":"{\"type\":4}","n":3,"o":{"k":true}}})");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->payload.notificationID, "17");
    EXPECT_EQ(n->payload.title, "Yeni ekran görüntüsü");
    EXPECT_EQ(n->payload.body, "Zeynep");
    // A string in data is taken over unquoted, so custom becomes {"type":4}, while other values
    // become their JSON text: the number 3 turns into "3".
    EXPECT_EQ(n->payload.additionalData.at("custom"), R"({"type":4})");
    EXPECT_EQ(n->payload.additionalData.at("n"), "3");
    EXPECT_EQ(n->payload.additionalData.at("o"), R"({"k":true})");
    // A whole-number id, no title, body or data.
    n = ParsePushPayload(R"({"id":5})");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->payload.notificationID, "5");
    EXPECT_TRUE(n->payload.additionalData.empty());
    // Written back, it reads the same.
    PushPayload p{"x-1", "T", "B", {{"custom", "{\"type\":-1}"}}};
    auto again = ParsePushPayload(FormatPushPayload(p));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->payload.additionalData, p.additionalData);

    // Not an object, cut off, an id that is missing, empty or not whole, a body or data of the
    // wrong type, and a byte that is not valid UTF-8: each is refused with a reason.
    for (const char* bad :
         {"", "[]", "\"text\"", "{", R"({"title":"no id"})", R"({"id":""})", R"({"id":1.5})",
          R"({"id":"1","body":3})", R"({"id":"1","data":[1]})", "{\"id\":\"\xff\"}"}) {
        SCOPED_TRACE(bad);
        std::string why;
        EXPECT_FALSE(ParsePushPayload(bad, &why));
        EXPECT_FALSE(why.empty());
    }
}

PushNotification Note(const std::string& id) {
    PushNotification n;
    n.payload.notificationID = id;
    return n;
}

class PushClient : public ::testing::Test {
  protected:
    // Members are initialised before the constructor body runs, so fake already exists here
    // although it is declared further down.
    PushClient() { Push::SetBackend(fake); }
    ~PushClient() override { Push::SetBackend(nullptr); }
    std::shared_ptr<FakePush> fake = std::make_shared<FakePush>();
};

TEST_F(PushClient, EachNotificationArrivesAndOpensOnceAndOnlyOnTheMainThreadsPoll) {
    std::vector<std::string> received, opened;
    std::vector<std::string> ids;
    fake->initial.subscriptionStatus.userId = "r-1";
    Push::StartInit("app")
        .HandleNotificationReceived(
            [&](const PushNotification& n) { received.push_back(n.payload.notificationID); })
        .HandleNotificationOpened([&](const PushOpenedResult& r) {
            opened.push_back(r.notification.payload.notificationID);
        })
        .HandleSubscriptionChanged(
            [&](const PushSubscriptionStatus& s) { ids.push_back(s.userId); })
        .EndInit();
    // What the backend knew at its start is there at once; the observer hears of changes.
    EXPECT_EQ(Push::GetPermissionSubscriptionState().subscriptionStatus.userId, "r-1");
    EXPECT_EQ(fake->appId(), "app");

    fake->Receive(Note("1"));
    fake->Receive(Note("1"));  // a stream that resumed sends it again
    fake->Receive(Note("2"));
    // Receiving "2" does not use up its opening: arrivals and openings are told apart, and each
    // list ends up with the id once.
    fake->OpenFromDesktop(Note("2"));
    Push::Open(Note("2"));  // clicked twice
    EXPECT_TRUE(received.empty());
    Push::Poll();
    EXPECT_EQ(received, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"2"}));

    PushState s;
    s.subscriptionStatus = {"r-1", true};
    // Both states are set before a single Poll, and the observer gets both in order, not just the
    // latest. The first still has the id r-1, yet it is reported.
    fake->SetState(s);
    s.subscriptionStatus = {"r-2", true};
    fake->SetState(s);
    Push::Poll();
    EXPECT_EQ(ids, (std::vector<std::string>{"r-1", "r-2"}));
    EXPECT_TRUE(Push::GetPermissionSubscriptionState().subscriptionStatus.subscribed);

    // A second start only replaces the handlers.
    Push::StartInit("app").EndInit();
    EXPECT_EQ(fake->starts(), 1);
}

TEST_F(PushClient, ANotificationOpenedBeforeTheStartWaitsForTheHandler) {
    Push::Open(Note("launch"));
    // There is no handler yet, so this Poll must leave the opened notification queued instead of
    // using it up.
    Push::Poll();
    std::vector<std::string> opened;
    Push::StartInit("app")
        .HandleNotificationOpened([&](const PushOpenedResult& r) {
            opened.push_back(r.notification.payload.notificationID);
        })
        .EndInit();
    EXPECT_TRUE(opened.empty());
    Push::Poll();
    EXPECT_EQ(opened, std::vector<std::string>{"launch"});
}

}  // namespace
