#pragma once
// The media screens (video player, its clip request, the screenshot viewer) built into the
// main menu's shell, headless on the manual clock, with the adaptive frame rate, the scripted
// HTTP backend for the service and a real loopback server for the video.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "activities/media_screens.hpp"
#include "activities/screenshot_viewer.hpp"
#include "activities/video_info_manager.hpp"
#include "activities/video_manager.hpp"
#include "common/log.hpp"
#include "core/error_dialog_manager.hpp"
#include "core/game_instance_information.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/selectables.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "platform/fake_http.hpp"
#include "platform/http.hpp"
#include "platform/settings.hpp"
#include "platform/uri.hpp"
#include "protocol/routes.hpp"
#include "scenes/main_menu_scene.hpp"
#include "tests/support/media/clip_server.hpp"
#include "tests/support/scene_fixture.hpp"
#include "ui/adaptive_framerate_manager.hpp"

namespace ab::test_support {

inline const std::string kClipRoute(protocol::apiKey_GETYOUTUBELINK);
inline const std::string kPanel = "VideoCanvas/VideoPanel";
inline const std::string kControls = kPanel + "/Controls";
inline const std::string kLoading = kPanel + "/Loading";
inline const std::string kCancel = kPanel + "/Loading/CancelLoading";
inline const std::string kRequestLoading = "VideoRequestCanvas/VideoRequestLoading";

// A clip answer as the service sends it: the address percent-escaped as a whole.
inline std::string ClipAnswer(const std::string& url, float pStart, float pEnd) {
    return R"({"url":")" + platform::EscapeDataString(url) + R"(","pStart":)" +
           std::to_string(pStart) + R"(,"pEnd":)" + std::to_string(pEnd) + "}";
}

class MediaFixture : public SceneFixture {
  protected:
    MediaFixture() : SceneFixture({.imageUri = "https://img.test/img/", .hasKid = false}) {
        auto& e = app.engine();
        e.RegisterScene("Media", [this](engine::Engine& scene) {
            auto batch = scene.BeginBuild();
            engine::GameObject* session = scene.CreateObject("Session");
            framerate = session->AddComponent<AdaptiveFramerateManager>();
            shell = BuildMainMenuScene(scene);
            media = BuildMediaScreens(shell);
            viewer = media.viewer;
        });
        app.LoadScene("Media");
        // Tests play without sound, so they never wait for an audio device.
        player()->options.audio = false;
        app.Frame();
    }
    ~MediaFixture() override { GameInstanceInformation::currentUser.reset(); }

    VideoManager* vm() { return media.video; }
    VideoPlayerComponent* player() {
        return app.FindPath(kPanel + "/Video")->GetComponent<VideoPlayerComponent>();
    }
    std::string Text(const std::string& path) { return app.Label(path); }
    bool Landscape() {
        return app.engine().screen().orientation() == engine::ScreenOrientation::LandscapeLeft;
    }
    ui::Slider* slider() {
        return app.FindPath(kControls + "/BottomBar/Slider")->GetComponent<ui::Slider>();
    }
    // Frames on the manual clock while the real video plays: each frame also lets a few
    // milliseconds of real time pass. False when pred() did not hold within `realLimit`.
    bool PlayUntil(const std::function<bool()>& pred,
                   std::chrono::milliseconds realLimit = std::chrono::seconds(20)) {
        auto end = std::chrono::steady_clock::now() + realLimit;
        for (;;) {
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            app.Frame(1.0 / 30);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }
    AdaptiveFramerateManager* framerate = nullptr;
    MainMenuShell shell;
    MediaScreens media;
    ScreenshotViewer* viewer = nullptr;
};

}  // namespace ab::test_support
