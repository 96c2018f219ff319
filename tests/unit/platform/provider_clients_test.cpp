// The Facebook and Twitter clients against scripted provider endpoints, with the redirect sent
// to their real loopback listener.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/log.hpp"
#include "platform/facebook_client.hpp"
#include "platform/fake_http.hpp"
#include "platform/links.hpp"
#include "platform/settings.hpp"
#include "platform/twitter_client.hpp"
#include "platform/uri.hpp"
#include "tests/support/loopback_browser.hpp"

using namespace ab::platform;
using namespace std::chrono_literals;

namespace {

// Common origin of the scripted endpoints. ProviderSettings puts the host under /api/, and the
// clients are expected to use provider addresses beside /api, not below it.
const std::string kOrigin = "http://127.0.0.1:9";
const std::string kFbToken = kOrigin + "/facebook/oauth/access_token";
const std::string kFbGraph = kOrigin + "/facebook/graph";
const std::string kTwToken = kOrigin + "/twitter/2/oauth2/token";
const std::string kTwUser = kOrigin + "/twitter/2/users/me";
const std::string kTwEmail = kOrigin + "/twitter/2/users/me/email";

Settings ProviderSettings() {
    Settings s;
    s.hostUrl = kOrigin + "/api/";
    return s;
}

// Gives each test provider settings, a scripted HTTP backend, a recorder in place of the browser
// and a captured log. Members are built in the order written and destroyed in reverse; backend_ is
// given fake_, so fake_ has to be declared before it. Tests keep using fake_ to queue answers and
// to inspect the requests that the clients made.
class ProviderClients : public ::testing::Test {
  protected:
    ScopedSettings settings_{ProviderSettings()};
    std::shared_ptr<FakeHttp> fake_ = std::make_shared<FakeHttp>();
    ScopedHttpBackend backend_{fake_};
    LinkRecorder links_;
    ab::log::Capture log_;

    // Plays the app's frame loop until done holds or limit frames have passed. Each round delivers
    // finished HTTP requests, then polls the client, and looks at done after both, so one frame
    // runs even if the condition already held. With 1000 rounds and 1 ms pauses, a stuck client
    // fails after a second or more.
    template <class Client, class Pred>
    bool Frames(Client& c, Pred done, int limit = 1000) {
        for (int i = 0; i < limit; ++i) {
            Http::PollCompleted();
            c.Poll();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // The browser's redirect for the last opened consent page.
    std::unique_ptr<ab::testing::LoopbackBrowser> Redirect(const std::string& query) {
        // Takes the newest link, so the log-in must have opened its page before this call; back()
        // on an empty list is undefined.
        auto b = std::make_unique<ab::testing::LoopbackBrowser>(links_.opened().back());
        std::string q = query;
        // Swaps the 7 characters of the first {state} for the real state, which differs per
        // attempt. Text around it stays, so state={state}x gives a state one character too long,
        // and a query without the mark goes out as written.
        if (auto pos = q.find("{state}"); pos != std::string::npos) q.replace(pos, 7, b->state());
        EXPECT_TRUE(b->Send(q));
        return b;
    }

    // Nothing the providers handed out may reach the log.
    void ExpectNoSecretsLogged() {
        // The tokens and the code that the scripts use; a new secret in a script has to be added
        // here to be covered.
        for (const char* secret : {"fb-access-1", "tw-access-1", "code-1"}) {
            EXPECT_FALSE(log_.Contains(secret)) << secret << " in:\n" << log_.Text();
        }
    }
};

// One Facebook client with what its callbacks reported. The callbacks capture this, so a run must
// not be copied or moved while the client can still call them.
struct FacebookRun {
    FacebookClient client;
    std::vector<bool> visibility;
    std::optional<FacebookLoginResult> result;
    int inits = 0;

    void Init() {
        client.Init([this] { ++inits; }, [this](bool shown) { visibility.push_back(shown); });
    }
    void LogIn() {
        // Forgets the earlier outcome, so that a wait for a result cannot end on an old one.
        result.reset();
        client.LogInWithReadPermissions({"public_profile", "email"},
                                        [this](const FacebookLoginResult& r) { result = r; });
    }
};

TEST_F(ProviderClients, FacebookInitialisesAtTheNextFrameOnlyWithAnAppId) {
    FacebookRun fb;
    fb.Init();
    // Init only schedules the work; readiness and the callback come with a later poll.
    EXPECT_FALSE(fb.client.IsInitialized());
    ASSERT_TRUE(Frames(fb.client, [&] { return fb.inits == 1; }));
    EXPECT_TRUE(fb.client.IsInitialized());
    EXPECT_FALSE(fb.client.IsLoggedIn());

    Settings noApp = ProviderSettings();
    noApp.facebookAppId.clear();
    ScopedSettings use(noApp);
    FacebookRun unregistered;
    unregistered.Init();
    // A wait for something that must not happen uses up its whole limit, so it is cut to 20
    // frames.
    EXPECT_FALSE(Frames(
        unregistered.client, [&] { return unregistered.inits > 0; }, 20));
    EXPECT_FALSE(unregistered.client.IsInitialized());
}

// Follows one log-in to its end: the code is exchanged for a token, the token fetches the user id,
// and the result then carries that id. A profile request and a log-out follow on the same client.
TEST_F(ProviderClients, FacebookLogInExchangesTheCodeAndReadsTheUserId) {
    fake_->Queue(kFbToken,
                 FakeAnswer::Body(R"({"access_token":"fb-access-1","token_type":"bearer"})"));
    // The pattern has no query, yet it answers the request for /me?fields=id that is checked
    // below.
    fake_->Queue(kFbGraph + "/me", FakeAnswer::Body(R"({"id":"10150001"})"));
    FacebookRun fb;
    fb.Init();
    ASSERT_TRUE(Frames(fb.client, [&] { return fb.client.IsInitialized(); }));
    fb.LogIn();
    ASSERT_EQ(links_.opened().size(), 1u);
    const std::string& consent = links_.opened()[0];
    // Facebook's permissions are joined with a comma, escaped as %2C, where Twitter's scopes are
    // joined with a space, escaped as %20.
    EXPECT_TRUE(consent.starts_with(kOrigin + "/facebook/dialog/oauth?response_type=code"
                                              "&scope=public_profile%2Cemail&redirect_uri="));
    EXPECT_NE(consent.find("&client_id=annebaba-facebook-app&"), std::string::npos);
    EXPECT_EQ(fb.visibility, std::vector<bool>{false});  // the browser covers the app

    auto browser = Redirect("code=code-1&state={state}");
    ASSERT_TRUE(Frames(fb.client, [&] { return fb.result.has_value(); }));
    EXPECT_FALSE(fb.result->error) << *fb.result->error;
    EXPECT_FALSE(fb.result->cancelled);
    EXPECT_EQ(fb.result->resultDictionary.at("user_id"), "10150001");
    EXPECT_TRUE(fb.client.IsLoggedIn());
    EXPECT_EQ(fb.client.UserId(), "10150001");
    EXPECT_EQ(fb.client.AccessToken(), "fb-access-1");
    EXPECT_EQ(fb.visibility, (std::vector<bool>{false, true}));
    EXPECT_NE(browser->ReadPage().find("Please return to the app."), std::string::npos);

    auto token = fake_->RequestsTo(kFbToken);
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].method, "POST");
    auto form = ParseQuery(token[0].body);
    EXPECT_EQ(form["code"], "code-1");
    // The token request has to repeat the redirect address of the consent page, port included, and
    // its verifier must hash to the challenge sent there. A provider compares both pairs and
    // refuses the exchange if either differs.
    EXPECT_EQ(form["redirect_uri"], browser->Param("redirect_uri"));
    EXPECT_EQ(oauth::S256Challenge(form["code_verifier"]), browser->Param("code_challenge"));
    EXPECT_EQ(form["grant_type"], "authorization_code");
    auto me = fake_->RequestsTo(kFbGraph);
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(me[0].url, kFbGraph + "/me?fields=id");
    EXPECT_EQ(me[0].headers.Get("Authorization"), "Bearer fb-access-1");

    // The profile request of the sign-in screen, with a field that is present but null.
    fake_->Queue(kFbGraph + "/me",
                 FakeAnswer::Body(R"({"first_name":"Ayşe","last_name":null,"id":"10150001"})"));
    std::optional<FacebookGraphResult> profile;
    fb.client.API("/me?fields=first_name,last_name,email", "GET",
                  [&](const FacebookGraphResult& r) { profile = r; });
    ASSERT_TRUE(Frames(fb.client, [&] { return profile.has_value(); }));
    EXPECT_FALSE(profile->error);
    EXPECT_EQ(profile->resultDictionary.at("first_name"), "Ayşe");
    ASSERT_TRUE(profile->resultDictionary.contains("last_name"));
    // A null field is kept as a key without a value, while a field that the answer lacks, such as
    // email, has no key at all. Code reading the map must handle both, since at() throws for the
    // second.
    EXPECT_EQ(profile->resultDictionary.at("last_name"), std::nullopt);
    EXPECT_FALSE(profile->resultDictionary.contains("email"));
    EXPECT_EQ(fake_->RequestsTo(kFbGraph).back().url,
              kFbGraph + "/me?fields=first_name,last_name,email");

    fb.client.LogOut();
    EXPECT_FALSE(fb.client.IsLoggedIn());
    EXPECT_EQ(fb.client.AccessToken(), "");
    ExpectNoSecretsLogged();
}

// Runs a table of failing log-ins, each with a fresh client, and checks that nobody is left signed
// in, even where a token had already arrived.
TEST_F(ProviderClients, FacebookLogInFailuresAndCancelling) {
    struct Case {
        const char* what;
        std::string redirect;
        std::vector<std::pair<std::string, FakeAnswer>> answers;
        bool cancelled;
        std::string errorPart;  // empty: no error
        // 0 where the redirect itself is turned down, so the code is never sent on; 1 once the
        // exchange was tried.
        int tokenRequests;
    };
    std::vector<Case> cases;
    // A refusal by the user is a cancel and carries no error. Other provider errors are reported,
    // with name and description joined by a dash.
    cases.push_back({"parent refuses", "error=access_denied&state={state}", {}, true, "", 0});
    cases.push_back({"provider error",
                     "error=server_error&error_description=down",
                     {},
                     false,
                     "server_error - down",
                     0});
    cases.push_back({"state one off", "code=code-1&state={state}x", {}, false, "state", 0});
    cases.push_back({"no code", "state={state}", {}, false, "malformed", 0});
    cases.push_back({"token refused",
                     "code=code-1&state={state}",
                     {{kFbToken, FakeAnswer::Body(R"({"error":"invalid_grant"})", {}, 400)}},
                     false,
                     "invalid_grant",
                     1});
    cases.push_back({"token answer without token",
                     "code=code-1&state={state}",
                     {{kFbToken, FakeAnswer::Body(R"({"token_type":"bearer"})")}},
                     false,
                     "no access token",
                     1});
    cases.push_back({"user request fails",
                     "code=code-1&state={state}",
                     {{kFbToken, FakeAnswer::Body(R"({"access_token":"fb-access-1"})")},
                      {kFbGraph, FakeAnswer::Failure()}},
                     false,
                     "connect failed",
                     1});
    // An id that is present but empty counts as missing.
    cases.push_back({"user without id",
                     "code=code-1&state={state}",
                     {{kFbToken, FakeAnswer::Body(R"({"access_token":"fb-access-1"})")},
                      {kFbGraph, FakeAnswer::Body(R"({"id":""})")}},
                     false,
                     "no id",
                     1});
    // Not const, because the answers are moved out into the fake.
    for (auto& c : cases) {
        // Without this, CountTo would add up the token requests of earlier cases.
        fake_->ClearRequests();
        for (auto& [pattern, answer] : c.answers) fake_->Queue(pattern, std::move(answer));
        FacebookRun fb;
        fb.Init();
        ASSERT_TRUE(Frames(fb.client, [&] { return fb.client.IsInitialized(); })) << c.what;
        fb.LogIn();
        auto browser = Redirect(c.redirect);
        ASSERT_TRUE(Frames(fb.client, [&] { return fb.result.has_value(); })) << c.what;
        EXPECT_EQ(fb.result->cancelled, c.cancelled) << c.what;
        if (c.errorPart.empty()) {
            EXPECT_FALSE(fb.result->error) << c.what;
        } else {
            ASSERT_TRUE(fb.result->error) << c.what;
            EXPECT_NE(fb.result->error->find(c.errorPart), std::string::npos)
                << c.what << ": " << *fb.result->error;
        }
        EXPECT_FALSE(fb.client.IsLoggedIn()) << c.what;
        EXPECT_EQ(fake_->CountTo(kFbToken), c.tokenRequests) << c.what;
        // The app has to be shown again after a failure too, exactly once.
        EXPECT_EQ(fb.visibility, (std::vector<bool>{false, true})) << c.what;
    }
    ExpectNoSecretsLogged();
}

// Covers the ends that involve no provider answer: no redirect within the wait, a Graph call
// without a sign-in, and a log-in before Init.
TEST_F(ProviderClients, FacebookWithoutRedirectEndsCancelledAndGraphNeedsASignIn) {
    double now = 0;
    FacebookClient client([&] { return now; });
    std::vector<bool> visibility;
    client.Init([] {}, [&](bool shown) { visibility.push_back(shown); });
    ASSERT_TRUE(Frames(client, [&] { return client.IsInitialized(); }));
    std::optional<FacebookLoginResult> result;
    client.LogInWithReadPermissions({"email"}, [&](const FacebookLoginResult& r) { result = r; });
    // Moves the client's clock one second past the limit without sleeping. A redirect that never
    // comes is reported as a cancel, not as an error.
    now += client.redirectWaitSeconds() + 1;
    ASSERT_TRUE(Frames(client, [&] { return result.has_value(); }));
    EXPECT_TRUE(result->cancelled);
    EXPECT_FALSE(result->error);
    EXPECT_EQ(visibility, (std::vector<bool>{false, true}));  // the clock runs again

    std::optional<FacebookGraphResult> graph;
    client.API("/me?fields=email", "GET", [&](const FacebookGraphResult& r) { graph = r; });
    EXPECT_FALSE(graph);  // never inside the call
    ASSERT_TRUE(Frames(client, [&] { return graph.has_value(); }));
    EXPECT_EQ(graph->error, "not logged in");
    EXPECT_EQ(fake_->Requests().size(), 0u);

    // A log-in before the client is ready fails at the next frame, without a browser.
    FacebookClient cold;
    std::optional<FacebookLoginResult> early;
    cold.LogInWithReadPermissions({"email"}, [&](const FacebookLoginResult& r) { early = r; });
    ASSERT_TRUE(Frames(cold, [&] { return early.has_value(); }));
    ASSERT_TRUE(early->error);
    // Still only the first client's page; cold opened none.
    EXPECT_EQ(links_.opened().size(), 1u);
}

TEST_F(ProviderClients, FacebookGraphErrorsCarryTheProviderMessage) {
    fake_->Queue(kFbToken, FakeAnswer::Body(R"({"access_token":"fb-access-1"})"));
    // Used up by the user id request of the log-in, which leaves the two answers queued later for
    // the calls under test.
    fake_->Queue(kFbGraph, FakeAnswer::Body(R"({"id":"7"})"));
    FacebookRun fb;
    fb.Init();
    ASSERT_TRUE(Frames(fb.client, [&] { return fb.client.IsInitialized(); }));
    fb.LogIn();
    auto browser = Redirect("code=code-1&state={state}");
    ASSERT_TRUE(Frames(fb.client, [&] { return fb.result.has_value(); }));
    ASSERT_TRUE(fb.client.IsLoggedIn());

    fake_->Queue(kFbGraph,
                 FakeAnswer::Body(R"({"error":{"message":"Invalid OAuth token"}})", {}, 400));
    fake_->Queue(kFbGraph, FakeAnswer::Body("not json"));
    std::vector<FacebookGraphResult> results;
    // Three calls face two queued answers: the third is a POST, which the client refuses itself.
    for (int i = 0; i < 3; ++i) {
        fb.client.API("/me?fields=email", i == 2 ? "POST" : "GET",
                      [&](const FacebookGraphResult& r) { results.push_back(r); });
    }
    ASSERT_TRUE(Frames(fb.client, [&] { return results.size() == 3; }));
    std::vector<std::string> errors;
    for (auto& r : results) errors.push_back(r.error.value_or("(none)"));
    // Errors are looked up by text and not by position, so the test does not fix the order in
    // which the refusal and the two answers arrive.
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Invalid OAuth token"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "the Graph answer is not a JSON object"),
              errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "only GET requests are supported"),
              errors.end());
}

// The Twitter counterpart of FacebookRun. Success and failure have separate callbacks, so a wait
// has to watch both session and error, or a failed log-in would run to the frame limit.
struct TwitterRun {
    TwitterClient client;
    std::optional<TwitterSession> session;
    std::optional<TwitterApiError> error;
    void LogIn() {
        session.reset();
        error.reset();
        client.LogIn([this](const TwitterSession& s) { session = s; },
                     [this](const TwitterApiError& e) { error = e; });
    }
};

TEST_F(ProviderClients, TwitterLogInGivesASessionAndTheEmailOrItsRefusal) {
    TwitterRun tw;
    EXPECT_FALSE(tw.client.IsStartupComplete());
    // Start-up completes through polling alone, before Init is called.
    ASSERT_TRUE(Frames(tw.client, [&] { return tw.client.IsStartupComplete(); }));
    tw.client.Init();
    EXPECT_FALSE(tw.client.Session());

    fake_->Queue(kTwToken, FakeAnswer::Body(R"({"access_token":"tw-access-1"})"));
    fake_->Queue(kTwUser,
                 FakeAnswer::Body(R"({"data":{"id":"1500000000000000001","name":"Ayşe Yılmaz",)"
                                  R"("username":"ayseyilmaz"}})"));
    tw.LogIn();
    ASSERT_EQ(links_.opened().size(), 1u);
    EXPECT_NE(links_.opened()[0].find("scope=users.read%20users.email&"), std::string::npos);
    auto browser = Redirect("code=code-1&state={state}");
    ASSERT_TRUE(Frames(tw.client, [&] { return tw.session || tw.error; }));
    ASSERT_TRUE(tw.session) << tw.error->message;
    // The answer carries the id as text. It is above 2^53, so a detour through a double would lose
    // its last digit.
    EXPECT_EQ(tw.session->userId, 1500000000000000001);
    EXPECT_EQ(tw.session->userName, "ayseyilmaz");
    ASSERT_TRUE(tw.client.Session());
    EXPECT_EQ(tw.client.Session()->authToken, "tw-access-1");
    auto form = ParseQuery(fake_->RequestsTo(kTwToken).at(0).body);
    EXPECT_EQ(form["client_id"], "annebaba-twitter-app");
    EXPECT_EQ(form["redirect_uri"], browser->Param("redirect_uri"));

    // Queued only after the log-in has used up the kTwUser answer, whose address is the beginning
    // of this one.
    fake_->Queue(kTwEmail, FakeAnswer::Body(R"({"email":"ayse@twitter.test"})"));
    fake_->Queue(
        kTwEmail,
        FakeAnswer::Body(R"({"errors":[{"code":1001,"message":"E-mail not shared"}]})", {}, 403));
    std::vector<std::string> outcomes;
    // Both requests start before another frame runs. The first gets the address, the second the
    // 403, whose code 1001 comes from the errors list in the body and not from the HTTP status.
    for (int i = 0; i < 2; ++i) {
        tw.client.RequestEmail([&](const std::string& e) { outcomes.push_back("email " + e); },
                               [&](const TwitterApiError& e) {
                                   outcomes.push_back(std::to_string(e.code) + " " + e.message);
                               });
    }
    ASSERT_TRUE(Frames(tw.client, [&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes,
              (std::vector<std::string>{"email ayse@twitter.test", "1001 E-mail not shared"}));
    EXPECT_EQ(fake_->RequestsTo(kTwEmail).at(0).headers.Get("Authorization"), "Bearer tw-access-1");

    tw.client.LogOut();
    EXPECT_FALSE(tw.client.Session());
    std::optional<TwitterApiError> noSession;
    tw.client.RequestEmail([](const std::string&) {},
                           [&](const TwitterApiError& e) { noSession = e; });
    ASSERT_TRUE(Frames(tw.client, [&] { return noSession.has_value(); }));
    // A call without a session is told apart from a provider's refusal by its own code.
    EXPECT_EQ(noSession->code, TwitterApiError::kNoSession);
    ExpectNoSecretsLogged();
}

TEST_F(ProviderClients, TwitterLogInFailures) {
    struct Case {
        const char* what;
        std::string redirect;
        std::vector<std::pair<std::string, FakeAnswer>> answers;
        // A TwitterApiError constant, or the HTTP status where the token endpoint refused, as with
        // 400.
        int code;
    };
    std::vector<Case> cases;
    // Here a refusal by the user arrives as an error with its own code, where the Facebook client
    // sets a flag.
    cases.push_back(
        {"parent refuses", "error=access_denied&state={state}", {}, TwitterApiError::kCancelled});
    cases.push_back(
        {"state one off", "code=code-1&state=x{state}", {}, TwitterApiError::kBadRedirect});
    cases.push_back({"token refused",
                     "code=code-1&state={state}",
                     {{kTwToken, FakeAnswer::Body(R"({"error":"invalid_request"})", {}, 400)}},
                     400});
    // The id must be digits throughout; a parser that stops at the first letter would take 12ab as
    // 12.
    cases.push_back({"user id not a number",
                     "code=code-1&state={state}",
                     {{kTwToken, FakeAnswer::Body(R"({"access_token":"tw-access-1"})")},
                      {kTwUser, FakeAnswer::Body(R"({"data":{"id":"12ab","username":"u"}})")}},
                     TwitterApiError::kBadAnswer});
    // A time-out brings no HTTP status to report, so a constant takes its place.
    cases.push_back({"user endpoint down",
                     "code=code-1&state={state}",
                     {{kTwToken, FakeAnswer::Body(R"({"access_token":"tw-access-1"})")},
                      {kTwUser, FakeAnswer::Failure(HttpOutcome::TimedOut)}},
                     TwitterApiError::kUnreachable});
    for (auto& c : cases) {
        fake_->ClearRequests();
        for (auto& [pattern, answer] : c.answers) fake_->Queue(pattern, std::move(answer));
        TwitterRun tw;
        tw.LogIn();
        auto browser = Redirect(c.redirect);
        ASSERT_TRUE(Frames(tw.client, [&] { return tw.session || tw.error; })) << c.what;
        ASSERT_TRUE(tw.error) << c.what;
        EXPECT_EQ(tw.error->code, c.code) << c.what << ": " << tw.error->message;
        // A token that arrived before the user request failed must not leave a session behind.
        EXPECT_FALSE(tw.client.Session()) << c.what;
    }
    // Shows that the scripted answers were all asked for, so a case cannot pass by failing earlier
    // than intended.
    EXPECT_EQ(fake_->Unused(), 0);
    ExpectNoSecretsLogged();
}

}  // namespace
