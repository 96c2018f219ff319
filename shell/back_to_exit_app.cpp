/*
 * Shows a confirmation panel on a back-key press when the menu list is empty. The first component
 * to start claims the static instance; a later one destroys its own game object, and Update acts
 * only for the claimed one.
 */
#include "shell/back_to_exit_app.hpp"

#include "core/game_instance_information.hpp"
#include "core/view_check.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "shell/back_button_behavior.hpp"

namespace ab {

void BackToExitApp::SetView(View view) {
    ViewCheck("BackToExitApp").Require("confirmationPanel", view.confirmationPanel);
    view_ = std::move(view);
}

void BackToExitApp::Start() {
    if (BackToExitApp* other = instance.get(); other && other != this) {
        engine::Destroy(&gameObject());
        return;
    }
    instance = this;
}

void BackToExitApp::Update() {
    // A duplicate that still gets an update must not open its panel.
    if (instance.get() != this) return;
    if (!engine().input().GetKeyDown(engine::kBackKey)) return;
    // A press that just closed the last open panel is used up.
    if (BackButtonBehavior::PressHandledThisFrame(engine())) return;
    if (!GameInstanceInformation::menuList.empty()) return;
    engine::GameObject* panel = view_.confirmationPanel.get();
    // A further press while the question is showing leaves it open.
    if (panel && !panel->activeSelf()) panel->SetActive(true);
}

void BackToExitApp::ExitApp() {
    engine().Quit();
}

void BackToExitApp::Cancel() {
    if (engine::GameObject* panel = view_.confirmationPanel.get()) panel->SetActive(false);
}

}  // namespace ab
