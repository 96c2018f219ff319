// Facebook and Twitter sign-in from the Login scene's buttons, through our clients, to the
// service login forms.
#include "engine/core/time.hpp"
#include "signin/facebook_login_manager.hpp"
#include "signin/twitter_login_manager.hpp"
#include "tests/scenes/providers/providers_fixture.hpp"

namespace ab::provider_test {
namespace {

using login_test::DeviceTail;
using platform::FakeAnswer;

// Both Graph requests go to the same address and differ in their fields, so their answers are
// queued under separate keys. The log-in helper queues the token and the id, while each test
// queues the profile answer it is about.
class FacebookTest : public ProvidersTest {
  protected:
    // Log-in of the client: consent page, redirect, token and the user id.
    void SignInToFacebook(const std::string& redirect = "code=code-1&state={state}") {
        fake->Queue(kFbToken, FakeAnswer::Body(R"({"access_token":"fb-access-1"})"));
        fake->Queue(kFbGraphMe + "?fields=id", FakeAnswer::Body(R"({"id":"10150001"})"));
        TapProvider("FacebookButton");
        // Keeping the browser in a member lets the connection outlive this helper. The next log-in
        // replaces it.
        browser = Redirect(redirect);
    }
    std::unique_ptr<testing::LoopbackBrowser> browser;
};

TEST_F(FacebookTest, SignInSendsTheProfileFormWithTheToken) {
    log::Capture lines;
    fake->Queue(kFbGraphMe + "?fields=first_name",
                FakeAnswer::Body(R"({"first_name":"Zeynep","last_name":null,)"
                                 R"("email":"z@fb.test","id":"10150001"})"));
    fake->Queue(login_test::kLoginRoute, FakeAnswer::Service(login_test::Accepted()));
    Open();
    SignInToFacebook();
    EXPECT_TRUE(Shown("LoginCanvas/Loading"));
    // The time scale stays 0 for as long as the log-in is in the browser and has to be back at 1
    // in the main menu, or the game would stay frozen after signing in.
    EXPECT_EQ(engine::Time::timeScale(), 0);  // the browser covers the app
    ASSERT_TRUE(WaitForScene("MainMenu"));
    EXPECT_EQ(engine::Time::timeScale(), 1);
    // A value that is present but null goes as "null".
    EXPECT_EQ(LastLogin(), "a=3&b=10150001&" + DeviceTail() +
                               "&j=z@fb.test&k=Zeynep&l=null&n=device-A&t=fb-access-1");
    EXPECT_TRUE(lines.Contains("Log-in successful: "));
    // The token does go out in the login form, but neither it nor the code may show up in the log.
    NoSecretIn(lines, {"fb-access-1", "code-1"});
}

// A profile that arrives without an e-mail entry stops the sign-in with a dialog. A profile
// request that fails or is refused does not: the login goes out with the id and token alone,
// without the j, k and l fields.
TEST_F(FacebookTest, ProfileOutcomes) {
    struct Case {
        const char* what;
        FakeAnswer profile;
        std::string login;  // "" for none
        const char* dialog;
    };
    Case cases[] = {
        {"no e-mail entry", FakeAnswer::Body(R"({"first_name":"Elif","last_name":"Şahin"})"), "",
         "Beklenmedik bir hata oluştu!"},
        {"profile request fails", FakeAnswer::Failure(),
         "a=3&b=10150001&" + DeviceTail() + "&n=device-A&t=fb-access-1", nullptr},
        {"profile refused",
         FakeAnswer::Body(R"({"error":{"message":"Unsupported get request."}})", {}, 400),
         "a=3&b=10150001&" + DeviceTail() + "&n=device-A&t=fb-access-1", nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        log::Capture lines;
        fake->ClearRequests();
        // The client is one shared instance, so a session from the case before would carry over
        // into this one.
        platform::FacebookClient::Instance().Reset();
        StoreCredentials(LoginService::None, "none", "none");  // no automatic sign-in
        // The answer is moved out of the table, which is why the loop takes its cases by non-const
        // reference. Each case can be used once.
        fake->Queue(kFbGraphMe + "?fields=first_name", std::move(c.profile));
        // Queued only where a login is expected. A spare answer would stay behind and fail the
        // Unused check at the end.
        if (!c.login.empty()) {
            fake->Queue(login_test::kLoginRoute, FakeAnswer::Service(login_test::Accepted()));
        }
        Open();
        SignInToFacebook();
        // Waiting for either outcome lets a wrong one show up in the comparisons below, with its
        // parameters or dialog text, and not just as a timeout.
        ASSERT_TRUE(Until([&] { return !Logins().empty() || !Dialogs().empty(); }));
        EXPECT_EQ(Logins().empty() ? "" : LoginParams(0), c.login);
        if (c.dialog) {
            EXPECT_EQ(Dialogs(), std::vector<std::string>{c.dialog});
            EXPECT_TRUE(lines.Contains("Exception while trying to login with Facebook: "));
            EXPECT_FALSE(Shown("LoginCanvas/Loading"));
        } else {
            EXPECT_TRUE(Dialogs().empty());
            ASSERT_TRUE(WaitForScene("MainMenu"));
        }
        CloseDialogs();
        NoSecretIn(lines, {"fb-access-1"});
    }
    // Nothing left over means that each case made the requests it was given answers for.
    EXPECT_EQ(fake->Unused(), 0);
}

TEST_F(FacebookTest, LogInFailuresCancellingAndAClientThatNeverStarts) {
    Open();
    // The parent refuses on the consent page; the client was not signed in before.
    SignInToFacebook("error=access_denied&state={state}");
    ASSERT_TRUE(Until([&] { return !Dialogs().empty(); }));
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"Facebook'a bağlanılamadı!"});
    EXPECT_FALSE(Shown("LoginCanvas/Loading"));
    CloseDialogs();

    // Signed in by an earlier log-in (whose profile lacked the address), a cancelled log-in
    // signs the client out again.
    fake->Queue(kFbGraphMe + "?fields=first_name", FakeAnswer::Body(R"({"first_name":"E"})"));
    SignInToFacebook();
    ASSERT_TRUE(Until([&] { return !Dialogs().empty(); }));
    CloseDialogs();
    // The missing address stopped the service login but left the client signed in, which is the
    // state the cancelled log-in needs.
    ASSERT_TRUE(platform::FacebookClient::Instance().IsLoggedIn());
    log::Capture lines;
    // TapProvider is used directly because a refused consent brings no code, so no token or id
    // answer is needed.
    TapProvider("FacebookButton");
    auto refused = Redirect("error=access_denied&state={state}");
    // This path ends without a dialog, so the log line is the only sign to wait for. The same
    // refusal with the client signed out, at the start of the test, does show a dialog.
    ASSERT_TRUE(Until([&] { return lines.Contains("Log-in Cancelled!"); }));
    EXPECT_FALSE(platform::FacebookClient::Instance().IsLoggedIn());
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_FALSE(Shown("LoginCanvas/Loading"));

    // A provider error on the redirect.
    TapProvider("FacebookButton");
    auto failed = Redirect("error=server_error&state={state}");
    ASSERT_TRUE(Until([&] { return !Dialogs().empty(); }));
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"Beklenmedik bir hata oluştu!"});
    CloseDialogs();

    // Without an app id the client never becomes ready: after the wait (60 seconds unless the
    // scene says otherwise), the dialog.
    EXPECT_EQ(scene.providers.facebookLogin->initWaitSeconds, 60);
    scene.providers.facebookLogin->initWaitSeconds = 3;
    // The client is ready from the log-ins above. Resetting it makes the next tap initialize it
    // again, this time with the app id removed.
    platform::FacebookClient::Instance().Reset();
    platform::Settings s = platform::Settings::Get();
    s.facebookAppId.clear();
    platform::ScopedSettings noApp(s);
    log::Capture waiting;
    // Taken before the tap, so the check at the end can show that no consent page was opened while
    // the client was not ready.
    size_t opened = links.opened().size();
    ASSERT_EQ(app.TapPath(std::string(kProviderRow) + "FacebookButton"), "");
    ASSERT_TRUE(Until([&] { return !Dialogs().empty(); }, 10));
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"Facebook'a bağlanılamadı!"});
    EXPECT_TRUE(waiting.Contains("Waiting for Facebook to initialize"));
    EXPECT_FALSE(Shown("LoginCanvas/Loading"));
    EXPECT_EQ(links.opened().size(), opened);
}

class TwitterTest : public ProvidersTest {
  protected:
    void SignInToTwitter(const std::string& redirect = "code=code-1&state={state}") {
        fake->Queue(kTwToken, FakeAnswer::Body(R"({"access_token":"tw-access-1"})"));
        // The id is kept as text all the way. At 1500000000000000001 it is beyond 2^53, so a trip
        // through a double would round it to 1500000000000000000, and the login form would carry
        // another id.
        fake->Queue(kTwUser, FakeAnswer::Body(R"({"data":{"id":"1500000000000000001",)"
                                              R"("name":"Can Aydın","username":"canaydin"}})"));
        TapProvider("TwitterButton");
        browser = Redirect(redirect);
    }
    std::unique_ptr<testing::LoopbackBrowser> browser;
};

TEST_F(TwitterTest, SignInWithTheAddressOrWithTheIdAloneWhenItIsNotShared) {
    log::Capture lines;
    fake->Queue(kTwEmail, FakeAnswer::Body(R"({"email":"can@x.test"})"));
    // An error answer keeps the app on Login while the client stays signed in, so the button can
    // be tapped again in the same scene.
    fake->Queue(login_test::kLoginRoute, FakeAnswer::Service(R"({"err":"Deneme"})"));
    Open();
    SignInToTwitter();
    ASSERT_TRUE(Until([&] { return Logins().size() == 1; }));
    // The user name goes as the first name, the last name is empty.
    EXPECT_EQ(LoginParams(0), "a=5&b=1500000000000000001&" + DeviceTail() +
                                  "&j=can@x.test&k=canaydin&l=&n=device-A&t=tw-access-1");
    EXPECT_TRUE(lines.Contains("Email: can@x.test"));
    // The dialog comes only after the login answer, later than the request waited for above.
    // Closing without this wait could miss it and leave it over the button.
    ASSERT_TRUE(Until([&] { return !Dialogs().empty(); }));
    CloseDialogs();

    // The client holds the session now: the next tap skips the log-in and asks for the
    // address again, which this time is refused.
    fake->Queue(kTwEmail,
                FakeAnswer::Body(R"({"errors":[{"code":1001,"message":"Not shared"}]})", {}, 403));
    fake->Queue(login_test::kLoginRoute, FakeAnswer::Service(login_test::Accepted()));
    size_t opened = links.opened().size();
    ASSERT_EQ(app.TapPath(std::string(kProviderRow) + "TwitterButton"), "");
    ASSERT_TRUE(WaitForScene("MainMenu"));
    // The same number of opened links proves that the held session was used and no consent page
    // came up.
    EXPECT_EQ(links.opened().size(), opened);
    // Without an address the k and l fields are left out along with j, although the user name is
    // known.
    EXPECT_EQ(LoginParams(1),
              "a=5&b=1500000000000000001&" + DeviceTail() + "&n=device-A&t=tw-access-1");
    EXPECT_TRUE(lines.Contains("Error code: 1001 - Error Message: Not shared"));
    NoSecretIn(lines, {"tw-access-1", "code-1"});
}

// Unlike a Facebook refusal with the client signed out, this one shows no dialog: the loading
// panel closes, the error is logged and no service login is sent.
TEST_F(TwitterTest, AFailedLogInEndsQuietly) {
    log::Capture lines;
    Open();
    TapProvider("TwitterButton");
    EXPECT_TRUE(Shown("LoginCanvas/Loading"));
    auto refused = Redirect("error=access_denied&state={state}");
    // The log line marks the end of the attempt. Checked earlier, the empty dialog and login lists
    // would prove nothing.
    ASSERT_TRUE(Until([&] { return lines.Contains("Error code: 1 - Error Message: "); }));
    EXPECT_FALSE(Shown("LoginCanvas/Loading"));
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_TRUE(Logins().empty());
}

}  // namespace
}  // namespace ab::provider_test
