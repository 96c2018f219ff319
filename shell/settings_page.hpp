#pragma once
// The settings page: a column of rows in the page's scroll content (battery saver, log-out,
// quit) and the version line at its end. A screen that adds a settings entry makes its row with
// MakeSettingsRow into `rows` and places it before `version` (SetSiblingIndex).
#include <string>

#include "engine/ui/selectables.hpp"
#include "shell/main_menu_shell.hpp"

namespace ab {

class BatterySaver;

struct SettingsPage {
    engine::GameObject* rows = nullptr;  // the column (the page's scroll content)
    ui::Button* batterySaver = nullptr;
    ui::Button* logOut = nullptr;
    ui::Button* exitApp = nullptr;
    ui::Text* version = nullptr;
};

// A settings row: a wide button with an icon at its left edge and a left-aligned label.
ui::Button* MakeSettingsRow(engine::GameObject* rows, const std::string& name,
                            const std::string& label, const char* icon);

SettingsPage BuildSettingsPage(const MainMenuShell& shell);

}  // namespace ab
