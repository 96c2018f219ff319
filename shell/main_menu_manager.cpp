/*
 * Switches between the main menu's full panels, keeping at most one of them visible. The Open
 * methods hand Show the address of the view_ member to display, and Show goes through the list
 * from Panels to turn that one on and the others off. SetView has to come before the first Start,
 * which opens the main panel.
 */
#include "shell/main_menu_manager.hpp"

#include "common/log.hpp"
#include "core/view_check.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"

namespace ab {

void MainMenuManager::Awake() {
    // GuidanceScript reaches the manager through this pointer; a manager that wakes later replaces
    // the earlier one.
    instance = this;
}

void MainMenuManager::Start() {
    OpenMainPanel();
}

void MainMenuManager::SetView(View view) {
    ViewCheck("MainMenuManager")
        .Require("mainPanel", view.mainPanel)
        .Require("addKidPanel", view.addKidPanel)
        .Require("addDevicePanel", view.addDevicePanel)
        .Require("hourSettingsPanel", view.hourSettingsPanel)
        .Require("feedBackPanel", view.feedBackPanel)
        .Require("kidInfoPanel", view.kidInfoPanel)
        .Require("activityDetailPanel", view.activityDetailPanel)
        .Require("dashFavoritesPanel", view.dashFavoritesPanel)
        .Require("dashDetailPanel", view.dashDetailPanel);
    view_ = std::move(view);
}

// Returns addresses of members of view_, not copies, because Show compares by address. A panel
// left out of this list is neither shown nor hidden.
std::array<const engine::Ref<engine::GameObject>*, 9> MainMenuManager::Panels() const {
    const View& v = view_;
    return {&v.mainPanel,           &v.addKidPanel,        &v.addDevicePanel,
            &v.hourSettingsPanel,   &v.feedBackPanel,      &v.kidInfoPanel,
            &v.activityDetailPanel, &v.dashFavoritesPanel, &v.dashDetailPanel};
}

// The argument must point into view_; a Ref elsewhere to the same object would match nothing and
// hide them all.
void MainMenuManager::Show(const engine::Ref<engine::GameObject>* shown) {
    for (const auto* p : Panels())
        if (engine::GameObject* go = p->get()) go->SetActive(p == shown);
}

void MainMenuManager::OpenMainPanel() {
    Show(&view_.mainPanel);
    auto& screen = engine().screen();
    // Leaving a landscape panel for the main one turns the screen upright again.
    if (screen.orientation() == engine::ScreenOrientation::LandscapeLeft)
        screen.SetOrientation(engine::ScreenOrientation::Portrait);
}

void MainMenuManager::OpenAddKidPanel() {
    Show(&view_.addKidPanel);
}
void MainMenuManager::OpenAddDevicePanel() {
    Show(&view_.addDevicePanel);
}
void MainMenuManager::OpenHourSettingsPanel() {
    Show(&view_.hourSettingsPanel);
}
void MainMenuManager::OpenFeedbackPanel() {
    Show(&view_.feedBackPanel);
}
void MainMenuManager::OpenKidInfoPanel() {
    Show(&view_.kidInfoPanel);
}
void MainMenuManager::OpenActivityDetailPanel() {
    Show(&view_.activityDetailPanel);
}
void MainMenuManager::OpenDashFavoritesPanel() {
    Show(&view_.dashFavoritesPanel);
}

void MainMenuManager::OpenDashDetailsPanel() {
    log::Line(" Open Dash Detail Panel ");
    Show(&view_.dashDetailPanel);
}

void MainMenuManager::OpenMergerPanel() {
    // Null matches no panel, so the whole set is hidden.
    Show(nullptr);
}

}  // namespace ab
