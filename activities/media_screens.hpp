#pragma once
// The media screens of the main menu, built in code: the full-screen landscape video player
// (VideoManager and its controls), the loading card of a clip request, and the full-screen
// screenshot viewer on the object "NTFDetailCanvas". Each sits on its own canvas above the main
// menu and below the dialog boxes; the back key closes the player and the viewer.
//
// Other screens reach them through hooks that BuildMainMenu sets (docs/media.md):
//   scene.media.playVideo(categoryID, key)     the dashboard's favourites (categories 3 to 5)
//   scene.media.openScreenshot(location)       the notification feed, a screenshot push
// The activity detail (activities/, like these) may call VideoInfoManager::PlayVideo directly.
//
// Objects built:
//   VideoRequestCanvas/VideoRequestLoading/Card/{Dots, Text}
//   VideoCanvas/VideoPanel/{Video, Controls, Buffering, Loading, BackKey}
//       Controls/{TopBar, Close, BottomBar/{PlayPause, CurrentTime, Slider, Duration}}
//       Loading/{Dots, Text, CancelLoading}
//   NTFDetailCanvas/ViewerPanel/{Title, Screenshot, Loading, Close}
//   on the scene root: VideoInfoManager
#include <functional>
#include <string>

#include "shell/main_menu_shell.hpp"

namespace ab {

class ScreenshotViewer;
class VideoInfoManager;
class VideoManager;

// What BuildMediaScreens made, for the scene's composition and its tests.
struct MediaScreens {
    VideoInfoManager* videoInfo = nullptr;
    VideoManager* video = nullptr;
    ScreenshotViewer* viewer = nullptr;
    engine::GameObject* videoPanel = nullptr;
    engine::GameObject* viewerPanel = nullptr;
    // The entries other screens are given as hooks; they hold only checked handles.
    std::function<void(int categoryID, std::string key)> playVideo;
    std::function<void(std::string imageLocation)> openScreenshot;
};

MediaScreens BuildMediaScreens(const MainMenuShell& shell);

// Canvas sort orders: above the main menu (0) and below the dialog boxes (100).
inline constexpr int kVideoRequestSortOrder = 55;
inline constexpr int kVideoPanelSortOrder = 60;
inline constexpr int kScreenshotSortOrder = 70;

}  // namespace ab
