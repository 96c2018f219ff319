#pragma once
// OAuth 2.0 for installed apps (RFC 8252) with PKCE S256 (RFC 7636): the system browser shows
// the provider's consent page and its redirect comes back to a one-shot listener on 127.0.0.1.
// Shared by the Google, Facebook and Twitter sign-ins. Codes and tokens are never logged.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.hpp"
#include "platform/loopback.hpp"

namespace ab::platform::oauth {

// The accept header of the token and user-info requests.
inline constexpr std::string_view kAcceptHeader =
    "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

// Fresh values of one attempt: `state` and `codeVerifier` are 32 secure random bytes in
// base64url without padding (43 characters each); `codeChallenge` is the S256 form of the
// verifier (43 characters).
struct Pkce {
    std::string state;
    std::string codeVerifier;
    std::string codeChallenge;
};
Pkce NewPkce();
// base64url without padding of the SHA-256 of the verifier's bytes.
std::string S256Challenge(std::string_view codeVerifier);

// "http://127.0.0.1:{port}/".
std::string LoopbackRedirectUri(int port);

struct AuthorizationParams {
    std::string endpoint;
    std::string scope;  // as the provider writes it ("openid profile email"); escaped here
    std::string redirectUri;
    std::string clientId;
    std::string state;
    std::string codeChallenge;
};
// endpoint + "?response_type=code&scope=..&redirect_uri=..&client_id=..&state=..
// &code_challenge=..&code_challenge_method=S256"; every value escaped as a data value.
std::string AuthorizationRequest(const AuthorizationParams& p);

// What the browser's redirect said.
enum class RedirectKind {
    Error,         // `error` present: the provider (or the parent) refused
    Code,          // `code` and the `state` that was sent
    InvalidState,  // `code` and `state`, but not the state that was sent
    Malformed,     // anything else
};
struct Redirect {
    RedirectKind kind = RedirectKind::Malformed;
    std::string error;          // Error: the value of `error`
    std::string errorDetail;    // Error: `error_description`, when given
    std::string code;           // Code: the authorization code (a secret: never log it)
    std::string receivedState;  // InvalidState: what arrived
};
// `params` are the unescaped query pairs. The state comparison takes the same time wherever
// the texts differ.
Redirect ReadRedirect(const std::map<std::string, std::string>& params,
                      std::string_view expectedState);
// The query text with the values of code- and token-like parameters replaced by
// "[redacted]", fit for a log line.
std::string RedactedQuery(std::string_view query);

// The page that answers the redirect: after 10 seconds it loads `donePage`; the body reads
// "Please return to the app.".
std::string RedirectPage(std::string_view donePage);

// The token request body of the authorization-code grant with PKCE:
// "code=..&redirect_uri=..&client_id=..&code_verifier=..&scope=&grant_type=authorization_code",
// every value escaped as a data value.
std::string CodeExchangeBody(std::string_view code, std::string_view codeVerifier,
                             std::string_view redirectUri, std::string_view clientId);
// POSTs a form body with its content type and kAcceptHeader.
RequestHandle PostForm(std::string url, std::string body);
// GET with "Authorization: Bearer <token>", the form content type and kAcceptHeader.
RequestHandle GetWithBearer(std::string url, std::string_view accessToken);

// Why a finished provider request failed ("status 401 (invalid_token)", "connect failed: ..."),
// or empty when it brought a 2xx answer. Never holds a token: only the `error` field of a JSON
// answer is quoted.
std::string RequestFailure(const HttpResponse& r);

// One browser sign-in attempt: fresh PKCE values, a free loopback port, the listener, the
// authorization address opened in the system browser, then Poll() once per frame until the
// redirect arrived (answered with RedirectPage) or the wait ran out.
class BrowserAuthorization {
  public:
    struct Request {
        std::string endpoint;
        std::string scope;
        std::string clientId;
        std::string donePage;
    };
    enum class Status { Idle, Listening, Waiting, Done, TimedOut };

    // How long a redirect is waited for; the parent may have left the browser.
    static constexpr double kDefaultWaitSeconds = 300;

    using Clock = std::function<double()>;  // seconds; steady clock unless set
    explicit BrowserAuthorization(Clock clock = {});

    // Listen() then OpenBrowser().
    bool Begin(const Request& request, std::string* why = nullptr);
    // Fresh values, a free port, the listener and the authorization address. False, with the
    // reason, when no listener could be opened. A running attempt is dropped first.
    bool Listen(const Request& request, std::string* why = nullptr);
    // Opens the authorization address in the system browser and starts the wait. False, with
    // the reason, when the browser could not be started (the attempt is then dropped).
    bool OpenBrowser(std::string* why = nullptr);
    // Once per frame while Waiting. Returns the redirect once (status Done), or none.
    std::optional<Redirect> Poll();
    void Cancel();

    Status status() const { return status_; }
    double waitSeconds = kDefaultWaitSeconds;
    const std::string& redirectUri() const { return redirectUri_; }
    const std::string& codeVerifier() const { return pkce_.codeVerifier; }
    const std::string& state() const { return pkce_.state; }
    const std::string& authorizationRequest() const { return authorizationRequest_; }
    int port() const { return listener_.port(); }

  private:
    Clock clock_;
    Status status_ = Status::Idle;
    Pkce pkce_;
    std::string redirectUri_;
    std::string authorizationRequest_;
    std::string donePage_;
    LoopbackListener listener_;
    double startedAt_ = 0;
};

// What one frame of a log-in in the browser came to, for the provider clients.
struct BrowserLoginStep {
    enum class Kind {
        Waiting,         // no redirect yet
        Cancelled,       // the parent refused (access_denied) or never came back
        Failed,          // `why` says what went wrong
        TokenRequested,  // the code arrived; `tokenRequest` exchanges it
    };
    Kind kind = Kind::Waiting;
    std::string why;
    std::string error;  // Failed by the provider: the value of `error`
    RequestHandle tokenRequest;
};
// Reads this frame's redirect (from Poll()) and, for a code, sends the token request to
// `tokenEndpoint` with the attempt's verifier and redirect address.
BrowserLoginStep StepBrowserLogin(const BrowserAuthorization& browser,
                                  const std::optional<Redirect>& redirect,
                                  const std::string& tokenEndpoint, const std::string& clientId);
// The access token of a finished token request; none, with the reason, when the request failed
// or the answer holds none.
std::optional<std::string> AccessTokenOf(const HttpResponse& r, std::string* why);

// Seconds on the steady clock, for the default clocks of the provider clients.
double SteadySeconds();

}  // namespace ab::platform::oauth
