// The provider stand-ins and the service's check that a provider sign-in or link proves itself
// with the provider's token.
#include <openssl/sha.h>
#include <sodium.h>

#include <regex>
#include <thread>

#include "common/log.hpp"
#include "protocol/params.hpp"
#include "protocol/provider_paths.hpp"
#include "service/db.hpp"
#include "service/providers/standins.hpp"
#include "service/providers/token_check.hpp"
#include "service/seed.hpp"
#include "tests/service/core/service_client.hpp"
#include "tests/service/providers/standin_server.hpp"

namespace ab::service::testing {
namespace {

using protocol::ParamBuilder;
using providers::PlainRequest;
using providers::PlainResponse;
using providers::Provider;
using providers::ProviderStandIns;
namespace paths = protocol::provider_paths;

// Percent-encodes byte by byte, leaving letters, digits and the four marks - _ . ~ as they are: a
// space becomes %20, and ü, two bytes in UTF-8, becomes %C3%BC. The loop variable is unsigned
// because isalnum is undefined for negative values and %02X would print a negative one as more
// than two digits.
std::string Escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminating zero.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// The PKCE challenge for a verifier. The raw 32 digest bytes are encoded, not their hex form,
// which gives 43 characters without padding and fits the buffer with its terminating zero.
std::string S256(const std::string& verifier) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), d);
    char out[64];
    sodium_bin2base64(out, sizeof out, d, sizeof d, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return out;
}

// Builds the request by hand so that a test can call Handle directly, with no server or socket
// between them. The query is passed without its question mark.
PlainRequest Req(std::string method, std::string_view path, std::string query,
                 std::string body = "",
                 std::vector<std::pair<std::string, std::string>> headers = {}) {
    PlainRequest r;
    r.method = std::move(method);
    r.path = std::string(path);
    r.query = std::move(query);
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

// Compares names exactly, including case, and returns the first match. A missing header and an
// empty one both give an empty string, so tests compare Location with "" to show that no redirect
// was sent.
std::string HeaderOf(const PlainResponse& r, const std::string& name) {
    for (const auto& [n, v] : r.headers) {
        if (n == name) return v;
    }
    return {};
}

// One browser sign-in against a stand-in, step by step, as the app and the browser make it.
struct Flow {
    Flow(Provider p, std::string_view a, std::string_view t) : provider(p), auth(a), token(t) {}
    Provider provider;
    std::string auth, token;
    // 43 characters, the shortest verifier PKCE permits.
    std::string verifier = "verifier-0123456789-0123456789-0123456789-x";
    // Nothing needs to listen on this port: the tests read the Location header and do not follow
    // it.
    std::string redirectUri = "http://127.0.0.1:50123/";
    std::string clientId = "annebaba-test-client";
    std::string scope;
    // Flows share this one instance with TokenFor, so codes and tokens outlive the Flow that
    // obtained them. Tests therefore have to tell sign-ins apart by their codes, not by their Flow
    // objects.
    ProviderStandIns& s = ProviderStandIns::Shared();

    // Reads the members at call time, so a test can change scope or redirectUri between two calls.
    // Only the hash of the verifier is sent; the verifier itself first appears in Exchange. Text
    // in extra must bring its own leading ampersand.
    PlainResponse Authorize(const std::string& extra = "") {
        std::string q = "response_type=code&scope=" + Escape(scope) +
                        "&redirect_uri=" + Escape(redirectUri) + "&client_id=" + clientId +
                        "&state=st-1&code_challenge=" + S256(verifier) +
                        "&code_challenge_method=S256" + extra;
        return s.Handle(Req("GET", auth, q, "", {}));
    }
    // Follows the account's link on the choice page; the redirect address it answers with.
    std::string Choose(const PlainResponse& page, const std::string& account) {
        std::smatch m;
        // The account goes into the pattern unescaped, which suits ids made of digits; characters
        // special to a regex would change what is matched. An account that is not on the page
        // gives an empty result, which CodeOf turns into an empty code.
        std::regex link("data-account=\"" + account + "\" href=\"([^\"]+)\"");
        if (!std::regex_search(page.body, m, link)) return {};
        // The link stands in HTML, where & is written &amp;. It has to be turned back before the
        // query is cut off, or the parameter names after the first would be wrong.
        std::string href = std::regex_replace(m[1].str(), std::regex("&amp;"), "&");
        auto q = href.find('?');
        PlainResponse r = s.Handle(Req("GET", href.substr(0, q), href.substr(q + 1)));
        // Only a 302 counts as a redirect; with another status the caller gets an empty string
        // even if a Location header is present.
        return r.status == 302 ? HeaderOf(r, "Location") : std::string();
    }
    // The verifier, redirect address and client are arguments rather than taken from the members,
    // so that a test can falsify one of them and keep the rest right.
    PlainResponse Exchange(const std::string& code, const std::string& v,
                           const std::string& redirect, const std::string& client) {
        std::string body = "code=" + Escape(code) + "&redirect_uri=" + Escape(redirect) +
                           "&client_id=" + client + "&code_verifier=" + v +
                           "&scope=&grant_type=authorization_code";
        return s.Handle(Req("POST", token, "", body, {}));
    }
    static std::string CodeOf(const std::string& location) {
        std::smatch m;
        return std::regex_search(location, m, std::regex("[?&]code=([^&]+)")) ? m[1].str() : "";
    }
    // Parsing is told not to throw, so a body that is not JSON gives a discarded value, which is
    // no object. Such a body, and an object without the field, both yield an empty string.
    static std::string AccessToken(const PlainResponse& r) {
        auto j = nlohmann::json::parse(r.body, nullptr, false);
        return j.is_object() ? j.value("access_token", "") : "";
    }
    PlainResponse AskUser(const std::string& path, const std::string& query,
                          const std::string& access) {
        return s.Handle(Req("GET", path, query, "", {{"authorization", "Bearer " + access}}));
    }
};

// Leaves the scope empty. A test that depends on the scope sets it before calling Authorize.
Flow GoogleFlow() {
    return Flow(Provider::Google, paths::kGoogleAuth, paths::kGoogleToken);
}
// Facebook's scopes are separated by a comma and Twitter's below by a space; Escape carries them
// as %2C and %20.
Flow FacebookFlow() {
    Flow f(Provider::Facebook, paths::kFacebookAuth, paths::kFacebookToken);
    f.scope = "public_profile,email";
    return f;
}
Flow TwitterFlow() {
    Flow f(Provider::Twitter, paths::kTwitterAuth, paths::kTwitterToken);
    f.scope = "users.read users.email";
    return f;
}

TEST(ProviderStandIns, GoogleConsentCodeTokenAndUserInfo) {
    Flow f = GoogleFlow();
    f.scope = "openid profile email";
    PlainResponse page = f.Authorize();
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_NE(page.body.find("Google ile oturum açın"), std::string::npos);
    EXPECT_NE(page.body.find("Ayşe Yılmaz"), std::string::npos);
    std::string location = f.Choose(page, kDemoGoogleSub);
    ASSERT_TRUE(location.starts_with("http://127.0.0.1:50123/?code=")) << location;
    // The state sent with the authorization has to come back unchanged, since it lets the app
    // match the answer to its own attempt.
    EXPECT_TRUE(location.ends_with("&state=st-1"));
    std::string code = Flow::CodeOf(location);
    ASSERT_EQ(code.size(), 43u);

    PlainResponse token = f.Exchange(code, f.verifier, f.redirectUri, f.clientId);
    ASSERT_EQ(token.status, 200) << token.body;
    auto info = nlohmann::json::parse(token.body);
    EXPECT_EQ(info["token_type"], "Bearer");
    std::string access = Flow::AccessToken(token);
    ASSERT_FALSE(access.empty());
    // A code is good once.
    EXPECT_EQ(f.Exchange(code, f.verifier, f.redirectUri, f.clientId).status, 400);

    // Asked after the repeated exchange on purpose: the refusal of a used code does not take back
    // the token that the first exchange issued.
    PlainResponse user = f.AskUser(std::string(paths::kGoogleUserInfo), "", access);
    ASSERT_EQ(user.status, 200);
    auto claims = nlohmann::json::parse(user.body);
    EXPECT_EQ(claims["sub"], kDemoGoogleSub);
    EXPECT_EQ(claims["email"], "ayse.yilmaz@gmail.test");
    EXPECT_EQ(f.AskUser(std::string(paths::kGoogleUserInfo), "", "wrong").status, 401);
    // The same question without HTTP status or JSON: the id the token was issued for, or nothing
    // when the provider does not match.
    EXPECT_EQ(f.s.UserIdForToken(Provider::Google, access), kDemoGoogleSub);
    // A Google token is no Facebook token.
    EXPECT_EQ(f.s.UserIdForToken(Provider::Facebook, access), std::nullopt);
}

TEST(ProviderStandIns, TokenRequestMustMatchItsAuthorization) {
    struct Case {
        const char* what;
        std::string verifier, redirect, client;
    };
    Flow f = GoogleFlow();
    // Each row changes one field of the token request and keeps the other two right, so a refusal
    // can be traced to that field. The other verifier differs only in its last character, the
    // other address only in its port.
    const Case cases[] = {
        {"another verifier", "verifier-0123456789-0123456789-0123456789-y", f.redirectUri,
         f.clientId},
        {"another redirect address", f.verifier, "http://127.0.0.1:50124/", f.clientId},
        {"another client", f.verifier, f.redirectUri, "someone-else"},
        {"no verifier", "", f.redirectUri, f.clientId},
    };
    for (const auto& c : cases) {
        // Every case needs a fresh code, because the refused exchange uses up the one it was
        // given.
        std::string code = Flow::CodeOf(f.Choose(f.Authorize(), kDemoGoogleSub));
        ASSERT_FALSE(code.empty()) << c.what;
        PlainResponse r = f.Exchange(code, c.verifier, c.redirect, c.client);
        EXPECT_EQ(r.status, 400) << c.what;
        EXPECT_EQ(Flow::AccessToken(r), "") << c.what;
        // Refused once, the code is gone.
        EXPECT_EQ(f.Exchange(code, f.verifier, f.redirectUri, f.clientId).status, 400) << c.what;
    }
}

TEST(ProviderStandIns, AuthorizationRefusesForeignRedirectsAndBadChallenges) {
    Flow f = GoogleFlow();
    for (const char* uri : {"https://evil.test/", "http://evil.test/", "http://127.0.0.1.evil/",
                            "http://127.0.0.1:99999999/", "javascript:alert(1)", ""}) {
        f.redirectUri = uri;
        PlainResponse r = f.Authorize();
        EXPECT_EQ(r.status, 400) << uri;
        EXPECT_EQ(HeaderOf(r, "Location"), "") << uri;
    }
    // The loop left an empty address in the flow. The hand-made query and the cancel step below
    // both read this one, so it must be set before them.
    f.redirectUri = "http://localhost:7/";
    EXPECT_EQ(f.Authorize().status, 200);
    // Known client and address: the refusal goes back to the app.
    std::string q = "response_type=token&redirect_uri=" + Escape(f.redirectUri) +
                    "&client_id=c&state=s1&code_challenge=" + S256(f.verifier) +
                    "&code_challenge_method=S256";
    PlainResponse wrongType = f.s.Handle(Req("GET", f.auth, q, "", {}));
    EXPECT_EQ(HeaderOf(wrongType, "Location"),
              "http://localhost:7/?error=unsupported_response_type&state=s1");

    // The parent cancels on the choice page.
    PlainResponse page = f.Authorize();
    // The match keeps iterators into page.body, so page has to be a named variable that lives as
    // long as m is read.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page.body, m, std::regex("class=\"cancel\" href=\"([^\"]+)\"")));
    std::string href = std::regex_replace(m[1].str(), std::regex("&amp;"), "&");
    auto qpos = href.find('?');
    // Cancelling uses up the consent just as choosing an account does, which is why the same link
    // answers 400 the second time.
    PlainResponse denied = f.s.Handle(Req("GET", href.substr(0, qpos), href.substr(qpos + 1)));
    EXPECT_EQ(HeaderOf(denied, "Location"), "http://localhost:7/?error=access_denied&state=st-1");
    // A used or unknown consent leads nowhere.
    PlainResponse again = f.s.Handle(Req("GET", href.substr(0, qpos), href.substr(qpos + 1)));
    EXPECT_EQ(again.status, 400);
}

TEST(ProviderStandIns, FacebookProfileAndTwitterEmailFollowTheAccountAndScope) {
    Flow fb = FacebookFlow();
    // Runs the whole path from consent to token. The flow is taken by reference, so the scope it
    // holds at the moment of the call decides what the token may read.
    auto signIn = [](Flow& f, const std::string& account) {
        std::string code = Flow::CodeOf(f.Choose(f.Authorize(), account));
        return Flow::AccessToken(f.Exchange(code, f.verifier, f.redirectUri, f.clientId));
    };
    std::string zeynep = signIn(fb, "10150000000000001");
    ASSERT_FALSE(zeynep.empty());
    std::string graphMe = std::string(paths::kFacebookGraph) + "/me";
    auto profile = nlohmann::json::parse(
        fb.AskUser(graphMe, "fields=first_name,last_name,email", zeynep).body);
    EXPECT_EQ(profile["first_name"], "Zeynep");
    EXPECT_EQ(profile["email"], "zeynep.demir@facebook.test");
    // The name is legal in C++: elif has a meaning only in a preprocessor directive.
    std::string elif = signIn(fb, "10150000000000002");
    auto noMail = nlohmann::json::parse(fb.AskUser(graphMe, "fields=id,email", elif).body);
    EXPECT_EQ(noMail["id"], "10150000000000002");
    // The key is absent altogether, not null or empty; contains would be true for a null value.
    EXPECT_FALSE(noMail.contains("email"));
    // Without the e-mail permission there is no address either.
    fb.scope = "public_profile";
    // The account is the one that gave an address above, so only the narrower scope can explain
    // the missing one.
    std::string noScope = signIn(fb, "10150000000000001");
    EXPECT_FALSE(
        nlohmann::json::parse(fb.AskUser(graphMe, "fields=email", noScope).body).contains("email"));
    // An unknown token gets 400 here, while Google's user request answers 401.
    EXPECT_EQ(fb.AskUser(graphMe, "fields=id", "bad").status, 400);

    Flow tw = TwitterFlow();
    std::string can = signIn(tw, "1500000000000000001");
    auto me = nlohmann::json::parse(tw.AskUser(std::string(paths::kTwitterUser), "", can).body);
    EXPECT_EQ(me["data"]["username"], "canaydin");
    EXPECT_EQ(tw.AskUser(std::string(paths::kTwitterEmail), "", can).status, 200);
    // Both Twitter accounts sign in with the same scope, yet only the first may read an address.
    // The 403 therefore depends on the account, not on the permission asked for.
    std::string deniz = signIn(tw, "1500000000000000002");
    PlainResponse refused = tw.AskUser(std::string(paths::kTwitterEmail), "", deniz);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(nlohmann::json::parse(refused.body)["errors"][0]["code"], 1001);
}

// Provider tokens: the stand-in's, for a user id.
std::string TokenFor(Provider p, const std::string& id) {
    // Skips consent and code exchange. The id need not belong to a demo account: a later test
    // issues a token for "other".
    return ProviderStandIns::Shared().IssueToken(p, id);
}

// The kind is 3 for Facebook, 4 for Google and 5 for Twitter, as the callers pair them. Without a
// value for t the parameter is left out, while an empty string is sent as an empty parameter; the
// refusal cases try both.
std::string ProviderLogin(int kind, const std::string& id, const std::optional<std::string>& t) {
    ParamBuilder b;
    b.Add("a", kind).Add("b", id).Add("e", "dev").Add("f", "PC").Add("g", "Linux").Add("h", 1);
    b.Add("i", "1210").Add("n", "dev");
    if (t) b.Add("t", *t);
    return b.Str();
}

TEST_F(ServiceTest, ProviderSignInWithoutTheProvidersConfirmationIsRefused) {
    StartServer();
    // Capturing starts before the first request, so that the last check of the test covers what
    // the whole exchange logged.
    ab::log::Capture log;
    const std::string fbId = "10150000000000001";
    // The later rows use tokens that were really issued, but for another user or another provider.
    // They show that the token must match the provider and the claimed id together, not merely
    // exist.
    struct Case {
        const char* what;
        int kind;
        std::optional<std::string> token;
    } cases[] = {
        {"no token", 3, std::nullopt},
        {"empty token", 3, ""},
        {"made-up token", 3, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
        {"another user's token", 3, TokenFor(Provider::Facebook, "10150000000000002")},
        {"the user's token of another provider", 3, TokenFor(Provider::Google, fbId)},
        {"Google without token", 4, std::nullopt},
        {"Twitter with a Facebook token", 5, TokenFor(Provider::Facebook, fbId)},
    };
    for (const auto& c : cases) {
        Reply r = Get("yrdqr", ProviderLogin(c.kind, fbId, c.token));
        // A refusal still travels as status 200; the error text and the missing velKey are what
        // tell it from a successful sign-in.
        EXPECT_EQ(r.status, "200") << c.what;
        EXPECT_EQ(r.Err(), providers::kNotConfirmed) << c.what;
        EXPECT_FALSE(r.json && r.json->contains("velKey")) << c.what;
    }
    // Read before the good sign-in below: the counts must be zero to show that the refused
    // attempts left neither a parent nor a session behind.
    auto db = Db::Open(cfg_.dbPath);
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM parents"), 0);
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sessions"), 0);

    std::string good = TokenFor(Provider::Facebook, fbId);
    // The same id as in the refused cases, so the token alone makes the difference.
    Reply ok = Get("yrdqr", ProviderLogin(3, fbId, good));
    ASSERT_TRUE(ok.json);
    EXPECT_FALSE(ok.HasErr()) << ok.Err();
    EXPECT_TRUE(ok.json->contains("velKey"));
    EXPECT_FALSE(log.Contains(good));
}

TEST_F(ServiceTest, LinkingAProviderNeedsItsConfirmationToo) {
    StartServer();
    std::string key = SignUp("veli@example.com", "gizli123");
    ASSERT_FALSE(key.empty());
    const std::string twId = "1500000000000000002";
    // Provider and id are fixed and only the token varies, so the answers can be compared with
    // each other.
    auto link = [&](const std::optional<std::string>& t) {
        ParamBuilder b;
        b.Add("a", 5).Add("b", twId).Add("c", "");
        if (t) b.Add("t", *t);
        return Get("rdcct", b.Str(), key);
    };
    EXPECT_EQ(link(std::nullopt).Err(), providers::kNotConfirmed);
    EXPECT_EQ(link(TokenFor(Provider::Twitter, "1500000000000000001")).Err(),
              providers::kNotConfirmed);
    // The list still holds only 6, the kind used below for signing in by e-mail, so the two
    // refused links changed nothing. After the accepted one it reads 6,5.
    EXPECT_EQ(Get("gsmuc", "", key).json->value("a", ""), "6");
    EXPECT_EQ(link(TokenFor(Provider::Twitter, twId)).Err(), "");
    EXPECT_EQ(Get("gsmuc", "", key).json->value("a", ""), "6,5");
    // The linked Twitter account now opens the same parent, again only with its token.
    Reply byTwitter = Get("yrdqr", ProviderLogin(5, twId, TokenFor(Provider::Twitter, twId)));
    ASSERT_TRUE(byTwitter.json);
    EXPECT_FALSE(byTwitter.HasErr()) << byTwitter.Err();
    Reply byMail =
        Get("yrdqr",
            ParamBuilder().Add("a", 6).Add("b", "veli@example.com").Add("c", "gizli123").Str());
    // The two defaults differ, so an id missing from both answers cannot pass as equal.
    EXPECT_EQ(byTwitter.json->value("id", -1), byMail.json->value("id", -2));
}

// A provider outside this process, asked over HTTP: here the stand-ins behind a server of
// their own.
TEST_F(ServiceTest, TokensAreConfirmedByTheConfiguredProviderEndpoint) {
    // The order matters: the port is known only once this server runs, and the addresses built
    // from it have to be in cfg_ before StartServer.
    StandInServer provider(dir_);
    const std::string origin = provider.Origin();
    cfg_.googleUserInfoUrl = origin + std::string(paths::kGoogleUserInfo);
    cfg_.facebookGraphUrl = origin + "/nowhere";  // a provider that does not answer properly
    StartServer();

    const std::string sub = "104857600000000000002";
    Reply google = Get("yrdqr", ProviderLogin(4, sub, TokenFor(Provider::Google, sub)));
    EXPECT_FALSE(google.HasErr()) << google.Err();
    EXPECT_EQ(Get("yrdqr", ProviderLogin(4, sub, TokenFor(Provider::Google, "other"))).Err(),
              providers::kNotConfirmed);
    const std::string fb = "10150000000000001";
    // The token is genuine and fits the id; it fails only because the configured address gives no
    // usable answer.
    EXPECT_EQ(Get("yrdqr", ProviderLogin(3, fb, TokenFor(Provider::Facebook, fb))).Err(),
              providers::kNotConfirmed);
    // From here the token and id are as right as in the first request, and only the provider's
    // server is gone.
    provider.Stop();
    // Unreachable now: refused, not taken on trust.
    EXPECT_EQ(Get("yrdqr", ProviderLogin(4, sub, TokenFor(Provider::Google, sub))).Err(),
              providers::kNotConfirmed);
}

}  // namespace
}  // namespace ab::service::testing
