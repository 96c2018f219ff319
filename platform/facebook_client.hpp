#pragma once
// Our Facebook login client: the app's own OAuth 2.0 flow with PKCE through the system browser
// and a loopback redirect, against endpoints that are settings, plus Graph API requests with
// the signed-in user's token. Shaped as the sign-in and linking screens use a provider client:
// initialisation with a completion and a visibility notification, log-in with an error, a
// cancelled flag or a result, Graph requests, log-out. Results are delivered from Poll(),
// which its owner calls once per frame on the main thread.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.hpp"
#include "platform/oauth.hpp"

namespace ab::platform {

// A provider's answer as keys and texts; a value that is present but null is none.
using ProviderDictionary = std::map<std::string, std::optional<std::string>>;

struct FacebookLoginResult {
    // Present (possibly empty) when the log-in failed.
    std::optional<std::string> error;
    bool cancelled = false;
    // "user_id" on success. The access token is not in here, so the dictionary may be logged.
    ProviderDictionary resultDictionary;
};

struct FacebookGraphResult {
    std::optional<std::string> error;
    ProviderDictionary resultDictionary;  // the answer's top-level fields
    std::string rawResult;                // the answer text (a Graph answer holds no token)
};

class FacebookClient {
  public:
    using InitCallback = std::function<void()>;
    using HideCallback = std::function<void(bool isGameShown)>;
    using LoginCallback = std::function<void(const FacebookLoginResult&)>;
    using GraphCallback = std::function<void(const FacebookGraphResult&)>;

    // The process's client (the sign-in and the linking screens share its signed-in state).
    static FacebookClient& Instance();

    explicit FacebookClient(oauth::BrowserAuthorization::Clock clock = {});
    FacebookClient(const FacebookClient&) = delete;
    FacebookClient& operator=(const FacebookClient&) = delete;

    // Starts the client; `onInitComplete` runs from a later Poll() once it is ready. Without an
    // app id (Settings::facebookAppId) it never becomes ready. `onHideApp(false)` runs while the
    // browser covers the app during a log-in, `onHideApp(true)` when the log-in has ended.
    void Init(InitCallback onInitComplete, HideCallback onHideApp);
    bool IsInitialized() const { return initialized_; }
    // True while a user is signed in (a user id and a token are held).
    bool IsLoggedIn() const { return !accessToken_.empty(); }

    // Opens the consent page for these permissions ("public_profile", "email") and delivers the
    // result from Poll(). A log-in already running is dropped without a callback.
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  LoginCallback callback);
    // A Graph API request ("/me?fields=first_name,last_name,email") with the user's token; only
    // GET is supported.
    void API(const std::string& query, const std::string& method, GraphCallback callback);
    void LogOut();

    // The signed-in user's id and token (the service checks the token against the id). Never
    // log the token.
    const std::string& UserId() const { return userId_; }
    const std::string& AccessToken() const { return accessToken_; }

    // Once per frame.
    void Poll();

    // Drops every state and callback (tests).
    void Reset();
    // How long a log-in waits for the browser's redirect.
    double& redirectWaitSeconds() { return browser_.waitSeconds; }
    // The attempt in the browser (tests and the automation driver read its address).
    const oauth::BrowserAuthorization& browser() const { return browser_; }

  private:
    enum class Step { Idle, Browser, Token, Me, Ready };
    void StepLogin(std::optional<oauth::Redirect> redirect);
    // The result is handed over at the end of this or the next Poll(), never inside a call
    // of the owner.
    void FinishLogin(FacebookLoginResult result);
    void FailLogin(const std::string& why);
    void ShowApp();

    oauth::BrowserAuthorization browser_;
    bool hidden_ = false;
    FacebookLoginResult ready_;
    bool initStarted_ = false;
    bool initialized_ = false;
    InitCallback onInit_;
    HideCallback onHide_;

    Step step_ = Step::Idle;
    LoginCallback loginCallback_;
    RequestHandle loginRequest_;
    std::string pendingToken_;

    struct GraphCall {
        RequestHandle request;
        GraphCallback callback;
    };
    std::vector<GraphCall> graphCalls_;

    std::string userId_;
    std::string accessToken_;
};

}  // namespace ab::platform
