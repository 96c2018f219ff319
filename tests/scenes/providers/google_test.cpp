// Google sign-in from the Login scene's button: consent page, redirect, code exchange, user
// info and the service login, with its refusals.
#include "engine/core/time.hpp"
#include "platform/oauth.hpp"
#include "signin/google_login_manager.hpp"
#include "tests/scenes/providers/providers_fixture.hpp"

namespace ab::provider_test {
namespace {

using platform::FakeAnswer;

// 43 is the length of 32 bytes in base64url without padding: 256 bits at 6 bits a character make
// 42 full characters and one partial. A "=" at the end, or "+" and "/" from plain base64, is
// refused.
bool IsBase64Url43(const std::string& s) {
    if (s.size() != 43) return false;
    for (char c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

class GoogleTest : public ProvidersTest {
  protected:
    // Dereferences a pointer that belongs to the Login scene, so the tests call it only after
    // Open.
    GoogleLoginManager& google() { return *scene.providers.googleLogin; }
    void TapGoogle() { TapProvider("GoogleButton"); }
};

TEST_F(GoogleTest, ConsentCodeExchangeUserInfoAndLoginWithTheSameRedirectAddress) {
    log::Capture lines;
    fake->Queue(kGoogleToken, FakeAnswer::Body(R"({"access_token":"g-access-1",)"
                                               R"("token_type":"Bearer","expires_in":3599})"));
    fake->Queue(kGoogleUserInfo, FakeAnswer::Body(R"({"sub":"1048576","name":"Ayşe"})"));
    fake->Queue(login_test::kLoginRoute, FakeAnswer::Service(login_test::Accepted()));
    Open();
    TapGoogle();

    // This browser only reads the consent link's parameters and port. The redirect itself is sent
    // by the one that Redirect returns.
    testing::LoopbackBrowser consent(links.opened().at(0));
    EXPECT_TRUE(links.opened()[0].starts_with(kOrigin + "/o/oauth2/v2/auth?response_type=code"
                                                        "&scope=openid%20profile%20email&"));
    EXPECT_EQ(consent.Param("client_id"), "annebaba-desktop.apps.local");
    EXPECT_EQ(consent.Param("code_challenge_method"), "S256");
    EXPECT_TRUE(IsBase64Url43(consent.state())) << consent.state();
    EXPECT_TRUE(IsBase64Url43(consent.Param("code_challenge")));
    // The port is known only at run time, so the expected address is built from the link and kept
    // for comparison with the token request.
    const std::string redirectUri = consent.Param("redirect_uri");
    EXPECT_EQ(redirectUri, "http://127.0.0.1:" + std::to_string(consent.Port()) + "/");
    EXPECT_TRUE(lines.Contains("redirect URI: " + redirectUri));
    EXPECT_TRUE(lines.Contains("Listening.."));

    // The code arrives percent-encoded and has to be decoded once and encoded again for the form:
    // "4%2Fcode-1" here is "4/code-1" in the parsed token request. The extra scope parameter must
    // not disturb the parsing.
    auto browser = Redirect("code=4%2Fcode-1&scope=email&state={state}");
    ASSERT_TRUE(WaitForScene("MainMenu"));
    EXPECT_NE(browser->ReadPage().find("Please return to the app."), std::string::npos);

    auto token = fake->RequestsTo(kGoogleToken);
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].method, "POST");
    EXPECT_EQ(token[0].headers.Get("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(token[0].headers.Get("Accept"),
              "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    auto form = platform::ParseQuery(token[0].body);
    EXPECT_EQ(form["code"], "4/code-1");
    EXPECT_EQ(form["redirect_uri"], redirectUri);  // the same port as the consent page's
    EXPECT_EQ(form["grant_type"], "authorization_code");
    EXPECT_TRUE(IsBase64Url43(form["code_verifier"]));
    // Hashing the verifier sent with the code has to give the challenge shown on the consent page.
    // A verifier made anew for the exchange would pass the format check above but fail here.
    EXPECT_EQ(platform::oauth::S256Challenge(form["code_verifier"]),
              consent.Param("code_challenge"));

    auto user = fake->RequestsTo(kGoogleUserInfo);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].headers.Get("Authorization"), "Bearer g-access-1");
    // Only the id and the token go to the service. The name in the user-info answer is not sent.
    EXPECT_EQ(LastLogin(),
              "a=4&b=1048576&" + login_test::DeviceTail() + "&n=device-A&t=g-access-1");
    EXPECT_EQ(platform::SecureStore::App().Get(LoginManager::kProviderTokenKey), "g-access-1");
    for (const char* line : {"Exchanging code for tokens...", "Making API Call to Userinfo..."})
        EXPECT_TRUE(lines.Contains(line)) << line;
    // Looking for "code-1" finds the code in both its encoded and its decoded form, as the two
    // differ only before that part.
    NoSecretIn(lines, {"code-1", "g-access-1", form["code_verifier"].c_str()});
}

// Each of these redirects ends the attempt before the code exchange. The browser still gets its
// page, so the parent is sent back to the app whatever the outcome.
TEST_F(GoogleTest, RedirectsThatEndTheAttemptWithALogLineAndNoRequest) {
    struct Case {
        const char* what;
        std::string query;
        std::string line;
    } cases[] = {
        {"state one character off", "code=c-1&state={wrong-state}",
         "Received request with invalid state ("},
        {"refused", "error=access_denied&state={state}",
         "OAuth authorization error: access_denied."},
        {"code without state", "code=code-1", "Malformed authorization response. code=[redacted]"},
    };
    Open();
    for (const auto& c : cases) {
        // A new capture for each case keeps the lines of one attempt from satisfying the wait of
        // the next.
        log::Capture lines;
        TapGoogle();
        auto browser = Redirect(c.query);
        ASSERT_TRUE(Until([&] { return lines.Contains(c.line); })) << c.what << "\n"
                                                                   << lines.Text();
        EXPECT_NE(browser->ReadPage().find("Please return to the app."), std::string::npos)
            << c.what;
        // Counts requests to all addresses, so a token exchange and a service login are both ruled
        // out.
        EXPECT_EQ(fake->Requests().size(), 0u) << c.what;  // no token request, no login
        EXPECT_TRUE(Dialogs().empty()) << c.what;
        EXPECT_TRUE(Shown("LoginCanvas/LoginPanel")) << c.what;
        // Only the third case sends code-1. Its log line repeats the query, so the code has to
        // appear there as [redacted].
        NoSecretIn(lines, {"code-1"});
    }
}

TEST_F(GoogleTest, UserInfoWithoutSubShowsTheDialogAndFailedRequestsOnlyLog) {
    struct Case {
        const char* what;
        FakeAnswer token, user;
        bool dialog;
        int userInfoRequests;
    };
    // An empty sub is treated like a missing one: the request succeeded but names no account, so
    // the dialog is shown. A refused or failed request is only logged, and after a failed token
    // request the user info is not asked for, hence the 0.
    Case cases[] = {
        {"empty sub", FakeAnswer::Body(R"({"access_token":"g-access-1"})"),
         FakeAnswer::Body(R"({"sub":"","email":"x@y.test"})"), true, 1},
        {"no sub", FakeAnswer::Body(R"({"access_token":"g-access-1"})"),
         FakeAnswer::Body(R"({"name":"Ayşe"})"), true, 1},
        {"user-info refused", FakeAnswer::Body(R"({"access_token":"g-access-1"})"),
         FakeAnswer::Body(R"({"error":"invalid_token"})", {}, 401), false, 1},
        {"token refused", FakeAnswer::Body(R"({"error":"invalid_grant"})", {}, 400),
         FakeAnswer::Body("{}"), false, 0},
        {"token endpoint down", FakeAnswer::Failure(), FakeAnswer::Body("{}"), false, 0},
    };
    Open();
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake->ClearRequests();
        fake->Queue(kGoogleToken, std::move(c.token));
        // Queued only if the request is expected, so no unused answer is left for a later case to
        // pick up.
        if (c.userInfoRequests) fake->Queue(kGoogleUserInfo, std::move(c.user));
        TapGoogle();
        auto browser = Redirect("code=code-1&state={state}");
        // The end of the attempt is the one sign all five cases share, since some finish with a
        // dialog and others without.
        ASSERT_TRUE(Until([&] { return !google().attemptRunning(); }));
        EXPECT_EQ(fake->CountTo(kGoogleUserInfo), c.userInfoRequests);
        EXPECT_EQ(Logins().size(), 0u);
        if (c.dialog) {
            EXPECT_EQ(Dialogs(), std::vector<std::string>{"Google ile bağlanılamadı!"});
        } else {
            EXPECT_TRUE(Dialogs().empty());
        }
        CloseDialogs();
        app.RunFrames(2);
    }
}

TEST_F(GoogleTest, EachTapIsANewAttemptAndAnAbandonedOneGivesUp) {
    Open();
    TapGoogle();
    testing::LoopbackBrowser first(links.opened().at(0));
    // The second tap comes while the first attempt is still waiting for its redirect. It has to
    // end that attempt and start over with its own state and port.
    TapGoogle();
    testing::LoopbackBrowser second(links.opened().at(1));
    EXPECT_NE(first.state(), second.state());
    EXPECT_NE(first.Port(), second.Port());
    // The first attempt's listener is gone.
    EXPECT_FALSE(first.Send("code=c&state=" + first.state()));

    // Captured from here on, so the timeout line can only come from the second attempt.
    log::Capture lines;
    // Set while the second attempt is already waiting, so the new value has to count for an
    // attempt under way. Until is given 60, leaving room for the 30 to run out.
    google().redirectWaitSeconds = 30;
    ASSERT_TRUE(Until([&] { return !google().attemptRunning(); }, 60));
    EXPECT_TRUE(lines.Contains("No sign-in redirect arrived"));
    // Giving up closes the listener as well, so a redirect that comes late, even with the right
    // state, reaches nothing.
    EXPECT_FALSE(second.Send("code=c&state=" + second.state()));
    EXPECT_TRUE(Dialogs().empty());
}

}  // namespace
}  // namespace ab::provider_test
