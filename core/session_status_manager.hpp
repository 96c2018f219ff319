#pragma once
// Keeps the session alive for the whole process: a heartbeat every pingTimer seconds while
// credentials are stored, one at once after a return from the background, and a logout
// request when the app quits (the credentials stay, so the next start signs in by itself).
#include <memory>

#include "core/network_proxy.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"

namespace ab {

class SessionStatusManager : public engine::Component {
  public:
    static inline engine::Ref<SessionStatusManager> instance;

    // ---- tuning
    float pingTimer = 180;

    // ---- run-time state, read only
    bool sendPing() const { return sendPing_; }
    // App time of the last heartbeat, or of switching them on.
    double pingCountdown() const { return pingCountdown_; }
    // One request object for all heartbeats and the quit-time logout.
    const NetworkProxy& nProxy() const { return *nProxy_; }

    // Run on every change of the active scene: heartbeats on while credentials are stored.
    void CheckIfShouldPing();
    // Loads Login and nothing else; the stored credentials stay.
    void LogOutAndRestart();

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

  private:
    double Now() const;
    engine::Subscription sceneChanged_;
    bool sendPing_ = false;
    double pingCountdown_ = 0;
    std::shared_ptr<NetworkProxy> nProxy_ = std::make_shared<NetworkProxy>();
};

}  // namespace ab
