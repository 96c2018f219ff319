/*
 * Runs one request task built on Call against a fake HTTP layer and checks what the awaiting
 * screen is left with: the failure code, the busy flag, the loading indicator and the texts of the
 * error dialogs. A test queues answers under a route name, starts the task and pumps frames until
 * the task sets its finished flag. The task leaves its results in members of the screen, because a
 * started task hands nothing back to the test. The app, the fake and the dialogs are shared within
 * a test, so steps that follow each other close the open dialog and let a frame pass in between.
 */
#include "core/service_call.hpp"

#include <gtest/gtest.h>

#include "core/network_constants.hpp"
#include "protocol/params.hpp"
#include "protocol/records/kids.hpp"
#include "tests/scenes/spine/login_fixture.hpp"

namespace ab {
namespace {

using platform::FakeAnswer;
using protocol::KidOnlineStatus;

// A screen controller in the shape every later one has: a busy flag, a busy indicator and a
// request task built on Call.
class StatusScreen : public engine::Component {
  public:
    bool waitForResponse = false;
    engine::Ref<engine::GameObject> loading;
    bool showErr = false;
    bool finished = false;
    CallFailure failure = CallFailure::None;
    std::optional<KidOnlineStatus> status;

    // The kid is taken by value: the coroutine outlives the expression that started it, and a
    // reference to the caller's temporary string would dangle after the first suspension.
    engine::Task Fetch(std::string kid) {
        // Lives in the coroutine frame, so the early co_return and the normal end both release the
        // flag and the indicator.
        BusyScope busy(waitForResponse, loading);
        CallOptions options;
        options.showServiceError = showErr;
        auto answer = co_await Call<KidOnlineStatus>(
            NetworkConstants::GetInstance().apiKey_GETKIDONLINESTATUS,
            protocol::ParamBuilder().Add("a", kid).Str(), options);
        failure = answer.failure;
        // Set before the early return, so a failed call ends the test's wait as well. Nothing
        // suspends after this line, so the busy scope is already gone when the test's loop next
        // looks at the flag.
        finished = true;
        if (!answer) co_return;
        status = *answer;
    }
};

class ServiceCallTest : public test_support::LoginFixture {
  protected:
    void SetUp() override {
        app.LoadScene("Login");
        auto* go = app.engine().CreateObject("StatusScreen");
        screen = go->AddComponent<StatusScreen>();
        screen->loading = go->AddChild("Loading")->ref();
        screen->loading.get()->SetActive(false);
    }
    // Runs the screen's request to its end; false when it is still waiting after `timeout`.
    bool Fetch(double timeout = 5) {
        // Cleared first, or a second Fetch in the same test would be satisfied by the result of
        // the one before.
        screen->finished = false;
        screen->StartTask(screen->Fetch("42"));
        return app.RunUntil([&] { return screen->finished; }, timeout);
    }
    // Returns the texts in the manager's order, so comparing the whole vector checks the number of
    // dialogs as well as their wording.
    std::vector<std::string> DialogTexts() {
        std::vector<std::string> out;
        for (auto& d : dialogs().dialogs()) {
            out.push_back(
                d.get()->GetComponent<ErrorDialogBehavior>()->view().errorText.get()->text());
        }
        return out;
    }
    // A plain pointer set in SetUp. It is valid only while its object lives, so a test in which
    // the scene is loaded again has to keep the object alive.
    StatusScreen* screen = nullptr;
};

TEST_F(ServiceCallTest, AnswerIsMappedIntoTheRecord) {
    fake->Queue("toyon", FakeAnswer::Service(R"({"b":1,"c":"Çevrimiçi|5 dk önce"})"));
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(screen->failure, CallFailure::None);
    ASSERT_TRUE(screen->status);
    EXPECT_EQ(screen->status->b, 1);
    EXPECT_EQ(screen->status->c, "Çevrimiçi|5 dk önce");
    EXPECT_TRUE(screen->status->err.isNone());
    EXPECT_EQ(platform::FakeHttp::ServiceParams(fake->Requests().at(0)), "a=42");
    EXPECT_TRUE(dialogs().dialogs().empty());
}

TEST_F(ServiceCallTest, EveryFailureEndsTheWaitClearsBusyAndShowsOneMessage) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        CallFailure failure;
    };
    auto& nc = NetworkConstants::GetInstance();
    // The first case clears the key in the shared constants, so each round puts this copy back
    // before it arranges its own failure.
    const std::string key = nc.velKey;
    Case cases[] = {
        {"no session key", [&] { nc.velKey.clear(); }, CallFailure::NoSessionKey},
        {"no header table",
         [&] { fake->Queue("toyon", FakeAnswer::Failure(platform::HttpOutcome::Cancelled)); },
         CallFailure::NoHeaders},
        {"retries used up",
         [&] {
             for (int i = 0; i < 5; ++i) fake->Queue("toyon", FakeAnswer::Service("{}", "420"));
         },
         CallFailure::RetriesExhausted},
        {"not descramblable",
         [&] {
             // STATUS 200 gets the answer past the status check; the bare body then fails to
             // descramble.
             fake->Queue("toyon", FakeAnswer::Body("{}", {{"STATUS", "200"}}));
         },
         CallFailure::Undecodable},
        {"refused connection", [&] { fake->Queue("toyon", FakeAnswer::Failure()); },
         CallFailure::ConnectionFailed},
        {"not a JSON object", [&] { fake->Queue("toyon", FakeAnswer::Service("[1,2]")); },
         CallFailure::NotARecord},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        nc.velKey = key;
        c.arrange();
        // The retry case goes through several requests before it ends, hence a longer limit than
        // the default of 5.
        ASSERT_TRUE(Fetch(40)) << "the caller is still waiting";
        EXPECT_EQ(screen->failure, c.failure);
        EXPECT_FALSE(screen->waitForResponse);
        EXPECT_FALSE(screen->loading.get()->activeSelf());
        EXPECT_FALSE(screen->status.has_value());
        // Nothing from the service is a connection problem; a busy or unreadable answer is not.
        const bool reached =
            c.failure != CallFailure::NoHeaders && c.failure != CallFailure::ConnectionFailed;
        // NoSessionKey counts as reached, so it expects the service message although its case
        // queues no answer.
        EXPECT_EQ(DialogTexts(), std::vector<std::string>{std::string(
                                     reached ? kServiceUnavailableMessage : kNoConnectionMessage)});
        // The box must be gone before the next case, which expects exactly one text.
        dialogs().CloseErrorPanel();
        app.Frame();
    }
}

TEST_F(ServiceCallTest, FailuresAtTheSameTimeShowOneBoxAndQuietCallsNone) {
    auto* other = app.engine().CreateObject("OtherScreen")->AddComponent<StatusScreen>();
    fake->Queue("toyon", FakeAnswer::Failure());
    fake->Queue("toyon", FakeAnswer::Failure());
    // Both tasks start before a frame is pumped, so the two failures overlap and have to share one
    // box.
    screen->StartTask(screen->Fetch("1"));
    other->StartTask(other->Fetch("2"));
    ASSERT_TRUE(app.RunUntil([&] { return screen->finished && other->finished; }, 3));
    EXPECT_EQ(other->failure, CallFailure::ConnectionFailed);
    EXPECT_EQ(DialogTexts().size(), 1u);
    dialogs().CloseErrorPanel();
    app.Frame();

    struct Quiet {
        // The references point at locals of the test, which therefore must not leave its scope
        // while the task runs.
        static engine::Task Run(bool& busy, bool& finished) {
            BusyScope scope(busy);
            auto answer = co_await Call<KidOnlineStatus>("omsba", "", CallOptions{.quiet = true});
            // Turns true only for the expected failure; with another ending the wait below times
            // out and the test fails there.
            finished = answer.failure == CallFailure::ConnectionFailed;
        }
    };
    bool busy = false, finished = false;
    fake->Queue("omsba", FakeAnswer::Failure(platform::HttpOutcome::TimedOut));
    screen->StartTask(Quiet::Run(busy, finished));
    ASSERT_TRUE(app.RunUntil([&] { return finished; }, 3));
    EXPECT_FALSE(busy);
    EXPECT_TRUE(DialogTexts().empty());
}

TEST_F(ServiceCallTest, ServiceErrorIsShownWhenAskedOtherwiseLeftToTheCaller) {
    fake->Queue("toyon", FakeAnswer::Service(R"({"err":"Bu çocuk sizin değil."})"));
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(screen->failure, CallFailure::None);
    ASSERT_TRUE(screen->status);
    EXPECT_EQ(screen->status->err, "Bu çocuk sizin değil.");
    EXPECT_TRUE(dialogs().dialogs().empty());

    screen->showErr = true;
    screen->status.reset();
    fake->Queue("toyon", FakeAnswer::Service(R"({"err":"Bu çocuk sizin değil."})"));
    ASSERT_TRUE(Fetch());
    // The same answer that counted as success above becomes a failure once showServiceError is
    // set.
    EXPECT_EQ(screen->failure, CallFailure::ServiceError);
    EXPECT_FALSE(screen->waitForResponse);
    EXPECT_FALSE(screen->loading.get()->activeSelf());
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{"Bu çocuk sizin değil."});
}

TEST_F(ServiceCallTest, RejectedSessionReturnsToLoginWithoutADialog) {
    screen->gameObject().MarkDontDestroy();  // to see the ending, as a surviving manager would
    // The body is a readable record with an err, yet the 403 status decides how the call ends.
    fake->Queue("toyon", FakeAnswer::Service(R"({"err":"x"})", "403"));
    ASSERT_TRUE(Fetch());
    app.Frame();
    EXPECT_EQ(screen->failure, CallFailure::SessionRejected);
    EXPECT_FALSE(screen->waitForResponse);
    EXPECT_EQ(app.engine().ActiveSceneName(), "Login");
    ASSERT_TRUE(ErrorDialogManager::instance);
    EXPECT_TRUE(dialogs().dialogs().empty());
}

}  // namespace
}  // namespace ab
