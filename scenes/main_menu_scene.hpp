#pragma once
// The MainMenu scene, built in code: the four tab pages inside the main panel with the tab bar
// and its sliding highlight, the eight task panels (each with a back button), the exit
// confirmation, the touch blocker of the page slides, and the dialog layer.
//
// Root "MainMenu" (canvas) carries Navigation, MainMenuManager and AuthenticationScript.
// Paths below it:
//   EventSystem                                   (drag threshold follows the screen height)
//   ExitGuard                                     (BackToExitApp)
//   MainPanel/Pages/{DashPanel,KidsPanel,NtfPanel,SettPanel}
//       each page: Header/Title, Scroll/Viewport/Content (the page's list goes here)
//   MainPanel/Pages/SettPanel/Scroll/Viewport/Content/{BatterySaver,LogOut,ExitApp,Version}
//   MainPanel/TabBar/Tabs/{Backdrop,DashButton,KidsButton,NTFButton,SettButton}
//   {AddKidPanel,AddDevicePanel,HourSettingsPanel,FeedbackPanel,KidInfoPanel,
//    ActivityDetailPanel,DashFavoritesPanel,DashDetailPanel}/{Header/BackButton,Header/Title,Body}
//   ExitConfirmation/Card/{Question,Exit,Cancel}
//   RaycastBlocker
// Root "Dialogs": the dialog layer.
#include "engine/core/engine.hpp"
#include "engine/ui/color.hpp"

namespace ab {

inline constexpr const char* kMainMenuSceneName = "MainMenu";

// Highlight colour per page: dashboard, kids, notifications, settings.
inline constexpr ui::Color kPageColors[4] = {ui::Color::Rgb(0xD9E6FB), ui::Color::Rgb(0xFCE5D2),
                                             ui::Color::Rgb(0xEADFFA), ui::Color::Rgb(0xD8F1E2)};

void BuildMainMenuScene(engine::Engine& e);
// Registers BuildMainMenuScene under "MainMenu".
void RegisterMainMenuScene(engine::Engine& e);

}  // namespace ab
