#include "ui/adaptive_framerate_manager.hpp"

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "engine/core/engine.hpp"
#include "platform/prefs.hpp"

namespace ab {

namespace {
constexpr const char* kDisabled = "Adaptive framerate adjustment is disabled!";
}

double AdaptiveFramerateManager::Now() const {
    // Idleness is real time: a frozen time scale must not keep the screen at full rate.
    return engine().time().unscaledTime();
}

void AdaptiveFramerateManager::Awake() {
    if (!instance) instance = this;
}

void AdaptiveFramerateManager::Start() {
    timer_ = Now();
    SetBatterySaver(platform::Prefs::App().GetInt(kBatterySaverKey) == 1);
}

FramerateTarget AdaptiveFramerateManager::TopRate() const {
    return batterySaver_ ? FramerateTarget::Medium : FramerateTarget::High;
}

void AdaptiveFramerateManager::SetBatterySaver(bool on) {
    batterySaver_ = on;
    if (!enableAdaptiveFramerate || !autoAdjust_) return;
    // The new ceiling holds from now; the idle steps go on from the last input.
    const FramerateTarget now = GameInstanceInformation::GetFramerate();
    if (on && static_cast<int>(now) > static_cast<int>(FramerateTarget::Medium))
        GameInstanceInformation::SetFramerate(FramerateTarget::Medium);
    else if (!on && now == FramerateTarget::Medium)
        GameInstanceInformation::SetFramerate(FramerateTarget::High);
}

void AdaptiveFramerateManager::OverrideAdaptive(int targetFramerate) {
    if (!enableAdaptiveFramerate) {
        log::Line(kDisabled);
        return;
    }
    autoAdjust_ = false;
    GameInstanceInformation::SetFramerate(static_cast<FramerateTarget>(targetFramerate));
}

void AdaptiveFramerateManager::ResumeAdaptive() {
    if (!enableAdaptiveFramerate) {
        log::Line(kDisabled);
        return;
    }
    autoAdjust_ = true;
    GameInstanceInformation::SetFramerate(TopRate());
    timer_ = Now();
}

void AdaptiveFramerateManager::Update() {
    if (!enableAdaptiveFramerate || !autoAdjust_) return;
    const double now = Now();
    // Held or pressed keys, buttons and touches; typed text and the scroll wheel are the
    // desktop's forms of the same thing.
    if (engine().input().AnyInput()) {
        if (GameInstanceInformation::GetFramerate() != TopRate())
            GameInstanceInformation::SetFramerate(TopRate());
        timer_ = now;
        return;
    }
    if (timer_ == 0) {
        timer_ = now;
        return;
    }
    const double idle = now - timer_;
    FramerateTarget target;
    if (batterySaver_) {
        if (idle < saverTimeToLowest) return;
        target = FramerateTarget::Lowest;
    } else if (idle >= timeToLowest)
        target = FramerateTarget::Lowest;
    else if (idle >= timeToLow)
        target = FramerateTarget::Low;
    else if (idle >= timeToMedium)
        target = FramerateTarget::Medium;
    else
        return;
    if (target != GameInstanceInformation::GetFramerate())
        GameInstanceInformation::SetFramerate(target);
}

}  // namespace ab
