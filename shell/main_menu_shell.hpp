#pragma once
// The MainMenu scene's shell as its builder hands it to the screens: the four tab pages, the
// eight task panels, the scene-wide controllers and the dialog layer, in hand. A screen's page
// or panel builder takes what it needs from here (`KidsPage BuildKidsPage(const MainMenuShell&)`)
// and never looks a host up by its path. The pointers are valid while the scene lives.
#include <array>
#include <cstddef>

namespace ab {

namespace engine {
class GameObject;
}
namespace ui {
class Button;
class ScrollRect;
class Text;
}  // namespace ui
class AuthenticationScript;
class BackToExitApp;
class ErrorDialogManager;
class MainMenuManager;
class Navigation;

// The tab pages, in Navigation's page order.
enum class MainMenuPage : int { Dashboard = 0, Kids = 1, Notifications = 2, Settings = 3 };
inline constexpr int kMainMenuPageCount = 4;

// The task panels that MainMenuManager opens (its Open...Panel operations).
enum class MainMenuPanel : int {
    AddKid,
    AddDevice,
    HourSettings,
    Feedback,
    KidInfo,
    ActivityDetail,
    DashFavorites,
    DashDetail,
};
inline constexpr int kMainMenuPanelCount = 8;

struct MainMenuShell {
    struct Page {
        engine::GameObject* root = nullptr;     // the tab page Navigation slides
        ui::ScrollRect* scroll = nullptr;       // its vertical scroll view
        engine::GameObject* content = nullptr;  // the scroll content: the page's widgets go here
        ui::Text* title = nullptr;
    };
    struct Panel {
        engine::GameObject* root = nullptr;  // the panel MainMenuManager shows and hides
        engine::GameObject* body = nullptr;  // below its header: the panel's widgets go here
        ui::Text* title = nullptr;
        ui::Button* back = nullptr;  // the header's back button (back to the main panel)
    };

    // The scene's canvas. It stays active for the whole scene, so the screens' controllers live
    // on it (their requests run while another page or panel is shown), and children added to it
    // after the shell lie above every page and panel (a screen's own confirmation).
    engine::GameObject* root = nullptr;
    std::array<Page, kMainMenuPageCount> pages{};
    std::array<Panel, kMainMenuPanelCount> panels{};
    // The account-linking panel: not one of the eight (OpenMergerPanel hides those), shown and
    // hidden by its own controller; its back button returns to the main panel too.
    Panel merger{};
    // The tab bar's buttons, in page order (NTFButton is tabs[Notifications]).
    std::array<ui::Button*, kMainMenuPageCount> tabs{};
    Navigation* navigation = nullptr;
    MainMenuManager* menu = nullptr;
    // The session start: its k_Manager hook starts the first kid-list fetch.
    AuthenticationScript* session = nullptr;
    BackToExitApp* exitGuard = nullptr;
    ErrorDialogManager* dialogs = nullptr;

    const Page& page(MainMenuPage p) const { return pages[static_cast<size_t>(p)]; }
    const Panel& panel(MainMenuPanel p) const { return panels[static_cast<size_t>(p)]; }
    ui::Button* tab(MainMenuPage p) const { return tabs[static_cast<size_t>(p)]; }
};

}  // namespace ab
