#pragma once
// The dashboard's screens built in code: the dashboard page (kid card, skill tiles, favourites
// buttons), the kid selector and the tip panel, the favourites page, and the skill category
// detail with its game list and history graph.
#include <array>
#include <functional>
#include <memory>

#include "dashboard/dashboard_manager.hpp"
#include "shell/main_menu_shell.hpp"

namespace ab {

class DashboardCategoryBehavior;
class GraphCreator;

struct DashboardPage {
    engine::GameObject* view = nullptr;  // the page's column
    DashboardManager* manager = nullptr;
    DashboardCategoryBehavior* category = nullptr;
    GraphCreator* graph = nullptr;
    ui::Button* selectKidButton = nullptr;
    std::array<ui::Button*, DashboardManager::kFavoritesCategories> favoritesButtons{};
    ui::Button* gameListButton = nullptr;
    ui::Button* graphButton = nullptr;
};

// Builds every dashboard screen into the shell: the page into the dashboard tab, the
// favourites and the skill detail into their task panels, the selector and the tip panel over
// everything; the controllers live on the shell's root. A missing host is a scene build error
// and gives an empty result. The scene sets the page refresh and the video hook.
DashboardPage BuildDashboardPage(const MainMenuShell& shell);

}  // namespace ab
