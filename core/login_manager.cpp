#include "core/login_manager.hpp"

#include <charconv>

#include "common/log.hpp"
#include "core/codec_script.hpp"
#include "core/network_constants.hpp"
#include "core/network_proxy.hpp"
#include "core/save_information.hpp"
#include "core/service_call.hpp"
#include "engine/core/engine.hpp"
#include "platform/analytics.hpp"
#include "platform/device_info.hpp"
#include "platform/http.hpp"
#include "protocol/json_record.hpp"
#include "protocol/params.hpp"
#include "protocol/records/error_checker.hpp"
#include "shell/update_prompt_script.hpp"
#include "signin/email_login_manager.hpp"
#include "signin/phone_login_manager.hpp"
#include "ui/adaptive_framerate_manager.hpp"

namespace ab {

namespace {

constexpr const char* kNone = "none";

void SaveCredentials() {
    SaveInformation::SaveSpecificInformation(Information::loginType);
    SaveInformation::SaveSpecificInformation(Information::authToken);
    SaveInformation::SaveSpecificInformation(Information::secretKey);
}

void ClearStoredCredentials() {
    GameInstanceInformation::loginType = LoginService::None;
    GameInstanceInformation::authToken = kNone;
    GameInstanceInformation::secretKey = kNone;
    SaveCredentials();
}

// Cancels the login transfer when the task is destroyed with its scene.
struct CancelOnExit {
    platform::RequestHandle* handle;
    ~CancelOnExit() {
        if (handle->valid() && !handle->done()) handle->Cancel();
    }
};

}  // namespace

void LoginManager::Awake() {
    if (instance.get() != this) instance = this;
    if (appVersion.empty()) appVersion = platform::AppVersion();
}

void LoginManager::Start() {
    clientType = 1;
    updatePrompt = UpdatePromptScript::instance;
    if (auto* afm = AdaptiveFramerateManager::instance.get()) afm->ResumeAdaptive();
    OpenLoginPanel();
}

void LoginManager::ShowOnly(engine::GameObject* panel, const ui::Color& background) {
    for (auto* p : {loginPanel.get(), emailPanel.get(), phonePanel.get()})
        if (p) p->SetActive(p == panel);
    if (auto* cam = mainCamera.get()) cam->SetColor(background);
}

void LoginManager::OpenLoginPanel() {
    ShowOnly(loginPanel.get(), loginPanelColor);
    if (GameInstanceInformation::loginType != LoginService::None) {
        Login(GameInstanceInformation::loginType, GameInstanceInformation::authToken,
              GameInstanceInformation::secretKey);
    }
}

void LoginManager::OpenEmailPanel() {
    ShowOnly(emailPanel.get(), emailPanelColor);
    if (auto* f = emailLogin.get()) f->ResetFields();
}

void LoginManager::OpenPhonePanel() {
    ShowOnly(phonePanel.get(), phonePanelColor);
    if (auto* f = phoneLogin.get()) f->ResetFields();
}

void LoginManager::Login(LoginService authType, const std::string& authToken) {
    StartLogin({}, authType, authToken, "", "", "", "");
}

void LoginManager::Login(LoginService authType, const std::string& authToken,
                         const std::string& password) {
    StartLogin({.password = true}, authType, authToken, password, "", "", "");
}

void LoginManager::Login(LoginService authType, const std::string& authToken,
                         const std::string& authEmail, const std::string& name,
                         const std::string& surname) {
    StartLogin({.profile = true}, authType, authToken, "", authEmail, name, surname);
}

void LoginManager::Login(LoginService authType, const std::string& authToken,
                         const std::string& authEmail, const std::string& name,
                         const std::string& surname, const std::string& password) {
    StartLogin({.password = true, .profile = true}, authType, authToken, password, authEmail, name,
               surname);
}

void LoginManager::StartLogin(Form form, LoginService authType, const std::string& authToken,
                              const std::string& password, const std::string& authEmail,
                              const std::string& name, const std::string& surname) {
    if (waitForResponse) return;
    loginType = authType;
    loginToken = authToken;
    loginPass = form.password ? password : std::string();

    std::string version = appVersion;
    std::erase(version, '.');
    protocol::ParamBuilder b;
    b.Add("a", GameInstanceInformation::Number(authType)).Add("b", authToken);
    if (form.password) b.Add("c", password);
    b.Add("e", platform::UniqueDeviceId())
        .Add("f", platform::DeviceModel())
        .Add("g", platform::OperatingSystem())
        .Add("h", clientType)
        .Add("i", version);
    if (form.profile) b.Add("j", authEmail).Add("k", name).Add("l", surname);
    b.Add("n", GetOldDeviceID());
    StartTask(LoginWithService(b.Str()));
}

std::string LoginManager::GetOldDeviceID() {
    const std::string current = platform::UniqueDeviceId();
    auto& stored = GameInstanceInformation::uniqueDeviceID;
    if (stored.empty()) {
        stored = current;
        SaveInformation::SaveSpecificInformation(Information::uniqueDeviceID);
    }
    if (current == stored) return current;
    std::string previous = stored;
    stored = current;
    SaveInformation::SaveSpecificInformation(Information::uniqueDeviceID);
    return previous;
}

std::optional<int32_t> LoginManager::VersionNumber(const std::string& versionText,
                                                   std::string* error) {
    std::string digits = versionText;
    std::erase(digits, '.');
    int32_t value = 0;
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || ec != std::errc() || ptr != end) {
        if (error) {
            *error = ec == std::errc::result_out_of_range
                         ? "version number out of range: " + versionText
                         : "version text is not a number: \"" + versionText + "\"";
        }
        return std::nullopt;
    }
    return value;
}

void LoginManager::Recover(const std::string& why) {
    // A broken answer is no refusal: the stored credentials stay, the parent may try again.
    log::Line("Login answer unusable: " + why);
    ShowMessage(kServiceFailureMessage);
    retryDelay = 0;
    if (auto* l = loading.get()) l->SetActive(false);
    waitForResponse = false;
}

engine::Task LoginManager::LoginWithService(std::string parameters) {
    waitForResponse = true;
    if (auto* l = loading.get()) l->SetActive(true);
    int32_t unreachable = 0;
    for (;;) {
        co_await engine::WaitSeconds(retryDelay);

        auto& constants = NetworkConstants::GetInstance();
        platform::RequestHandle handle = platform::Http::Get(
            NetworkProxy::BuildUrl(constants.hostUrl, constants.apiKey_LOGIN, parameters), {});
        CancelOnExit cancel{&handle};
        co_await engine::WaitUntil([&handle] { return handle.done(); });
        const platform::HttpResponse& response = handle.response();

        CodecScript::Decoded decoded = CodecScript::Decode(response.body);
        const std::string* status = response.headers.Find("STATUS");
        if (!status || status->find("420") != std::string::npos) {
            // Offline, endless retries would hold the parent on a busy screen with no way out.
            if (!response.ok() && ++unreachable >= maxUnreachableSends) {
                Recover("no connection to the service (" + response.error + ")");
                co_return;
            }
            if (response.ok()) unreachable = 0;
            retryDelay += retryIncrement;
            log::Line(status
                          ? "Login: service busy, retrying in " + std::to_string(retryDelay) + " s"
                          : "Login: no answer status (" + response.error + "), retrying in " +
                                std::to_string(retryDelay) + " s");
            continue;
        }
        if (!decoded.ok() || !decoded.text) {
            Recover("cannot descramble: " + decoded.error);
            co_return;
        }
        jsonResponse = std::move(*decoded.text);
        auto checker = protocol::FromJson<protocol::ErrorChecker>(jsonResponse);
        retryDelay = 0;
        if (!checker) {
            Recover("not a JSON object");
            co_return;
        }
        if (!checker->err.isNone()) {
            ShowMessage(checker->err.str());
            ClearStoredCredentials();
            if (auto* l = loading.get()) l->SetActive(false);
            waitForResponse = false;
            co_return;
        }
        auto info = protocol::FromJson<ClientInfo>(jsonResponse);
        if (!info) {
            Recover("not a client record");
            co_return;
        }
        cInfo = std::move(*info);
        Accept();
        waitForResponse = false;
        co_return;
    }
}

void LoginManager::Accept() {
    auto& constants = NetworkConstants::GetInstance();
    constants.apiUri = cInfo.apiUri.str();
    constants.staticUri = cInfo.staticUri.str();
    constants.velKey = cInfo.velKey.str();
    GameInstanceInformation::currentUser = cInfo;
    GameInstanceInformation::loginType = loginType;
    GameInstanceInformation::authToken = loginToken;
    GameInstanceInformation::secretKey = loginPass;
    SaveCredentials();
    if (!pushStarted) {
        pushStarted = true;
        if (initializePush)
            initializePush();
        else
            log::Line("Push notifications are not available in this build");
    }

    // Version check: the update panel at the first announcement of a newer version, else the
    // rating panel when the service asks for it.
    if (GameInstanceInformation::lastVersionInfo != cInfo.curVer) {
        GameInstanceInformation::lastVersionInfo = cInfo.curVer;
        SaveInformation::SaveSpecificInformation(Information::lastVersionInfo);
        std::string error;
        if (auto installed = VersionNumber(appVersion, &error)) {
            if (*installed < cInfo.curVer) {
                if (auto* p = updatePrompt.get()) p->OpenUpdatePanel();
            }
        } else {
            log::Line("HANDLED EXCEPTION: " + error);
        }
    } else if (cInfo.aR) {
        if (auto* p = updatePrompt.get()) p->ToggleRatePanel(true);
    }

    if (cInfo.fbe && !cInfo.fbe->empty()) {
        log::Line("Logging Firebase events!");
        for (const auto& ev : *cInfo.fbe) {
            log::Line("Logging event: " + ev.m.str() + " - " + ev.s.str() + " - " +
                      std::to_string(ev.v));
            if (auto err = platform::Analytics::LogEvent(ev.m.str(), ev.s.str(), ev.v))
                log::Line("Analytics event not recorded: " + *err);
        }
    }

    engine().LoadScene("MainMenu");
}

void LoginManager::LogOut() {
    LogOutSequence();
}

void LoginManager::LogOutSequence() {
    ClearStoredCredentials();
    // Owned by the engine, not by a scene object: the scene is unloaded right away and the
    // request must still go out.
    if (auto* e = engine::Engine::Current()) {
        auto send = [](std::shared_ptr<NetworkProxy> proxy) -> engine::Task {
            co_await proxy->GetResponseFromRequest(NetworkConstants::GetInstance().apiKey_LOGOUT,
                                                   "", false);
        };
        e->StartTask(send(std::make_shared<NetworkProxy>()));
        e->LoadScene("Login");
    }
}

}  // namespace ab
