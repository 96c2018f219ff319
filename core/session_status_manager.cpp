#include "core/session_status_manager.hpp"

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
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
        sendPing = true;
        pingCountdown = Now();
    } else {
        sendPing = false;
    }
}

void SessionStatusManager::Send(const std::string& route) {
    auto send = [](std::shared_ptr<NetworkProxy> proxy, std::string r) -> engine::Task {
        co_await proxy->GetResponseFromRequest(std::move(r), "", false);
    };
    StartTask(send(nProxy, route));
}

void SessionStatusManager::Update() {
    if (!sendPing) return;
    const double now = Now();
    if (now - pingCountdown >= pingTimer) {
        Send(NetworkConstants::GetInstance().apiKey_HEARTBEAT);
        log::Line("Heartbeat sent");
        pingCountdown = now;
    }
}

void SessionStatusManager::OnApplicationPause(bool paused) {
    if (!paused && sendPing) pingCountdown = -2.0 * pingTimer;
}

void SessionStatusManager::OnApplicationQuit() {
    // Sent through the engine: this object's tasks end with the process, and the transport
    // sends nothing without a session key.
    auto send = [](std::shared_ptr<NetworkProxy> proxy) -> engine::Task {
        co_await proxy->GetResponseFromRequest(NetworkConstants::GetInstance().apiKey_LOGOUT, "",
                                               false);
    };
    engine().StartTask(send(nProxy));
}

void SessionStatusManager::LogOutAndRestart() {
    engine().LoadScene("Login");
}

}  // namespace ab
