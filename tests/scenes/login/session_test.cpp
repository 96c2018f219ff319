// The session across scenes: heartbeats while signed in, after a return from the background,
// the logout at quit (credentials kept) and the log-out sequence (credentials cleared).
#include "core/session_status_manager.hpp"
#include "login_fixture.hpp"

namespace ab::login_test {
namespace {

// Signs in against the scripted backend, then checks which requests the session sends and which
// credentials stay stored. SignIn sets the answers before it opens Login, and ends in the main
// menu with a session that the tests then pause, quit, log out or restart. Time passes only
// through the app's run calls, and request counts add up over a whole test.
class SessionTest : public LoginSceneTest {
  protected:
    void SignIn() {
        fake->Always(kLoginRoute, platform::FakeAnswer::Service(Accepted()));
        fake->Always("https://svc.test/", platform::FakeAnswer::Service("{}"));
        Open();
        manager().Login(LoginService::Email, "anne@example.com", "pw");
        ASSERT_TRUE(WaitForScene("MainMenu"));
        app.Frame();
    }
    int Count(const std::string& route) { return fake->CountTo(route); }
    const NetworkConstants& nc = NetworkConstants::GetInstance();
};

TEST_F(SessionTest, HeartbeatEvery180SecondsWhileSignedIn) {
    Open();
    // 400 seconds would hold two periods of 180, so a timer running without a session would show
    // here.
    app.RunFor(400);
    EXPECT_EQ(Count(nc.apiKey_HEARTBEAT), 0);  // not signed in: no heartbeats

    SignIn();
    auto* s = SessionStatusManager::instance.get();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->sendPing());
    app.RunFor(179);
    EXPECT_EQ(Count(nc.apiKey_HEARTBEAT), 0);
    // 179 + 1.5 = 180.5 seconds, just past the first period; the next 180 reach 360.5, just past
    // the second.
    app.RunFor(1.5);
    EXPECT_EQ(Count(nc.apiKey_HEARTBEAT), 1);
    app.RunFor(180);
    EXPECT_EQ(Count(nc.apiKey_HEARTBEAT), 2);
    auto hb = fake->RequestsTo(nc.apiKey_HEARTBEAT).back();
    EXPECT_EQ(*hb.headers.Find("velKey"), "sess-42");
    EXPECT_EQ(platform::FakeHttp::ServiceParams(hb), "");
}

TEST_F(SessionTest, ReturnFromBackgroundSendsAHeartbeatOnTheNextFrame) {
    SignIn();
    app.RunFor(10);
    app.engine().SendPause(true);
    app.Frame();
    EXPECT_EQ(Count(nc.apiKey_HEARTBEAT), 0);
    app.engine().SendPause(false);
    app.Frame();
    app.Frame();
    EXPECT_EQ(Count(nc.apiKey_HEARTBEAT), 1);
    // And the period counts from there.
    app.RunFor(170);
    // 10 seconds before the pause plus these 170 make 180 since sign-in, so a period not restarted
    // by the return would give a second heartbeat here.
    EXPECT_EQ(Count(nc.apiKey_HEARTBEAT), 1);
}

TEST_F(SessionTest, QuitSendsALogoutAndKeepsTheCredentials) {
    SignIn();
    app.engine().Quit();
    app.Frame();
    app.Frame();
    ASSERT_EQ(Count(nc.apiKey_LOGOUT), 1);
    EXPECT_EQ(*fake->RequestsTo(nc.apiKey_LOGOUT)[0].headers.Find("velKey"), "sess-42");
    // The log-out test below expects 0 and "none" for these same entries.
    EXPECT_EQ(platform::Prefs::App().GetInt("loginType"), 6);
    EXPECT_EQ(platform::SecureStore::App().Get("secretKey"), "pw");
}

TEST_F(SessionTest, QuitWithoutASessionSendsNothing) {
    Open();
    app.engine().Quit();
    app.Frame();
    app.Frame();
    // Counts requests to every route, so a stray login or heartbeat fails this too.
    EXPECT_EQ(fake->Requests().size(), 0u);
}

TEST_F(SessionTest, LogOutClearsTheCredentialsSendsALogoutAndShowsTheChoice) {
    SignIn();
    auto* auth = app.FindPath("MainMenuRoot")->GetComponent<AuthenticationScript>();
    auth->BackToLoginMenu();
    ASSERT_TRUE(WaitForScene("Login"));
    app.RunFrames(3);
    EXPECT_EQ(Count(nc.apiKey_LOGOUT), 1);
    EXPECT_EQ(platform::Prefs::App().GetInt("loginType"), 0);
    // A cleared entry holds the text "none"; it is not empty.
    EXPECT_EQ(platform::SecureStore::App().Get("authToken"), "none");
    EXPECT_EQ(platform::SecureStore::App().Get("secretKey"), "none");
    EXPECT_TRUE(Shown("LoginCanvas/LoginPanel"));
    EXPECT_EQ(Logins().size(), 1u);  // no automatic sign-in after a log-out
    // Heartbeats stopped at the scene change.
    app.RunFor(400);
    EXPECT_EQ(Count(nc.apiKey_HEARTBEAT), 0);

    // The login controller's own log-out does the same.
    SignIn();
    LoginManager::LogOutSequence();
    ASSERT_TRUE(WaitForScene("Login"));
    app.RunFrames(3);
    // The fake still counts the first log-out, so one more makes 2.
    EXPECT_EQ(Count(nc.apiKey_LOGOUT), 2);
    EXPECT_EQ(GameInstanceInformation::loginType, LoginService::None);
}

TEST_F(SessionTest, RestartWithStoredCredentialsSignsInByItself) {
    SignIn();
    // LogOutAndRestart keeps the credentials: Login signs in again at once.
    SessionStatusManager::instance.get()->LogOutAndRestart();
    // The app is already in MainMenu, so waiting for Login first proves that the scene was left
    // and entered again.
    ASSERT_TRUE(WaitForScene("Login"));
    ASSERT_TRUE(WaitForScene("MainMenu"));
    EXPECT_EQ(Logins().size(), 2u);
    // Compares just the first 30 characters; later differences between the two logins pass.
    EXPECT_EQ(LoginParams(1).substr(0, 30), LoginParams(0).substr(0, 30));
}

}  // namespace
}  // namespace ab::login_test
