// The push intake: the recipient-id upload, opened pushes of each type from Login and from the
// main menu, a push opened twice, and pushes that arrive while the app runs.
#include "platform/device_info.hpp"
#include "platform/prefs.hpp"
#include "protocol/params.hpp"
#include "tests/scenes/notifications/notifications_fixture.hpp"

namespace ab::test_support {
namespace {

// The text goes in whole as the "custom" value, so it is parsed a second time as JSON. inst is a
// path relative to kImages: the picture is asked for at kImages + "screenshots/zeynep-1.png".
const std::string kScreenshot = R"({"type":4,"data":{"inst":"screenshots/zeynep-1.png"}})";

// An empty id stands for a channel that has not given one yet. The subscribed flag is left alone,
// so a test that wants the stream open sets it itself.
platform::PushState WithId(const std::string& id) {
    platform::PushState s;
    s.permissionStatus.enabled = true;
    s.subscriptionStatus.userId = id;
    return s;
}

class PushIntakeTest : public NotificationsFixture {
  protected:
    // One frame is enough for the log lines and the start of a reaction. Slides, pictures and
    // scene waits take longer, and the tests run further frames for them.
    void Open(platform::PushNotification n) {
        push->OpenFromDesktop(std::move(n));
        app.Frame();
    }
    void QueuePicture() {
        // The key is only the common start of the picture addresses. Without this queued answer
        // the request would get the fixture's fallback, an empty record and not an image.
        fake->Queue(kImages,
                    platform::FakeAnswer::Body(Png(27, 48), {{"Content-Type", "image/png"}}));
    }
    int CurrentPage() { return scene.shell.navigation->canvasIndex(); }
};

// One parameter of a parameter string (none when the string is malformed or lacks it).
std::optional<std::string> Param(const std::string& params, const char* name) {
    // A malformed string and a missing name both give nullopt, which equals no expected text, so
    // the comparison fails instead of the test reading an absent value.
    auto p = protocol::Params::Parse(params);
    return p ? p->Get(name) : std::nullopt;
}

TEST_F(PushIntakeTest, AFirstRunUploadsTheIdOnceItArrivesAndAgainOnlyWhenItChanges) {
    SignIn();
    EXPECT_EQ(push->starts(), 1);
    EXPECT_EQ(push->appId(), platform::Settings::Get().pushAppId);
    EXPECT_TRUE(logLines.Contains("Initializing onesignal"));
    // The channel has not given an id yet: nothing to tell the service.
    app.RunFor(0.5);
    EXPECT_EQ(fake->CountTo(kPushToken), 0);

    // The id arrives only after the client has started, so this upload comes from the state change
    // and not from the comparison made at the start.
    push->SetState(WithId("rcp-1"));
    app.RunFor(0.5);
    auto sent = SentParams(kPushToken);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Param(sent[0], "a"), "device-7");
    EXPECT_EQ(Param(sent[0], "b"), "1");
    EXPECT_EQ(Param(sent[0], "c"), platform::DeviceModel());
    EXPECT_EQ(Param(sent[0], "d"), "rcp-1");
    EXPECT_EQ(GameInstanceInformation::oneSignalUserID, "rcp-1");
    EXPECT_EQ(platform::Prefs::App().GetString("oneSignalUserID"), "rcp-1");
    EXPECT_EQ(ParentNotificationManager::instance.get()->clientID(), 1);
    EXPECT_TRUE(logLines.Contains("OneSignal user ID has been changed to: rcp-1"));
    EXPECT_TRUE(logLines.Contains("Sending NTF Token: rcp-1 to the server"));

    // The stream opening (same id) sends nothing; a new id (registered again) goes up.
    platform::PushState open = WithId("rcp-1");
    // Only the flag differs from the state before, which separates "the state changed" from "the
    // id changed": the upload count has to stay at 1.
    open.subscriptionStatus.subscribed = true;
    push->SetState(open);
    app.RunFor(0.5);
    EXPECT_EQ(fake->CountTo(kPushToken), 1);
    push->SetState(WithId("rcp-2"));
    app.RunFor(0.5);
    ASSERT_EQ(SentParams(kPushToken).size(), 2u);
    EXPECT_EQ(Param(SentParams(kPushToken)[1], "d"), "rcp-2");

    // A later sign-in in the same run does not start the client again.
    app.LoadScene("Login");
    SignIn();
    EXPECT_EQ(push->starts(), 1);
}

// Uploads when the client's id at the start is not empty and differs from the stored one. Stored
// "rcp-1" with known "rcp-9" sends one request with d=rcp-9. Stored "rcp-1" with known "" also
// differs but sends nothing, as there is no id to tell.
TEST_F(PushIntakeTest, AtStartTheKnownIdIsComparedWithTheStoredOne) {
    struct Case {
        const char* stored;
        const char* known;
        bool sent;
    };
    for (Case c : {Case{"rcp-1", "rcp-1", false}, Case{"rcp-1", "rcp-9", true},
                   Case{"", "rcp-1", true}, Case{"rcp-1", "", false}}) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.known);
        fake->ClearRequests();
        // The flag outlives a sign-in, and while it is set a later sign-in does not start the
        // client. Each case needs a fresh start, so the flag is cleared and the client shut down
        // first.
        LoginManager::pushStarted = false;
        platform::Push::Shutdown();
        platform::Prefs::App().SetString("oneSignalUserID", c.stored);  // read at Login
        // Set before SignIn, which starts the client, so the id is there from the beginning
        // instead of arriving later through SetState.
        push->initial = WithId(c.known);
        SignIn();
        app.RunFor(0.5);
        ASSERT_EQ(fake->CountTo(kPushToken), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(Param(SentParams(kPushToken)[0], "d"), c.known);
        }
        app.LoadScene("Login");
    }
}

TEST_F(PushIntakeTest, AReloadPushInTheMainMenuGoesBackToLoginAtOnce) {
    SignIn();
    // Type -1 takes the reload path. Its log lines are out by the end of Open's frame, and one
    // more frame is all the scene change gets.
    Open(PushWith("n-1", R"({"type":-1})"));
    EXPECT_TRUE(logLines.Contains("Checking ntf result!"));
    EXPECT_TRUE(logLines.Contains("Reload detected!"));
    app.Frame();
    EXPECT_EQ(app.engine().ActiveSceneName(), "Login");
}

TEST_F(PushIntakeTest, AScreenshotPushOpenedOnLoginWaitsForTheMainMenu) {
    SignIn();
    // The sign-in before this has started the push client, and logging out leaves it running. That
    // is why a push opened on Login is handled right away here and only its screen has to wait.
    LoginManager::LogOutSequence();
    ASSERT_TRUE(app.RunUntil([&] { return app.engine().ActiveSceneName() == "Login"; }, 5));
    Open(PushWith("n-1", kScreenshot));
    EXPECT_TRUE(logLines.Contains("Screenshot detected!"));
    EXPECT_TRUE(logLines.Contains("Waiting for MainMenu to load!"));
    // Five seconds pass on Login to show that the waiting callback is not run by time alone and
    // that no picture is requested early.
    app.RunFor(5);
    EXPECT_FALSE(logLines.Contains("MainMenu loaded! Executing callback..."));
    EXPECT_EQ(fake->CountTo(kImages), 0);

    QueuePicture();
    SignIn();
    app.RunFor(0.6);
    EXPECT_TRUE(logLines.Contains("MainMenu loaded! Executing callback..."));
    EXPECT_TRUE(logLines.Contains("Opened NTF panel"));
    EXPECT_TRUE(logLines.Contains("Opened Screenshot!"));
    // Page 2 is the notification page, the same index OpenFeed switches to. The viewer opens on
    // top of it.
    EXPECT_EQ(CurrentPage(), 2);
    EXPECT_TRUE(ViewerOpen());
    // The viewer is open before its picture has arrived, so the texture is waited for separately.
    ASSERT_TRUE(app.RunUntil([&] { return static_cast<bool>(viewer()->currentTexture()); }, 5));
    EXPECT_EQ(fake->RequestsTo(kImages).back().url, kImages + "screenshots/zeynep-1.png");
    EXPECT_EQ(ParentNotificationManager::nInfo.data->inst, "screenshots/zeynep-1.png");
}

TEST_F(PushIntakeTest, ANotificationThatLaunchedTheAppOpensAfterTheFirstSignIn) {
    // Tapped before the app ran: the client holds it until its opened handler is set.
    platform::Push::Open(PushWith("n-1", kScreenshot));
    OpenLogin();
    // The client starts at sign-in, so on Login the held push reaches no handler however long the
    // scene runs.
    app.RunFor(2);
    EXPECT_FALSE(logLines.Contains("Checking ntf result!"));
    QueuePicture();
    SignIn();
    app.RunFor(0.6);
    EXPECT_TRUE(logLines.Contains("Checking ntf result!"));
    EXPECT_EQ(CurrentPage(), 2);
    EXPECT_TRUE(ViewerOpen());
}

TEST_F(PushIntakeTest, PushesThatAskForNothingOnlyLog) {
    SignIn();
    struct Case {
        std::map<std::string, std::string> data;
        const char* line;  // logged; "" for a type that logs nothing after the check
    };
    // Data without a "custom" entry counts as empty even when it holds other keys. Text that is
    // not JSON ends in a log line too, and the app stays where it was.
    const Case cases[] = {
        {{}, "Additional Data is EMPTY!"},
        {{{"other", "1"}}, "Additional Data is EMPTY!"},
        {{{"custom", R"({"type":0})"}}, "Unknown type detected!"},
        {{{"custom", R"({"type":4})"}}, "Screenshot detected!"},  // no data: nothing to open
        {{{"custom", R"({"type":2})"}}, ""},
        {{{"custom", "not json"}}, "not a notification record"},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Two cases expect the same line, so without clearing, the second could pass on what the
        // first one logged.
        logLines.Clear();
        platform::PushNotification n;
        // Each case gets its own id, because a push opened again under the same id is not handled
        // a second time.
        n.payload.notificationID = "n-" + std::to_string(++id);
        n.payload.additionalData = c.data;
        Open(n);
        app.RunFor(0.5);
        if (*c.line) {
            EXPECT_TRUE(logLines.Contains(c.line)) << logLines.Text();
        }
        EXPECT_FALSE(logLines.Contains("Waiting for MainMenu"));
        EXPECT_FALSE(ViewerOpen());
        EXPECT_EQ(CurrentPage(), 0);
        EXPECT_EQ(app.engine().ActiveSceneName(), "MainMenu");
    }
    EXPECT_EQ(fake->CountTo(kImages), 0);
}

TEST_F(PushIntakeTest, APushOpenedTwiceOpensItsScreenOnce) {
    SignIn();
    QueuePicture();
    Open(PushWith("n-5", kScreenshot));
    Open(PushWith("n-5", kScreenshot));
    app.RunFor(1);
    EXPECT_TRUE(ViewerOpen());
    EXPECT_EQ(fake->CountTo(kImages), 1);
    // The count of 1 shows that the repeat is dropped before its type is looked at, not merely
    // that the viewer was already open.
    EXPECT_EQ(logLines.Count("Screenshot detected!"), 1);
}

TEST_F(PushIntakeTest, APushWhileTheAppRunsAsksForTheCountOrReloadsTheOpenFeed) {
    SignIn();
    // Receive delivers a push without a tap. The count's answer is queued after it but before the
    // next frame, in time for the request.
    push->Receive(PushWith("n-1", R"({"type":1})"));
    fake->Queue(kCount, platform::FakeAnswer::Service(R"({"a":4})"));
    app.RunFor(0.5);
    // On the dashboard: the badge asks at once, not 300 s later.
    EXPECT_EQ(fake->CountTo(kCount), 1);
    EXPECT_EQ(scene.notifications.badgeCount->text(), "4");
    EXPECT_TRUE(Shown(kBadge));

    // With the feed open: the list starts over with the new notification on top.
    OpenFeed(Page(1, 10));
    // Page(2, 11) holds keys 11 and 10, and key 10 is already in the list. Two cards at the end,
    // not three, show that the old list was replaced and not added to.
    fake->Queue(kFeed, platform::FakeAnswer::Service(Page(2, 11)));
    push->Receive(PushWith("n-2", R"({"type":1})"));
    // The reload needs a frame to begin. Settle called straight away could find the old list idle
    // and return too early.
    app.Frame();
    Settle();
    EXPECT_EQ(fake->CountTo(kCount), 1);
    ASSERT_EQ(Cards().size(), 2u);
    EXPECT_EQ(Cards()[0]->view().ntfText.get()->text(), "Bildirim 11");
    EXPECT_FALSE(Shown(kBadge));
}

}  // namespace
}  // namespace ab::test_support
