#pragma once
// Our Twitter login client: the app's own OAuth 2.0 flow with PKCE through the system browser
// and a loopback redirect, against endpoints that are settings. Shaped as the sign-in and
// linking screens use a provider client: a start-up that reports when it is complete, a
// session with the user id and name, log-in with a success or a failure, the e-mail request,
// log-out. Results are delivered from Poll(), which its owner calls once per frame on the main
// thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/http.hpp"
#include "platform/oauth.hpp"

namespace ab::platform {

struct TwitterSession {
    int64_t userId = 0;
    std::string userName;
    std::string authToken;  // the access token: never log it
};

struct TwitterApiError {
    int code = 0;
    std::string message;

    // Codes of failures that happen before the provider answers; the provider's own error
    // codes and HTTP statuses are passed on as they are.
    static constexpr int kCancelled = 1;
    static constexpr int kNoBrowser = 2;
    static constexpr int kBadRedirect = 3;
    static constexpr int kUnreachable = 4;
    static constexpr int kBadAnswer = 5;
    static constexpr int kNoSession = 6;
};

class TwitterClient {
  public:
    using SessionCallback = std::function<void(const TwitterSession&)>;
    using ErrorCallback = std::function<void(const TwitterApiError&)>;
    using EmailCallback = std::function<void(const std::string&)>;

    // The process's client (the sign-in and the linking screens share its session).
    static TwitterClient& Instance();

    explicit TwitterClient(oauth::BrowserAuthorization::Clock clock = {});
    TwitterClient(const TwitterClient&) = delete;
    TwitterClient& operator=(const TwitterClient&) = delete;

    // The start-up is complete from the first Poll() on.
    bool IsStartupComplete() const { return startupComplete_; }
    void Init() { initialized_ = true; }
    bool IsInitialized() const { return initialized_; }
    const std::optional<TwitterSession>& Session() const { return session_; }

    // Opens the consent page and delivers the session or the failure from Poll(). A log-in
    // already running is dropped without a callback.
    void LogIn(SessionCallback success, ErrorCallback failure);
    // Asks for the signed-in user's e-mail address; a user who did not share it gets the
    // failure.
    void RequestEmail(EmailCallback complete, ErrorCallback failure);
    void LogOut() { session_.reset(); }

    // Once per frame.
    void Poll();

    // Drops every state and callback (tests).
    void Reset();
    double& redirectWaitSeconds() { return browser_.waitSeconds; }
    const oauth::BrowserAuthorization& browser() const { return browser_; }

  private:
    enum class Step { Idle, Browser, Token, User, Ready };
    void StepLogin(std::optional<oauth::Redirect> redirect);
    void Fail(int code, std::string message);

    oauth::BrowserAuthorization browser_;
    bool startupComplete_ = false;
    bool initialized_ = false;
    std::optional<TwitterSession> session_;

    Step step_ = Step::Idle;
    SessionCallback success_;
    ErrorCallback failure_;
    RequestHandle loginRequest_;
    std::string pendingToken_;
    std::optional<TwitterApiError> readyError_;
    std::optional<TwitterSession> readySession_;

    struct EmailCall {
        RequestHandle request;
        EmailCallback complete;
        ErrorCallback failure;
    };
    std::vector<EmailCall> emailCalls_;
};

// The error of a Twitter answer: the first entry of {"errors":[{"code":..,"message":..}]}, else
// the HTTP status and the OAuth error name, else the transport failure.
TwitterApiError TwitterErrorOf(const HttpResponse& r);

}  // namespace ab::platform
