#pragma once
// The first-use guide's step panels, over every page and panel of the MainMenu shell, with the
// GuidanceScript that shows them. Objects on the scene root:
//   Guidance/{Step0, Step1, Step2}, each Card/{Icon, Progress, Title, Text, <buttons>}
//     Step0: Next ("Nasıl bağlarım?"), Later
//     Step1: Next ("Oyun Yüklü"), Store, Back
//     Step2: Qr, SameDevice, Back
#include <functional>
#include <vector>

#include "engine/core/game_object.hpp"
#include "shell/main_menu_shell.hpp"

namespace ab {

class GuidanceScript;

// What the guide's shortcuts reach in the kids screens.
struct GuidanceLinks {
    engine::GameObject* qrPanel = nullptr;    // the add-kid panel's QR scanner
    std::function<void()> addFromSameDevice;  // its same-device connection
};

struct GuidancePanels {
    GuidanceScript* script = nullptr;
    engine::GameObject* root = nullptr;
    std::vector<engine::GameObject*> steps;
};

GuidancePanels BuildGuidance(const MainMenuShell& shell, GuidanceLinks links);

}  // namespace ab
