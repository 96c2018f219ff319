/*
 * Signs the parent in, by hand or with the stored credentials, and out again. The Login overloads
 * each choose a parameter set for StartLogin, which remembers the attempt and starts the
 * LoginWithService task. That task repeats the request while the service is busy or out of reach.
 * It then ends in Recover, in a refusal that clears the stored credentials, or in Accept, which
 * publishes the client record, saves the credentials and loads the main menu. While
 * waitForResponse_ is set, further attempts are ignored.
 */
#include "core/login_manager.hpp"

#include <charconv>

#include "common/log.hpp"
#include "core/codec_script.hpp"
#include "core/load_information.hpp"
#include "core/network_constants.hpp"
#include "core/network_proxy.hpp"
#include "core/save_information.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "engine/core/engine.hpp"
#include "platform/analytics.hpp"
#include "platform/device_info.hpp"
#include "platform/secure_store.hpp"
#include "protocol/json_record.hpp"
#include "protocol/params.hpp"
#include "protocol/records/error_checker.hpp"

namespace ab {

namespace {

constexpr const char* kNone = "none";

// The three items describe one login and are read together by the automatic sign-in, so they are
// saved together. Pending flags must be down by now, or the last two calls read the old values
// back into the fields.
void SaveCredentials() {
    SaveInformation::SaveSpecificInformation(Information::loginType);
    SaveInformation::SaveSpecificInformation(Information::authToken);
    SaveInformation::SaveSpecificInformation(Information::secretKey);
}

// The saved type None is what keeps OpenLoginPanel from signing in again at the next start; the
// texts become "none" rather than empty. The provider's token has no field in
// GameInstanceInformation and is deleted from the secure store directly.
void ClearStoredCredentials() {
    LoadInformation::DropPendingCredentials();
    GameInstanceInformation::loginType = LoginService::None;
    GameInstanceInformation::authToken = kNone;
    GameInstanceInformation::secretKey = kNone;
    SaveCredentials();
    platform::SecureStore::App().Delete(LoginManager::kProviderTokenKey);
}

// Only these sign-in methods send and keep a proof token; StartLogin discards the proof of any
// other.
bool IsProvider(LoginService s) {
    return s == LoginService::Facebook || s == LoginService::Google || s == LoginService::Twitter;
}

}  // namespace

void LoginManager::Awake() {
    // The manager that woke last takes over, unlike the holder in GameInstanceInformation, where
    // the first one stays.
    if (instance.get() != this) instance = this;
    // A version set beforehand is kept, and the platform's own is only the fallback.
    if (appVersion.empty()) appVersion = platform::AppVersion();
}

void LoginManager::SetView(View view) {
    ViewCheck("LoginManager")
        .Require("loginPanel", view.loginPanel)
        .Require("emailPanel", view.emailPanel)
        .Require("phonePanel", view.phonePanel)
        .Require("mainCamera", view.mainCamera)
        .Require("loading", view.loading);
    view_ = std::move(view);
}

void LoginManager::SetHooks(Hooks hooks) {
    ViewCheck("LoginManager")
        .Require("resetEmailForms", hooks.resetEmailForms)
        .Require("resetPhoneForms", hooks.resetPhoneForms)
        .Require("openUpdatePanel", hooks.openUpdatePanel)
        .Require("openRatePanel", hooks.openRatePanel)
        .Require("resumeAdaptiveFramerate", hooks.resumeAdaptiveFramerate);
    hooks_ = std::move(hooks);
}

// A missing hook costs only a log line, so the login carries on without that panel or form. `what`
// completes the logged sentence.
void LoginManager::RunHook(const std::function<void()>& hook, const char* what) {
    if (hook)
        hook();
    else
        log::Line(std::string("Login: nothing to ") + what + " in this scene");
}

void LoginManager::Start() {
    // Has to be set before OpenLoginPanel, because an automatic sign-in started there sends it as
    // parameter "h".
    clientType_ = 1;
    RunHook(hooks_.resumeAdaptiveFramerate, "resume the adaptive frame rate with");
    OpenLoginPanel();
}

// Panels are compared by address, so exactly the one passed in becomes active; an unset panel or
// camera is skipped.
void LoginManager::ShowOnly(engine::GameObject* panel, const ui::Color& background) {
    for (auto* p : {view_.loginPanel.get(), view_.emailPanel.get(), view_.phonePanel.get()})
        if (p) p->SetActive(p == panel);
    if (auto* cam = view_.mainCamera.get()) cam->SetColor(background);
}

void LoginManager::OpenLoginPanel() {
    ShowOnly(view_.loginPanel.get(), view_.loginPanelColor);
    if (GameInstanceInformation::loginType == LoginService::None) return;
    // A keyring still opening does not hold the first frame: Update signs in once it answers.
    if (LoadInformation::SettleCredentials(/*wait=*/false))
        AutoLogin();
    else
        autoLoginWaiting_ = true;
}

// Asks again each frame without blocking. AutoLogin lowers the flag, so the stored sign-in starts
// once, and a sign-in begun by the parent in the meantime lowers it too.
void LoginManager::Update() {
    if (autoLoginWaiting_ && LoadInformation::SettleCredentials(/*wait=*/false)) AutoLogin();
}

void LoginManager::AutoLogin() {
    autoLoginWaiting_ = false;
    Login(GameInstanceInformation::loginType, GameInstanceInformation::authToken,
          GameInstanceInformation::secretKey);
}

void LoginManager::OpenEmailPanel() {
    ShowOnly(view_.emailPanel.get(), view_.emailPanelColor);
    RunHook(hooks_.resetEmailForms, "reset the e-mail forms of");
}

void LoginManager::OpenPhonePanel() {
    ShowOnly(view_.phonePanel.get(), view_.phonePanelColor);
    RunHook(hooks_.resetPhoneForms, "reset the phone forms of");
}

void LoginManager::Login(LoginService authType, const std::string& authToken) {
    StartLogin({}, authType, authToken, "", "", "", "", "");
}

void LoginManager::Login(LoginService authType, const std::string& authToken,
                         const ProviderProof& proof) {
    StartLogin({}, authType, authToken, "", "", "", "", proof.token);
}

void LoginManager::Login(LoginService authType, const std::string& authToken,
                         const std::string& password) {
    // The automatic sign-in of a provider account proves itself with the kept token.
    std::string proof;
    if (IsProvider(authType)) {
        // Without a kept token the proof is empty, and StartLogin then leaves out parameter "t".
        proof = platform::SecureStore::App().Get(kProviderTokenKey).value_or("");
    }
    // The password flag makes "c" part of the request even when the text is empty, as it is for a
    // provider account.
    StartLogin({.password = true}, authType, authToken, password, "", "", "", std::move(proof));
}

void LoginManager::Login(LoginService authType, const std::string& authToken,
                         const std::string& authEmail, const std::string& name,
                         const std::string& surname) {
    StartLogin({.profile = true}, authType, authToken, "", authEmail, name, surname, "");
}

void LoginManager::Login(LoginService authType, const std::string& authToken,
                         const std::string& authEmail, const std::string& name,
                         const std::string& surname, const ProviderProof& proof) {
    StartLogin({.profile = true}, authType, authToken, "", authEmail, name, surname, proof.token);
}

void LoginManager::Login(LoginService authType, const std::string& authToken,
                         const std::string& authEmail, const std::string& name,
                         const std::string& surname, const std::string& password) {
    StartLogin({.password = true, .profile = true}, authType, authToken, password, authEmail, name,
               surname, "");
}

// The form flags decide which optional parameters are sent: "c" for a password, "j" to "l" for a
// profile. The login fields hold this attempt until Accept stores them, so GameInstanceInformation
// does not change while the answer is open.
void LoginManager::StartLogin(Form form, LoginService authType, const std::string& authToken,
                              const std::string& password, const std::string& authEmail,
                              const std::string& name, const std::string& surname,
                              std::string proof) {
    // Dropped, not queued. The fields below belong to the running request; overwriting them would
    // make Accept store the credentials of a different login.
    if (waitForResponse_) return;
    autoLoginWaiting_ = false;  // a sign-in the parent started comes before the stored one
    loginType_ = authType;
    loginToken_ = authToken;
    // A form without a password remembers an empty text, so Accept replaces an earlier account's
    // password instead of leaving it beside the new identifier.
    loginPass_ = form.password ? password : std::string();
    loginProof_ = IsProvider(authType) ? std::move(proof) : std::string();

    std::string version = appVersion;
    // The version travels without its dots: "1.4.2" is sent as "142".
    std::erase(version, '.');
    protocol::ParamBuilder b;
    b.Add("a", GameInstanceInformation::Number(authType)).Add("b", authToken);
    if (form.password) b.Add("c", password);
    b.Add("e", platform::UniqueDeviceId())
        .Add("f", platform::DeviceModel())
        .Add("g", platform::OperatingSystem())
        .Add("h", clientType_)
        .Add("i", version);
    if (form.profile) b.Add("j", authEmail).Add("k", name).Add("l", surname);
    b.Add("n", GetOldDeviceID());
    if (!loginProof_.empty()) b.Add("t", loginProof_);
    StartTask(LoginWithService(b.Str()));
}

// Returns the device id used before the current one and, as a side effect, stores the current one.
// With "A" stored and "B" current, this call gives "A" and saves "B", and the next gives "B". On a
// first run nothing is stored, so the current id is saved and returned.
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

// Removes the dots and reads the rest as one number, so "1.4.2" gives 142. On failure it returns
// none and, if `error` is not null, puts the reason there.
std::optional<int32_t> LoginManager::VersionNumber(const std::string& versionText,
                                                   std::string* error) {
    std::string digits = versionText;
    std::erase(digits, '.');
    int32_t value = 0;
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // from_chars stops at the first character that is no digit and still reports success: "1.4b"
    // becomes "14b" and stops at the b. Comparing ptr with the end rejects such a text.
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

void LoginManager::Recover(const std::string& why, std::string_view message) {
    // A broken answer is no refusal: the stored credentials stay, the parent may try again.
    log::Line("Login answer unusable: " + why);
    ShowMessage(message);
    // Without this the parent's next attempt would first sit through the delay built up by the
    // failed one.
    retryDelay_ = 0;
}

// The parameters are taken by value because the task outlives StartLogin, whose builder is gone by
// the time a retry needs the text.
engine::Task LoginManager::LoginWithService(std::string parameters) {
    // The busy state lasts until the login ends; an accepted one loads the main menu with the
    // indicator still shown.
    BusyScope busy(waitForResponse_, view_.loading);
    int32_t unreachable = 0;
    for (;;) {
        co_await engine::WaitSeconds(retryDelay_);

        auto& constants = NetworkConstants::GetInstance();
        ServiceTransfer transfer(
            NetworkProxy::BuildUrl(constants.hostUrl, constants.apiKey_LOGIN, parameters), {});
        ServiceReply reply = co_await transfer.Reply();
        const platform::HttpResponse& response = reply.response;
        const std::string* status = reply.status();
        // Both a missing status and a status containing 420 lead to another try; any other status
        // goes on to the answer's text.
        if (!status || status->find("420") != std::string::npos) {
            // Offline, endless retries would hold the parent on a busy screen with no way out.
            if (!response.ok() && ++unreachable >= maxUnreachableSends) {
                Recover("no connection to the service (" + response.error + ")",
                        kNoConnectionMessage);
                co_return;
            }
            // An answer that arrives, even a busy one, restarts the count, so only failures in a
            // row reach the limit. With a limit of 3, two failures followed by a busy answer leave
            // three more sends. A service that keeps answering busy is retried without this limit.
            if (response.ok()) unreachable = 0;
            // The wait grows by a fixed step: from 0 with a step of 2, the sends are preceded by
            // waits of 0, 2, 4 and 6 seconds.
            retryDelay_ += retryIncrement;
            log::Line(status
                          ? "Login: service busy, retrying in " + std::to_string(retryDelay_) + " s"
                          : "Login: no answer status (" + response.error + "), retrying in " +
                                std::to_string(retryDelay_) + " s");
            continue;
        }
        if (!reply.decoded.ok() || !reply.decoded.text) {
            Recover("cannot descramble: " + reply.decoded.error, kServiceUnavailableMessage);
            co_return;
        }
        jsonResponse_ = std::move(*reply.decoded.text);
        // The same text is read twice: first only for its error, since a refusal need not be a
        // full client record, then as the record itself.
        auto checker = protocol::FromJson<protocol::ErrorChecker>(jsonResponse_);
        retryDelay_ = 0;
        if (!checker) {
            Recover("not a JSON object", kServiceUnavailableMessage);
            co_return;
        }
        // Unlike a broken answer, an error named by the service is a refusal: the stored
        // credentials go, so the next start does not repeat the sign-in by itself.
        if (!checker->err.isNone()) {
            ShowMessage(checker->err.str());
            ClearStoredCredentials();
            co_return;
        }
        auto info = protocol::FromJson<ClientInfo>(jsonResponse_);
        if (!info) {
            Recover("not a client record", kServiceUnavailableMessage);
            co_return;
        }
        // Accept takes the record from this field, so it has to be filled first.
        cInfo_ = std::move(*info);
        Accept();
        // The indicator stays shown while the main menu loads.
        busy.End(/*hideIndicator=*/false);
        co_return;
    }
}

// Turns the remembered attempt and the record in cInfo_ into the app's signed-in state. The
// service addresses and key come from the answer and replace the earlier ones.
void LoginManager::Accept() {
    auto& constants = NetworkConstants::GetInstance();
    const ClientInfo& cInfo = cInfo_;
    constants.apiUri = cInfo.apiUri.str();
    constants.staticUri = cInfo.staticUri.str();
    constants.velKey = cInfo.velKey.str();
    GameInstanceInformation::currentUser = cInfo;
    GameInstanceInformation::loginType = loginType_;
    // The parent may have signed in while the secure store was still opening. The flags must fall
    // before SaveCredentials, which would otherwise load the old credentials over the new ones.
    LoadInformation::DropPendingCredentials();
    GameInstanceInformation::authToken = loginToken_;
    GameInstanceInformation::secretKey = loginPass_;
    SaveCredentials();
    // A login without proof also removes the token of an earlier provider account, so it is not
    // sent along with a later sign-in.
    if (loginProof_.empty()) {
        platform::SecureStore::App().Delete(kProviderTokenKey);
    } else if (!platform::SecureStore::App().Set(kProviderTokenKey, loginProof_)) {
        log::Line("Could not keep the provider's token; the next start asks for a sign-in");
    }
    if (!pushStarted) {
        // Raised even when there is no hook, so neither the start nor the log line is repeated
        // while the flag stays set.
        pushStarted = true;
        if (initializePush)
            initializePush();
        else
            log::Line("Push notifications are not available in this build");
    }

    // Version check: the update panel at the first announcement of a newer version, else the
    // rating panel when the service asks for it.
    if (GameInstanceInformation::lastVersionInfo != cInfo.curVer) {
        // Stored before the comparison, so each announced number is handled once, even if the
        // installed version cannot be read. With 141 stored and "1.4.1" installed, an announced
        // 142 opens the update panel (141 < 142); the next login finds 142 stored and goes on to
        // the rating check.
        GameInstanceInformation::lastVersionInfo = cInfo.curVer;
        SaveInformation::SaveSpecificInformation(Information::lastVersionInfo);
        std::string error;
        if (auto installed = VersionNumber(appVersion, &error)) {
            if (*installed < cInfo.curVer)
                RunHook(hooks_.openUpdatePanel, "open the update panel of");
        } else {
            log::Line("HANDLED EXCEPTION: " + error);
        }
    } else if (cInfo.aR) {
        RunHook(hooks_.openRatePanel, "open the rating panel of");
    }

    if (cInfo.fbe && !cInfo.fbe->empty()) {
        log::Line("Logging Firebase events!");
        for (const auto& ev : *cInfo.fbe) {
            log::Line("Logging event: " + ev.m.str() + " - " + ev.s.str() + " - " +
                      std::to_string(ev.v));
            // LogEvent returns a text only on failure. That is logged and the loop goes on, so one
            // lost event stops neither the others nor the login.
            if (auto err = platform::Analytics::LogEvent(ev.m.str(), ev.s.str(), ev.v))
                log::Line("Analytics event not recorded: " + *err);
        }
    }

    // Comes last, when the addresses, currentUser and the saved credentials are in place for the
    // next scene to read.
    engine().LoadScene("MainMenu");
}

void LoginManager::LogOut() {
    LogOutSequence();
}

void LoginManager::LogOutSequence() {
    // Must come before Login is loaded: its OpenLoginPanel would otherwise find the old sign-in
    // method and sign straight in again. It also takes effect when no engine is current and no
    // scene can be loaded.
    ClearStoredCredentials();
    // Owned by the engine, not by a scene object: the scene is unloaded right away and the
    // request must still go out.
    SendAndForget(std::make_shared<NetworkProxy>(), NetworkConstants::GetInstance().apiKey_LOGOUT,
                  "");
    if (auto* e = engine::Engine::Current()) e->LoadScene("Login");
}

}  // namespace ab
