#pragma once
// The Login scene's controller: shows the provider choice and the two form panels, signs in
// automatically with stored credentials, builds and sends the login request of every sign-in
// method, retries while the service is busy, stores the signed-in parent and the credentials,
// checks for a newer app version, records the analytics events the service asks for and loads
// the main menu.
#include <functional>
#include <string>

#include "core/game_instance_information.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/graphics.hpp"

namespace ab {

class LoginManager : public engine::Component {
  public:
    // The live controller; the newest one to wake replaces it.
    static inline engine::Ref<LoginManager> instance;

    // The widgets it drives, given once by the scene (all required).
    struct View {
        engine::Ref<engine::GameObject> loginPanel;
        engine::Ref<engine::GameObject> emailPanel;
        engine::Ref<engine::GameObject> phonePanel;
        ui::Color loginPanelColor{1, 1, 1, 1};
        ui::Color emailPanelColor{1, 1, 1, 1};
        ui::Color phonePanelColor{1, 1, 1, 1};
        // The screen background whose colour follows the open panel.
        engine::Ref<ui::Image> mainCamera;
        // Busy indicator while a login is in flight.
        engine::Ref<engine::GameObject> loading;
    };
    // What it calls in other subsystems, set by the scene (all required): the form controllers
    // (emailLogin, phoneLogin), the update and rating prompts (updatePrompt) and the adaptive
    // frame rate.
    struct Hooks {
        std::function<void()> resetEmailForms;  // EmailLoginManager::ResetFields
        std::function<void()> resetPhoneForms;  // PhoneLoginManager::ResetFields
        std::function<void()> openUpdatePanel;  // UpdatePromptScript::OpenUpdatePanel
        std::function<void()> openRatePanel;    // UpdatePromptScript::ToggleRatePanel(true)
        std::function<void()> resumeAdaptiveFramerate;
    };
    void SetView(View view);
    void SetHooks(Hooks hooks);
    const View& view() const { return view_; }

    // ---- tuning
    int32_t retryIncrement = 3;
    // Sends in a row that reached no service at all before the login gives up with a message;
    // busy answers keep retrying without limit.
    int32_t maxUnreachableSends = 3;
    // The installed app's version text ("1.2.10"); the scene may replace it.
    std::string appVersion;

    // ---- run-time state, read only
    bool waitForResponse() const { return waitForResponse_; }
    LoginService loginType() const { return loginType_; }
    int32_t retryDelay() const { return retryDelay_; }
    int32_t clientType() const { return clientType_; }
    // The record of the last accepted login answer.
    const ClientInfo& cInfo() const { return cInfo_; }

    // Starts the push-notification intake; run on the first accepted login of the process.
    // Set by the push intake when it exists; until then an accepted login only logs.
    static inline std::function<void()> initializePush;

    void OpenLoginPanel();
    void OpenEmailPanel();
    void OpenPhonePanel();

    // The provider's access token that proves a provider login: sent as `t` after the forms'
    // pairs (a service that does not know the pair ignores it) and kept in the secure store with
    // the credentials, so the automatic sign-in proves itself too. Never logged.
    struct ProviderProof {
        std::string token;
    };
    // The secure-store key of the kept token.
    static constexpr const char* kProviderTokenKey = "providerToken";

    // Providers: a, b, e, f, g, h, i, n (and t).
    void Login(LoginService authType, const std::string& authToken);
    void Login(LoginService authType, const std::string& authToken, const ProviderProof& proof);
    // E-mail and phone sign-in, automatic sign-in: a, b, c, e, f, g, h, i, n.
    void Login(LoginService authType, const std::string& authToken, const std::string& password);
    // Providers with an account profile: a, b, e, f, g, h, i, j, k, l, n (and t).
    void Login(LoginService authType, const std::string& authToken, const std::string& authEmail,
               const std::string& name, const std::string& surname);
    void Login(LoginService authType, const std::string& authToken, const std::string& authEmail,
               const std::string& name, const std::string& surname, const ProviderProof& proof);
    // E-mail and phone sign-up: a, b, c, e, f, g, h, i, j, k, l, n.
    void Login(LoginService authType, const std::string& authToken, const std::string& authEmail,
               const std::string& name, const std::string& surname, const std::string& password);

    // The identifier under which this installation last signed in, once, after the device's
    // identifier changed; otherwise the current identifier.
    std::string GetOldDeviceID();

    void LogOut();
    // Clears the stored credentials, sends a logout request (not awaited) and loads Login.
    static void LogOutSequence();

    // The version text with its dots removed, read as one decimal number; none (with the
    // reason) when it is not one.
    static std::optional<int32_t> VersionNumber(const std::string& versionText,
                                                std::string* error = nullptr);
    // True once an accepted login has started the push intake in this process.
    static inline bool pushStarted = false;

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    struct Form {
        bool password = false;
        bool profile = false;
    };
    void StartLogin(Form form, LoginService authType, const std::string& authToken,
                    const std::string& password, const std::string& authEmail,
                    const std::string& name, const std::string& surname, std::string proof);
    engine::Task LoginWithService(std::string parameters);
    void ShowOnly(engine::GameObject* panel, const ui::Color& background);
    void Accept();
    void AutoLogin();
    void Recover(const std::string& why, std::string_view message);
    static void RunHook(const std::function<void()>& hook, const char* what);

    View view_;
    Hooks hooks_;
    ClientInfo cInfo_;
    // The last descrambled login answer. It holds the session key: never log it.
    std::string jsonResponse_;
    bool waitForResponse_ = false;
    // The stored sign-in waits for the secure store to answer.
    bool autoLoginWaiting_ = false;
    LoginService loginType_ = LoginService::None;
    std::string loginToken_;
    // Password of the login in flight; empty for the forms without one.
    std::string loginPass_;
    // The provider's token of the login in flight (empty for e-mail and phone). Never logged.
    std::string loginProof_;
    int32_t retryDelay_ = 0;
    int32_t clientType_ = 0;
};

}  // namespace ab
