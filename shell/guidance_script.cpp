/*
 * Walks a parent through the guide's step panels and keeps the path taken in stepStack_. Start
 * checks whether the guide is due; from then on the card buttons drive it through GoToStep,
 * GoBackOneStep and the shortcut methods. currentPanel_ is the panel to hide at the next change,
 * and StopGuidance clears it and resets the stack.
 */
#include "shell/guidance_script.hpp"

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/save_information.hpp"
#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "platform/links.hpp"
#include "shell/main_menu_manager.hpp"

namespace ab {

void GuidanceScript::SetView(View view) {
    ViewCheck("GuidanceScript")
        .Require("stepPanels", view.stepPanels)
        .Require("qrPanel", view.qrPanel);
    view_ = std::move(view);
}

void GuidanceScript::SetHooks(Hooks hooks) {
    ViewCheck("GuidanceScript").Require("addFromSameDevice", hooks.addFromSameDevice);
    hooks_ = std::move(hooks);
}

void GuidanceScript::Start() {
    CheckIfGuidanceIsNecessary();
}

void GuidanceScript::CheckIfGuidanceIsNecessary() {
    // Only for a signed-in parent without a kid.
    const auto& user = GameInstanceInformation::currentUser;
    // With no user signed in the flag stays false, so a later call can still show the guide.
    if (GameInstanceInformation::isNotFirstLogin || !user || user->hasKid) return;
    // Persisted at once, so the guide shows once per installation.
    GameInstanceInformation::isNotFirstLogin = true;
    SaveInformation::SaveSpecificInformation(GameInstanceInformation::Information::isNotFirstLogin);
    log::Line("Checking for guidance necessity!");
    ResetStack();
    GoToStep(0);
}

void GuidanceScript::ResetStack() {
    stepStack_.clear();
    stepStack_.push_back(0);
}

void GuidanceScript::ShowCurrent(engine::GameObject* panel) {
    // Hiding comes first, so showing the panel that is already current leaves it visible.
    if (engine::GameObject* old = currentPanel_.get()) old->SetActive(false);
    currentPanel_ = panel;
    if (panel) panel->SetActive(true);
}

// A number outside stepPanels changes nothing. From {0, 0}, GoToStep(1) shows panel 1 and leaves
// {0, 0, 1}.
void GuidanceScript::GoToStep(int stepID) {
    if (stepID < 0 || stepID >= static_cast<int>(view_.stepPanels.size())) return;
    ShowCurrent(view_.stepPanels[static_cast<size_t>(stepID)].get());
    stepStack_.push_back(stepID);
}

void GuidanceScript::GoBackOneStep() {
    if (engine::GameObject* old = currentPanel_.get()) old->SetActive(false);
    // Two entries mean the first step is showing, so going back closes the guide. From {0, 0, 1}
    // the code goes on instead, pops the 1 and shows step 0 again.
    if (stepStack_.size() <= 2) {
        ResetStack();
        return;
    }
    if (stepStack_.back() == 0) return;
    stepStack_.pop_back();
    int top = stepStack_.back();
    engine::GameObject* panel = top >= 0 && top < static_cast<int>(view_.stepPanels.size())
                                    ? view_.stepPanels[static_cast<size_t>(top)].get()
                                    : nullptr;
    currentPanel_ = panel;
    if (panel) panel->SetActive(true);
}

void GuidanceScript::StopGuidance() {
    if (engine::GameObject* old = currentPanel_.get()) old->SetActive(false);
    currentPanel_ = nullptr;
    ResetStack();
}

void GuidanceScript::OpenAddFromSameDevicePanel() {
    if (hooks_.addFromSameDevice) hooks_.addFromSameDevice();
    StopGuidance();
}

void GuidanceScript::OpenAddKidWithQRPanel() {
    // The QR panel lies inside the add-kid panel, so that one has to be open for it to show.
    if (MainMenuManager* m = MainMenuManager::instance.get()) m->OpenAddKidPanel();
    if (engine::GameObject* qr = view_.qrPanel.get()) qr->SetActive(true);
    StopGuidance();
}

void GuidanceScript::OpenStorePage() {
    // The guide is not stopped here, so the same step is still up when the parent returns.
    platform::OpenUrl(kGameStorePage);
}

}  // namespace ab
