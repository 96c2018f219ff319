#include "shell/main_menu_manager.hpp"

#include "common/log.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"

namespace ab {

void MainMenuManager::Awake() {
    instance = this;
}

void MainMenuManager::Start() {
    OpenMainPanel();
}

std::array<const engine::Ref<engine::GameObject>*, 9> MainMenuManager::Panels() const {
    return {&mainPanel,           &addKidPanel,        &addDevicePanel,
            &hourSettingsPanel,   &feedBackPanel,      &kidInfoPanel,
            &activityDetailPanel, &dashFavoritesPanel, &dashDetailPanel};
}

void MainMenuManager::Show(const engine::Ref<engine::GameObject>* shown) {
    for (const auto* p : Panels())
        if (engine::GameObject* go = p->get()) go->SetActive(p == shown);
}

void MainMenuManager::OpenMainPanel() {
    Show(&mainPanel);
    auto& screen = engine().screen();
    if (screen.orientation() == engine::ScreenOrientation::LandscapeLeft)
        screen.SetOrientation(engine::ScreenOrientation::Portrait);
}

void MainMenuManager::OpenAddKidPanel() {
    Show(&addKidPanel);
}
void MainMenuManager::OpenAddDevicePanel() {
    Show(&addDevicePanel);
}
void MainMenuManager::OpenHourSettingsPanel() {
    Show(&hourSettingsPanel);
}
void MainMenuManager::OpenFeedbackPanel() {
    Show(&feedBackPanel);
}
void MainMenuManager::OpenKidInfoPanel() {
    Show(&kidInfoPanel);
}
void MainMenuManager::OpenActivityDetailPanel() {
    Show(&activityDetailPanel);
}
void MainMenuManager::OpenDashFavoritesPanel() {
    Show(&dashFavoritesPanel);
}

void MainMenuManager::OpenDashDetailsPanel() {
    log::Line(" Open Dash Detail Panel ");
    Show(&dashDetailPanel);
}

void MainMenuManager::OpenMergerPanel() {
    Show(nullptr);
}

}  // namespace ab
