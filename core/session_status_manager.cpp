#include "core/session_status_manager.hpp"

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "engine/core/engine.hpp"

namespace ab {

void SessionStatusManager::Awake() {
    if (!instance) instance = this;
}

double SessionStatusManager::Now() const {
    // Unscaled: the session must stay alive whatever the game's time scale.
    return engine().time().unscaledTime();
}

void SessionStatusManager::Start() {
    sceneChanged_ = engine().OnActiveSceneChanged(
        [this](const std::string&, const std::string&) { CheckIfShouldPing(); });
}

void SessionStatusManager::CheckIfShouldPing() {
    if (GameInstanceInformation::loginType != LoginService::None) {
        log::Line("Will send ping");
        sendPing_ = true;
        pingCountdown_ = Now();
    } else {
        sendPing_ = false;
    }
}

void SessionStatusManager::Update() {
    if (!sendPing_) return;
    const double now = Now();
    if (now - pingCountdown_ >= pingTimer) {
        SendAndForget(nProxy_, NetworkConstants::GetInstance().apiKey_HEARTBEAT, "", this);
        log::Line("Heartbeat sent");
        pingCountdown_ = now;
    }
}

void SessionStatusManager::OnApplicationPause(bool paused) {
    if (!paused && sendPing_) pingCountdown_ = -2.0 * pingTimer;
}

void SessionStatusManager::OnApplicationQuit() {
    // Sent through the engine: this object's tasks end with the process, and the transport
    // sends nothing without a session key.
    SendAndForget(nProxy_, NetworkConstants::GetInstance().apiKey_LOGOUT, "");
}

void SessionStatusManager::LogOutAndRestart() {
    engine().LoadScene("Login");
}

}  // namespace ab
