/*
 * Checks the OAuth code flow with PKCE in two layers: first the functions that build requests,
 * judge redirects and write log or page text, then BrowserAuthorization running whole attempts. In
 * an attempt, Begin opens the consent address, a LinkRecorder catches it in place of a browser, a
 * LoopbackBrowser sends the redirect to the attempt's port, and polling hands over the result. The
 * LinkRecorder has to exist before Begin, since it is what receives the address.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/links.hpp"
#include "platform/oauth.hpp"
#include "tests/support/loopback_browser.hpp"

using namespace ab::platform;
using namespace ab::platform::oauth;
using namespace std::chrono_literals;

namespace {

// Rejects '+', '/' and '=' padding. An empty string passes, which is why the caller checks the
// size as well.
bool IsBase64UrlText(const std::string& s) {
    for (char c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

TEST(OAuth, PkceValuesHaveTheirLengthAlphabetAndChallenge) {
    // RFC 7636 appendix B.
    EXPECT_EQ(S256Challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    Pkce a = NewPkce();
    Pkce b = NewPkce();
    for (const auto* v : {&a.state, &a.codeVerifier, &a.codeChallenge}) {
        // A SHA-256 digest has 32 bytes, and base64url without padding writes its 256 bits as 43
        // characters: 42 of 6 bits and one for the last 4. The state and the verifier are held to
        // the same length, and 43 is also the shortest verifier RFC 7636 allows.
        EXPECT_EQ(v->size(), 43u) << *v;
        EXPECT_TRUE(IsBase64UrlText(*v)) << *v;
    }
    EXPECT_EQ(a.codeChallenge, S256Challenge(a.codeVerifier));
    // The state travels through the browser, so it must not give away the verifier, which is sent
    // only with the code exchange.
    EXPECT_NE(a.state, a.codeVerifier);
    EXPECT_NE(a.state, b.state);
    EXPECT_NE(a.codeVerifier, b.codeVerifier);
}

TEST(OAuth, AuthorizationAndTokenRequestsEscapeEveryValue) {
    AuthorizationParams p{"https://accounts.test/o/oauth2/v2/auth",
                          "openid profile email",
                          LoopbackRedirectUri(50123),
                          "app.apps.test",
                          "st-1",
                          "ch_2"};
    EXPECT_EQ(AuthorizationRequest(p),
              "https://accounts.test/o/oauth2/v2/auth?response_type=code"
              "&scope=openid%20profile%20email&redirect_uri=http%3A%2F%2F127.0.0.1%3A50123%2F"
              "&client_id=app.apps.test&state=st-1&code_challenge=ch_2"
              "&code_challenge_method=S256");
    // An endpoint that already has a query gets the parameters joined with '&', not with a second
    // '?'.
    p.endpoint = "https://x.test/auth?tenant=1";
    EXPECT_TRUE(AuthorizationRequest(p).starts_with("https://x.test/auth?tenant=1&response_type="));

    EXPECT_EQ(CodeExchangeBody("4/0Ab", "verifier", "http://127.0.0.1:50123/", "app.apps.test"),
              "code=4%2F0Ab&redirect_uri=http%3A%2F%2F127.0.0.1%3A50123%2F&client_id=app.apps.test"
              "&code_verifier=verifier&scope=&grant_type=authorization_code");
    // A code holding form characters stays one value.
    EXPECT_TRUE(CodeExchangeBody("a+b&c=d%", "v", "r", "c").starts_with("code=a%2Bb%26c%3Dd%25&"));
}

TEST(OAuth, RedirectOutcomes) {
    // As long as a generated state, 43 characters. oneOff differs only in the last one, E to F, so
    // a comparison that stops early would be caught.
    const std::string sent = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdE";
    std::string oneOff = sent;
    oneOff.back() = 'F';
    struct Case {
        const char* what;
        std::map<std::string, std::string> params;
        std::string expected;
        RedirectKind kind;
    } cases[] = {
        {"consent", {{"code", "c-1"}, {"state", sent}}, sent, RedirectKind::Code},
        {"refused", {{"error", "access_denied"}, {"state", sent}}, sent, RedirectKind::Error},
        {"error wins over a code",
         {{"error", "x"}, {"code", "c"}, {"state", sent}},
         sent,
         RedirectKind::Error},
        {"state one character off",
         {{"code", "c-1"}, {"state", oneOff}},
         sent,
         RedirectKind::InvalidState},
        {"state shorter",
         {{"code", "c-1"}, {"state", sent.substr(1)}},
         sent,
         RedirectKind::InvalidState},
        {"nothing sent to compare with",
         {{"code", "c-1"}, {"state", ""}},
         "",
         RedirectKind::InvalidState},
        {"code without state", {{"code", "c-1"}}, sent, RedirectKind::Malformed},
        {"state without code", {{"state", sent}}, sent, RedirectKind::Malformed},
        {"empty", {}, sent, RedirectKind::Malformed},
    };
    for (const auto& c : cases) {
        // An empty expected state must fail even though it equals the empty one received;
        // otherwise a redirect would pass where no state had been set. A state or code that is
        // absent altogether is Malformed instead.
        Redirect r = ReadRedirect(c.params, c.expected);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        // The code is handed out only with kind Code, so a caller that forgets to look at the kind
        // gets an empty string.
        if (c.kind != RedirectKind::Code) {
            EXPECT_EQ(r.code, "") << c.what;
        }
    }
    Redirect ok = ReadRedirect({{"code", "c-1"}, {"state", sent}}, sent);
    EXPECT_EQ(ok.code, "c-1");
    Redirect bad = ReadRedirect({{"code", "c-1"}, {"state", oneOff}}, sent);
    EXPECT_EQ(bad.receivedState, oneOff);
    // The error texts are read even though this redirect carries no state.
    Redirect err = ReadRedirect({{"error", "access_denied"}, {"error_description", "no"}}, sent);
    EXPECT_EQ(err.error, "access_denied");
    EXPECT_EQ(err.errorDetail, "no");
}

TEST(OAuth, RedactedQueryHidesCodesAndTokens) {
    // Only the values of sensitive names are replaced; names, order and the bare x stay as they
    // were.
    EXPECT_EQ(RedactedQuery("code=4%2Fsecret&scope=email&access_token=t0k&x"),
              "code=[redacted]&scope=email&access_token=[redacted]&x");
    EXPECT_EQ(RedactedQuery(""), "");
    EXPECT_EQ(RedactedQuery("id_token=a&&refresh_token=b"),
              "id_token=[redacted]&&refresh_token=[redacted]");
    // The redirect reader skips a leading '?' (a target "/??code=..."), so the log must too.
    EXPECT_EQ(RedactedQuery("?code=4%2Fsecret&state=s"), "?code=[redacted]&state=s");
}

TEST(OAuth, RedirectPageReturnsToTheAppAndMovesOnAfterTenSeconds) {
    // The address ends up inside a quoted attribute, so its ampersand and quotes must be escaped;
    // a raw quote would end the attribute early.
    std::string page = RedirectPage("https://done.test/?a=1&b=\"2\"");
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("http-equiv=\"refresh\" content=\"10;url=https://done.test/?a=1&amp;b="
                        "&quot;2&quot;\""),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<body>Please return to the app.</body>"), std::string::npos);
}

TEST(OAuth, RequestFailureQuotesOnlyTheErrorName) {
    HttpResponse ok;
    ok.outcome = HttpOutcome::Ok;
    ok.httpCode = 200;
    EXPECT_EQ(RequestFailure(ok), "");
    // Keeps the outcome Ok: the transfer itself worked, and only the status makes this a failure.
    HttpResponse denied = ok;
    denied.httpCode = 401;
    // The body may hold a token, so nothing but the error name is quoted. It comes from error when
    // that is a string and from error.message when it is an object; a body that is not JSON adds
    // nothing.
    denied.body = R"({"error":"invalid_token","access_token":"leak-me"})";
    EXPECT_EQ(RequestFailure(denied), "status 401 (invalid_token)");
    denied.body = R"({"error":{"message":"Bad token","type":"OAuthException"}})";
    EXPECT_EQ(RequestFailure(denied), "status 401 (Bad token)");
    denied.body = "<html>leak-me</html>";
    EXPECT_EQ(RequestFailure(denied), "status 401");
    HttpResponse down;
    down.outcome = HttpOutcome::ConnectFailed;
    down.error = "refused";
    EXPECT_EQ(RequestFailure(down), "connect failed: refused");
}

// Frames until the attempt has the redirect (or gives up).
std::optional<Redirect> Frames(BrowserAuthorization& b) {
    for (int i = 0; i < 1000; ++i) {
        if (auto r = b.Poll()) return r;
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

TEST(OAuth, BrowserAttemptOpensTheConsentPageAndAnswersTheRedirect) {
    LinkRecorder links;
    BrowserAuthorization b;
    ASSERT_TRUE(b.Begin({"https://id.test/auth", "openid", "cid", "https://done.test/"}));
    EXPECT_EQ(b.status(), BrowserAuthorization::Status::Waiting);
    ASSERT_EQ(links.opened().size(), 1u);
    EXPECT_EQ(links.opened()[0], b.authorizationRequest());
    EXPECT_EQ(b.redirectUri(), LoopbackRedirectUri(b.port()));

    ab::testing::LoopbackBrowser browser(links.opened()[0]);
    // The browser knows only the opened address, so these checks show that the listener's port and
    // the challenge made from the stored verifier really went into it.
    EXPECT_EQ(browser.Param("redirect_uri"), b.redirectUri());
    EXPECT_EQ(browser.Param("code_challenge"), S256Challenge(b.codeVerifier()));
    ASSERT_TRUE(browser.Send("code=4%2F0Ab&state=" + browser.state()));
    auto r = Frames(b);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, RedirectKind::Code);
    EXPECT_EQ(r->code, "4/0Ab");
    std::string page = browser.ReadPage();
    EXPECT_TRUE(page.starts_with("HTTP/1.1 200")) << page;
    EXPECT_NE(page.find("Please return to the app."), std::string::npos);
    EXPECT_EQ(b.status(), BrowserAuthorization::Status::Done);
    EXPECT_FALSE(b.Poll());  // one redirect per attempt

    // A new attempt has new values and a new port.
    std::string oldState = browser.state();
    ASSERT_TRUE(b.Begin({"https://id.test/auth", "openid", "cid", "https://done.test/"}));
    // The recorder now holds both consent pages, and index 1 is the second attempt's.
    ab::testing::LoopbackBrowser again(links.opened().at(1));
    EXPECT_NE(again.state(), oldState);
}

TEST(OAuth, BrowserAttemptGivesUpAfterItsWaitAndWhenNoBrowserStarts) {
    // The attempt reads its clock through this variable, so the wait is crossed without sleeping:
    // one second before the limit it still waits, and two more seconds put it one second past.
    double now = 100;
    BrowserAuthorization b([&] { return now; });
    {
        LinkRecorder links;
        ASSERT_TRUE(b.Begin({"https://id.test/auth", "openid", "cid", "https://done.test/"}));
        int port = b.port();
        now += BrowserAuthorization::kDefaultWaitSeconds - 1;
        EXPECT_FALSE(b.Poll());
        EXPECT_EQ(b.status(), BrowserAuthorization::Status::Waiting);
        now += 2;
        EXPECT_FALSE(b.Poll());
        EXPECT_EQ(b.status(), BrowserAuthorization::Status::TimedOut);
        // Only the redirect address matters here, so a stub link with the remembered port is
        // enough.
        ab::testing::LoopbackBrowser late("x?redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                                          std::to_string(port) + "%2F");
        EXPECT_FALSE(late.Send("code=c&state=s"));  // nobody listens any more
    }
    // A link the opener refuses: the attempt is dropped at once.
    std::string why;
    EXPECT_FALSE(b.Begin({"ftp://id.test/auth", "openid", "cid", "https://done.test/"}, &why));
    EXPECT_EQ(why, "the browser could not be opened");
    EXPECT_EQ(b.status(), BrowserAuthorization::Status::Idle);
}

}  // namespace
