#pragma once
// The media screens of the main menu, built in code: the full-screen landscape video player
// (VideoManager and its controls), the loading card of a clip request (VideoInfoManager), and
// the full-screen screenshot viewer on the object "NTFDetailCanvas". Each sits on its own
// canvas above the main menu and below the dialog boxes.
#include "engine/core/engine.hpp"

namespace ab {

class ScreenshotViewer;
class VideoInfoManager;
class VideoManager;

struct VideoScreens {
    VideoInfoManager* info = nullptr;
    VideoManager* manager = nullptr;
};

// The player panel (hidden), the request's loading card (hidden) and the VideoInfoManager that
// opens them, wired together.
VideoScreens BuildVideoScreens(engine::Engine& e);
// The viewer panel (hidden) under a new "NTFDetailCanvas" object.
ScreenshotViewer* BuildScreenshotViewer(engine::Engine& e);

// Canvas sort orders: above the main menu (0) and below the dialog boxes (100).
inline constexpr int kVideoRequestSortOrder = 55;
inline constexpr int kVideoPanelSortOrder = 60;
inline constexpr int kScreenshotSortOrder = 70;

}  // namespace ab
