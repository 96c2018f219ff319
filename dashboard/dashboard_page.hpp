#pragma once
// The dashboard's screens built in code: the dashboard page (kid card, skill tiles, favourites
// buttons), the kid selector and the tip panel, the favourites page, and the skill category
// detail with its game list and history graph.
#include <array>
#include <functional>
#include <memory>

#include "dashboard/dashboard_manager.hpp"
#include "engine/core/engine.hpp"

namespace ab {

class DashboardCategoryBehavior;
class GraphCreator;
class MainMenuManager;
class Navigation;

struct DashboardHosts {
    engine::GameObject* page = nullptr;            // the dashboard tab page's content
    engine::GameObject* controllers = nullptr;     // stays active (the scene's root)
    engine::GameObject* overlay = nullptr;         // modal panels above everything
    engine::GameObject* favoritesPanel = nullptr;  // body of the favourites task panel
    engine::GameObject* detailPanel = nullptr;     // body of the skill detail task panel
    ui::Text* detailTitle = nullptr;               // title of the skill detail task panel
    Navigation* navigation = nullptr;
    MainMenuManager* menu = nullptr;
    std::function<DashboardManager::KidList()> connectedKids;
};

struct DashboardPage {
    DashboardManager* manager = nullptr;
    DashboardCategoryBehavior* category = nullptr;
    GraphCreator* graph = nullptr;
    ui::Button* selectKidButton = nullptr;
    std::array<ui::Button*, DashboardManager::kFavoritesCategories> favoritesButtons{};
    ui::Button* gameListButton = nullptr;
    ui::Button* graphButton = nullptr;
};

// Builds every dashboard screen into the hosts and wires the controllers. A missing host is a
// logged error and gives an empty result.
DashboardPage BuildDashboardPage(const DashboardHosts& hosts);
// Builds the dashboard into the loaded MainMenu scene and hooks the page refresh.
DashboardPage BuildDashboardInMainMenu(engine::Engine& e);

}  // namespace ab
