// The media screens against the reference service over HTTPS with its own test CA: a demo clip
// asked for and played to its end through the scene's playVideo entry, and a seeded screenshot
// opened in the viewer. The video streams from the service in real time.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "activities/screenshot_viewer.hpp"
#include "activities/video_info_manager.hpp"
#include "activities/video_manager.hpp"
#include "activities/video_player_component.hpp"
#include "common/log.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "platform/http.hpp"
#include "platform/settings.hpp"
#include "scenes/main_menu_scene.hpp"
#include "tests/support/e2e_app.hpp"
#include "tests/support/media/clip_server.hpp"
#include "tests/support/service_env.hpp"
#include "tests/unit/platform/test_certs.hpp"

namespace ab {
namespace {

namespace fs = std::filesystem;

class MediaE2e : public ::testing::Test {
  protected:
    MediaE2e() {
        log::SetEnabled(true);
        const fs::path video = env.dir() / "media" / "video";
        fs::create_directories(video);
        // The demo clip, ready-made: the seed makes it only when it is missing.
        fs::copy_file(testing::WindowClipPath(), video / "demo-klip.mp4");
        pki.emplace(env.dir() / "pki");
        tls = pki->Good();
        env.Start({"--tls-cert", tls.cert, "--tls-key", tls.key});
        platform::Settings s = env.settings();
        s.caFile = pki->CaFile();  // the video player trusts the test CA through this
        // The HTTP client trusts it too.
        http.emplace(platform::MakeCurlBackend({.caFile = pki->CaFile(), .systemBundle = {}}));
        app = std::make_unique<e2e::E2eApp>(s, &scene);
    }
    ~MediaE2e() override {
        app.reset();
        http.reset();
    }
    bool RunUntil(const std::function<bool()>& pred, double seconds = 30) {
        return app->RunUntil(pred, seconds, 1.0 / 30);
    }
    bool Shown(engine::GameObject* g) { return g && g->activeInHierarchy(); }
    bool Landscape() {
        return (*app)->engine().screen().orientation() == engine::ScreenOrientation::LandscapeLeft;
    }
    void SignIn() {
        ASSERT_FALSE(env.url().empty()) << "the service did not start";
        ASSERT_EQ(env.url().rfind("https://", 0), 0u) << env.url();
        ASSERT_EQ(app->SignInByEmail("demo@annebaba.test", "Demo1234"), "");
        ASSERT_NE(scene.media.video, nullptr);
        scene.media.video->view().videoPlayer.get()->options.audio = false;
    }

    e2e::ServiceEnv env{"media-e2e", "media-e2e-device"};
    std::optional<testing::TestPki> pki;
    testing::CertFiles tls;
    std::optional<platform::ScopedHttpBackend> http;
    MainMenuScene scene;
    std::unique_ptr<e2e::E2eApp> app;
};

TEST_F(MediaE2e, ADemoClipPlaysToItsEndAndAScreenshotOpens) {
    SignIn();
    VideoManager* vm = scene.media.video;

    // A book's clip: seconds 15 to 30 of the demo video.
    scene.media.playVideo(3, "kitap-kirmizi-baslikli-kiz");
    ASSERT_TRUE(RunUntil([&] {
        return vm->IsPlaying() && vm->view().playPauseButton.get()->interactable();
    })) << "the clip did not start";
    EXPECT_TRUE(Landscape());
    EXPECT_EQ(vm->view().durationText.get()->text(), "00:15");
    platform::VideoPlayer& player = vm->view().videoPlayer.get()->player();
    EXPECT_GE(player.Time(), 14.9);
    EXPECT_EQ(scene.media.videoInfo->currentVideoInfo().pStart, 15);
    EXPECT_EQ(scene.media.videoInfo->currentVideoInfo().pEnd, 30);
    player.SetSpeed(6);
    ASSERT_TRUE(RunUntil([&] { return !Shown(scene.media.videoPanel); })) << "it never ended";
    EXPECT_FALSE(Landscape());
    EXPECT_EQ(vm->view().currentTime.get()->text(), "00:00");

    // A screenshot the service seeded, from the account's picture address.
    scene.media.openScreenshot("screenshots/mehmet-ali-1.png");
    EXPECT_TRUE(Shown(scene.media.viewerPanel));
    ScreenshotViewer* viewer = scene.media.viewer;
    ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(viewer->currentTexture()); }));
    EXPECT_EQ(viewer->currentTexture().Width(), 270);
    EXPECT_EQ(viewer->currentTexture().Height(), 480);
    ASSERT_EQ((*app)->TapPath(std::string(ScreenshotViewer::kObjectName) + "/ViewerPanel/Close"),
              "");
    EXPECT_FALSE(Shown(scene.media.viewerPanel));
    EXPECT_FALSE(viewer->currentTexture());
}

}  // namespace
}  // namespace ab
