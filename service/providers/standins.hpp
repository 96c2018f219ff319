#pragma once
// Loopback stand-ins for the outside sign-in providers (Google, Facebook, Twitter), so every
// sign-in runs end to end on one machine: an authorization page that lets the browser choose a
// test account and redirects with a code, a token endpoint that checks the code, the redirect
// address, the client and the PKCE verifier, and the user endpoints the app and the service ask
// with the token. Plain HTTP request -> response functions, served beside the protocol routes.
//
// The state (consents, codes, tokens) lives in this process's memory: the stand-ins are a test
// fixture, not an identity provider.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/route_registry.hpp"

namespace ab::service::providers {

enum class Provider { Google, Facebook, Twitter };
std::string_view ProviderName(Provider p);

struct TestAccount {
    Provider provider;
    std::string id;  // Google `sub`, Facebook user id, Twitter user id (decimal)
    std::string givenName;
    std::string familyName;
    std::string username;  // Twitter's user name
    std::string email;     // empty: the account has none
    bool sharesEmail;      // Twitter: whether the app may read the address
};
// The test accounts every stand-in offers, in the order of its account choice.
const std::vector<TestAccount>& TestAccounts();
const TestAccount* FindTestAccount(Provider p, std::string_view id);

// Plain HTTP requests and answers of the service (service/route_registry.hpp).
using PlainRequest = service::HttpRequest;
using PlainResponse = service::HttpResponse;

class ProviderStandIns {
  public:
    // The process's stand-ins (several services in one test process share the providers).
    static ProviderStandIns& Shared();

    // Every path the stand-ins answer, for registration on plain routes.
    static std::vector<std::string> Paths();
    // Answers one request to any of Paths(); 404 for anything else.
    PlainResponse Handle(const PlainRequest& request);

    // The user a live access token of that provider belongs to.
    std::optional<std::string> UserIdForToken(Provider p, std::string_view token);
    // A live token for a test account, as if it had signed in with `scope` (tests).
    std::string IssueToken(Provider p, std::string_view accountId, std::string scope = "");

    // Lifetimes of what the stand-ins hand out.
    static constexpr int kConsentSeconds = 600;
    static constexpr int kCodeSeconds = 600;
    static constexpr int kTokenSeconds = 3600;
    // Limits of the memory the stand-ins keep, whatever a client sends.
    static constexpr size_t kMaxEntries = 10000;

    using Clock = std::chrono::steady_clock;

  private:
    struct Consent {
        Provider provider;
        std::string clientId, redirectUri, state, challenge, scope;
        Clock::time_point expires;
    };
    struct Code {
        Provider provider;
        std::string clientId, redirectUri, challenge, scope, accountId;
        Clock::time_point expires;
    };
    struct Token {
        Provider provider;
        std::string accountId, scope;
        Clock::time_point expires;
    };

    PlainResponse Authorize(Provider p, const PlainRequest& r);
    PlainResponse Choose(Provider p, const PlainRequest& r);
    PlainResponse ExchangeCode(Provider p, const PlainRequest& r);
    PlainResponse GoogleUserInfo(const PlainRequest& r);
    PlainResponse FacebookGraph(const PlainRequest& r);
    PlainResponse TwitterUser(const PlainRequest& r);
    PlainResponse TwitterEmail(const PlainRequest& r);
    // The live token of the request (Authorization: Bearer, or Facebook's access_token).
    std::optional<Token> Bearer(Provider p, const PlainRequest& r);
    void Prune();

    std::mutex mutex_;
    std::map<std::string, Consent> consents_;
    std::map<std::string, Code> codes_;
    std::map<std::string, Token> tokens_;
};

// Serves the stand-ins on the service's plain HTTP routes.
void RegisterProviderStandIns(RouteRegistry& registry);

}  // namespace ab::service::providers
