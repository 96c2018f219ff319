/*
 * Applies, reloads and resets the static app state around the Login scene. Waking claims the
 * holder, reads the stored items into the static fields, switches the log and then sets the frame
 * rate. ReloadApp leads back to that waking with the stored items untouched, whereas ResetAllInfo
 * empties both the stores and the matching fields and changes no scene. Frame-rate and scene calls
 * are skipped when no engine is current.
 */
#include "core/game_instance_information.hpp"

#include "common/log.hpp"
#include "core/load_information.hpp"
#include "engine/core/dev_build.hpp"
#include "engine/core/engine.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"

namespace ab {

std::string GameInstanceInformation::FramerateName(FramerateTarget target) {
    switch (target) {
        case FramerateTarget::High:
            return "High";
        case FramerateTarget::Medium:
            return "Medium";
        case FramerateTarget::Low:
            return "Low";
        case FramerateTarget::Lowest:
            return "Lowest";
    }
    // Reached by a number cast to the enum that has no name: 24 gives "24".
    return std::to_string(static_cast<int32_t>(target));
}

void GameInstanceInformation::SetFramerate(FramerateTarget target) {
    const int32_t fps = static_cast<int32_t>(target);
    log::Line("Setting framerate to: " + FramerateName(target) + " (" + std::to_string(fps) + ")");
    currentFramerate = target;
    // The target is stored before this check, so GetFramerate reports it even when no engine is
    // running.
    if (auto* e = engine::Engine::Current()) {
        e->SetVSync(false);
        e->SetTargetFrameRate(fps);
    }
}

void GameInstanceInformation::ReloadApp() {
    // Only ever called after a login; without one there is nothing to empty.
    if (currentUser) currentUser->ResetInformation();
    if (auto* e = engine::Engine::Current()) e->LoadScene("Login");
}

void GameInstanceInformation::ResetAllInfo() {
    platform::Prefs::App().DeleteAll();
    auto& secure = platform::SecureStore::App();
    secure.Delete("authToken");
    secure.Delete("secretKey");
    // With a pending flag still up, the next save of a credential would read the stores instead of
    // writing the field.
    LoadInformation::DropPendingCredentials();
    loginType = LoginService::None;
    oneSignalUserID.clear();
    uniqueDeviceID.clear();
    authToken.clear();
    secretKey.clear();
}

// The pending flags live outside this class, so they are dropped through LoadInformation; the
// stores themselves are left alone.
void GameInstanceInformation::ResetStateForTests() {
    LoadInformation::DropPendingCredentials();
    currentFramerate = FramerateTarget::High;
    instance.reset();
    authToken.clear();
    secretKey.clear();
    oneSignalUserID.clear();
    uniqueDeviceID.clear();
    lastVersionInfo = 0;
    isNotFirstLogin = false;
    displayedDashTip = false;
    displayedDashTutorial = false;
    favorites.clear();
    currentUser.reset();
    connectedKids.reset();
    loginType = LoginService::None;
    menuList.clear();
}

void GameInstanceInformation::Awake() {
    if (!instance) {
        instance = this;
    } else if (instance.get() != this) {
        // A second holder (Login loaded again): the first one stays; the steps below still
        // run, so the reload re-reads the stores and resets the frame rate.
        engine::Destroy(&gameObject());
    }
    LoadInformation::LoadAllInformation();
    log::SetEnabled(engine::IsDevelopmentBuild());
    // The frame-rate target is not among the stored items, so a lower one chosen earlier ends
    // here.
    SetFramerate(FramerateTarget::High);
}

}  // namespace ab
