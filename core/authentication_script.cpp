/*
 * Copies the signed-in user's addresses and key into the shared NetworkConstants and then calls
 * k_Manager, in that order, so the fetch finds them in place. Without a user the constants stay as
 * they were, and k_Manager is still called if set.
 */
#include "core/authentication_script.hpp"

#include "common/log.hpp"
#include "core/login_manager.hpp"
#include "core/network_constants.hpp"
#include "engine/core/engine.hpp"

namespace ab {

void AuthenticationScript::Start() {
    engine().screen().SetFullScreen(false);
    if (GameInstanceInformation::currentUser) {
        cInfo = *GameInstanceInformation::currentUser;
        auto& constants = NetworkConstants::GetInstance();
        constants.apiUri = cInfo.apiUri.str();
        constants.staticUri = cInfo.staticUri.str();
        constants.velKey = cInfo.velKey.str();
    } else {
        log::Line("Main menu started without a signed-in parent");
    }
    log::Line("Calling kid info!");
    if (k_Manager) k_Manager();
}

void AuthenticationScript::BackToLoginMenu() {
    LoginManager::LogOutSequence();
}

void AuthenticationScript::ExitApp() {
    engine().Quit();
}

}  // namespace ab
