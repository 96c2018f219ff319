#pragma once
// Google sign-in: OAuth 2.0 for installed apps (RFC 8252) with PKCE S256 (RFC 7636). The system
// browser shows the consent page, its redirect comes back to a one-shot listener on 127.0.0.1,
// the code is exchanged for an access token and the user-info endpoint names the user, whose
// `sub` signs in to the service (with the token as its proof). No log line holds the code or a
// token.
#include <memory>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "platform/loopback.hpp"
#include "protocol/records/providers.hpp"

namespace ab {

class LoginManager;

using protocol::GoogleAccessInfo;
using protocol::GoogleUserInfo;

inline constexpr std::string_view kGoogleFailedMessage = "Google ile bağlanılamadı!";

class GoogleLoginManager : public engine::Component {
  public:
    // Taken from LoginManager::instance when the controller starts.
    engine::Ref<LoginManager> lManager;
    // How long an attempt waits for the browser's redirect before it gives up (unscaled
    // seconds): the parent may have left the browser.
    double redirectWaitSeconds = 300;

    // The Google button's action: a new attempt (an earlier one is dropped).
    void StartLoginSequence();

    static int GetRandomUnusedPort();
    static std::string randomDataBase64url(size_t length);
    static std::string base64urlencodeNoPadding(const std::string& bytes);
    static std::string sha256(const std::string& text);

    // True while an attempt runs (from the tap until the service login is asked for).
    bool attemptRunning() const { return IsTaskRunning(attempt_); }

  protected:
    void Start() override;
    void Update() override;

  private:
    engine::Task AskForConsent();
    engine::Task PerformCodeExchange(std::string code, std::string code_verifier,
                                     std::string redirectURI);
    engine::Task UserInfoCall(std::string access_token);
    static void output(const std::string& text);

    engine::TaskHandle attempt_;
    // The listener of the last attempt: it finishes writing the redirect page.
    std::unique_ptr<platform::LoopbackListener> answered_;
};

}  // namespace ab
