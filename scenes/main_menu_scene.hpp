#pragma once
// The MainMenu scene, built in code: the shell (the four tab pages inside the main panel with
// the tab bar and its sliding highlight, the eight task panels each with a back button, the exit
// confirmation, the touch blocker of the page slides, the dialog layer), then every screen's
// page and panel builders, each given the shell (docs/screens.md).
//
// Root "MainMenu" (canvas) carries Navigation, MainMenuManager and AuthenticationScript, and the
// screens' controllers. Paths below it:
//   EventSystem                                   (drag threshold follows the screen height)
//   ExitGuard                                     (BackToExitApp)
//   MainPanel/Pages/{DashPanel,KidsPanel,NtfPanel,SettPanel}
//       each page: Header/Title, Scroll/Viewport/Content (the page's widgets go here)
//   MainPanel/TabBar/Tabs/{Backdrop,DashButton,KidsButton,NTFButton,SettButton}
//   {AddKidPanel,AddDevicePanel,HourSettingsPanel,FeedbackPanel,KidInfoPanel,
//    ActivityDetailPanel,DashFavoritesPanel,DashDetailPanel,MergerPanel}/
//    {Header/BackButton,Header/Title,Body}
//   ExitConfirmation/Card/{Question,Exit,Cancel}
//   RaycastBlocker
// Root "Dialogs": the dialog layer.
// Roots "VideoRequestCanvas", "VideoCanvas", "NTFDetailCanvas": the media screens
// (activities/media_screens.hpp).
#include "activities/activity_screens.hpp"
#include "activities/media_screens.hpp"
#include "dashboard/dashboard_page.hpp"
#include "engine/core/engine.hpp"
#include "engine/ui/color.hpp"
#include "kids/connection_panels.hpp"
#include "kids/kids_page.hpp"
#include "notifications/notifications_page.hpp"
#include "shell/feedback_script.hpp"
#include "shell/guidance_panels.hpp"
#include "shell/main_menu_shell.hpp"
#include "shell/settings_page.hpp"
#include "signin/account_linking.hpp"

namespace ab {

class ShowInfoForDebug;

inline constexpr const char* kMainMenuSceneName = "MainMenu";

// Highlight colour per page: dashboard, kids, notifications, settings.
inline constexpr ui::Color kPageColors[4] = {ui::Color::Rgb(0xD9E6FB), ui::Color::Rgb(0xFCE5D2),
                                             ui::Color::Rgb(0xEADFFA), ui::Color::Rgb(0xD8F1E2)};

// Everything the scene's builders made: the shell and each screen's parts.
struct MainMenuScene {
    MainMenuShell shell;
    SettingsPage settings;
    KidsPage kids;
    DashboardPage dashboard;
    MediaScreens media;
    AccountLinking linking;
    FeedbackForm feedback;
    ActivityScreens activities;
    ConnectionPanels connections;
    GuidancePanels guidance;
    NotificationsPage notifications;
    ShowInfoForDebug* debugInfo = nullptr;  // on the settings page's version line
};

// The shell alone, its pages and panels empty. Call inside a scene builder.
MainMenuShell BuildMainMenuScene(engine::Engine& e);
// The shell with every screen built into it and the screens' hooks wired.
MainMenuScene BuildMainMenu(engine::Engine& e);
// Registers BuildMainMenu under "MainMenu". With `built`, each load also writes what it built
// there (tests read the scene's parts from it).
void RegisterMainMenuScene(engine::Engine& e, MainMenuScene* built = nullptr);

}  // namespace ab
