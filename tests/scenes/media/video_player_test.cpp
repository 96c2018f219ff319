// The video player screens: the clip request, loading, playing a real clip's window, the
// controls, seeking, the ends, cancelling and the failures.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "activities/video_loading.hpp"
#include "engine/ui/canvas.hpp"
#include "tests/scenes/media/media_fixture.hpp"

namespace ab::test_support {
namespace {

using engine::ScreenOrientation;
using engine::TouchPhase;

TEST(FormatTime, ClockTexts) {
    struct Case {
        float seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00"},
        {65.7f, "01:05"},
        {3725, "01:02:05"},
        {-12.5f, "00:00"},
        {59.99f, "00:59"},
        {600, "10:00"},
        {3600, "01:00:00"},
        {36000 + 61, "10:01:01"},
        {std::numeric_limits<float>::quiet_NaN(), "00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(VideoManager::FormatTime(c.seconds), c.text) << c.seconds;
}

class VideoPlayerScene : public MediaFixture {
  protected:
    ab::testing::ClipServer server{ab::testing::WindowClipPath()};

    // Asks for a clip and answers it with the test clip's window [pStart, pEnd].
    void Play(float pStart, float pEnd, const std::string& url = {}) {
        fake->Queue(kClipRoute, platform::FakeAnswer::Service(ClipAnswer(
                                    url.empty() ? server.Url("/clip.mp4") : url, pStart, pEnd)));
        VideoInfoManager::PlayVideo(3, "oyun-1");
    }
    bool Playing() { return vm()->IsPlaying(); }
    // Until the window's start is reached (the seek of the load is over).
    void PlayUntilStarted() {
        ASSERT_TRUE(PlayUntil(
            [&] { return Playing() && vm()->view().playPauseButton.get()->interactable(); }));
    }
    bool Pinned() { return !framerate->autoAdjust(); }
};

TEST_F(VideoPlayerScene, PlaysTheWindowFrom30To90ThenClosesInPortrait) {
    Play(30, 90);
    app.Frame();
    ASSERT_EQ(fake->RequestsTo(kClipRoute).size(), 1u);
    EXPECT_EQ(platform::FakeHttp::ServiceParams(fake->RequestsTo(kClipRoute)[0]), "a=3&b=oyun-1");
    ASSERT_TRUE(app.RunUntil([&] { return Shown(kPanel); }, 5));
    EXPECT_TRUE(Landscape());
    EXPECT_TRUE(Shown(kLoading));
    EXPECT_FALSE(VideoInfoManager::waitForResponse);

    PlayUntilStarted();
    EXPECT_FALSE(Shown(kLoading));
    EXPECT_EQ(Text(kControls + "/BottomBar/Duration"), "01:00");
    EXPECT_TRUE(Pinned());
    EXPECT_EQ(GameInstanceInformation::GetFramerate(),
              GameInstanceInformation::FramerateTarget::Medium);
    platform::VideoPlayer& p = player()->player();
    EXPECT_GE(p.Time(), 29.9);
    EXPECT_LT(p.Time(), 31.5);

    // Fast, so the minute of the window passes in a few seconds; every frame must show the
    // position of the video inside the window.
    p.SetSpeed(20);
    bool sawMiddle = false;
    double last = 0, speed = 20;
    ASSERT_TRUE(PlayUntil([&] {
        if (!Shown(kPanel)) return true;
        if (!Playing()) return false;
        last = p.Time();
        // Slower around the middle and towards the end, so a busy machine's long frames
        // still see them.
        double want = (last > 57 && last < 62) || last > 84 ? 2 : 20;
        if (want != speed) p.SetSpeed(speed = want);
        double t = p.Time() - 30;
        if (std::abs(t - 30) < 1.0) {
            sawMiddle = true;
            EXPECT_NEAR(slider()->value(), 0.5, 0.02);
            EXPECT_EQ(Text(kControls + "/BottomBar/CurrentTime"), t < 30 ? "00:29" : "00:30");
        }
        return false;
    }));
    EXPECT_TRUE(sawMiddle);
    EXPECT_GT(last, 88.5);  // it closed at the window's end, not earlier
    EXPECT_FALSE(Landscape());
    EXPECT_EQ(Text(kControls + "/BottomBar/CurrentTime"), "00:00");
    EXPECT_EQ(slider()->value(), 0);
    EXPECT_FALSE(Pinned());
    EXPECT_FALSE(Shown(kRequestLoading));
    EXPECT_EQ(DialogCount(), 0u);
}

TEST_F(VideoPlayerScene, AHeldTouchKeepsTheControlsAndAReleaseHidesThemAfterTwoSeconds) {
    Play(0, 100);
    PlayUntilStarted();
    EXPECT_TRUE(Shown(kControls));
    app.RunFor(2.2);
    EXPECT_FALSE(Shown(kControls)) << "shown after the load, hidden 2 s later";

    app.Touch(0, TouchPhase::Began, 500, 300);
    app.Frame();
    EXPECT_TRUE(Shown(kControls));
    app.RunFor(5);
    EXPECT_TRUE(Shown(kControls)) << "held";
    app.Touch(0, TouchPhase::Ended, 500, 300);
    app.Frame();
    app.RunFor(1.8);
    EXPECT_TRUE(Shown(kControls));
    app.RunFor(0.4);
    EXPECT_FALSE(Shown(kControls));

    // Paused, they stay; play / pause twice is playing again with the pause icon.
    vm()->TaskOnClick();
    EXPECT_FALSE(Playing());
    EXPECT_EQ(vm()->view().playPauseImage.get()->picture(), vm()->view().playSprite);
    app.RunFor(5);
    EXPECT_TRUE(Shown(kControls));
    app.Tap(500, 300);
    app.RunFor(3);
    EXPECT_TRUE(Shown(kControls)) << "a release while paused does not hide them";
    vm()->TaskOnClick();
    EXPECT_TRUE(Playing());
    EXPECT_EQ(vm()->view().playPauseImage.get()->picture(), vm()->view().pauseSprite);
    app.RunFor(2.2);
    EXPECT_FALSE(Shown(kControls));
}

TEST_F(VideoPlayerScene, ReleasingTheSliderSeeksInsideTheWindow) {
    Play(30, 90);
    PlayUntilStarted();
    vm()->ShowControls(false);
    app.Frame();
    // Press at a quarter of the slider, drag towards three quarters, let go there.
    auto* s = slider();
    auto* rt = ui::RectOf(&s->gameObject());
    auto corners = rt->GetWorldCorners();
    auto at = [&](float f) {
        ui::Vec3 w = corners[0] + (corners[3] - corners[0]) * f;
        w = w + (corners[1] - corners[0]) * 0.5f;
        return ui::Camera::main().WorldToScreenPoint(w);
    };
    ui::Vec3 a = at(0.25f), b = at(0.75f);
    app.Touch(0, TouchPhase::Began, a.x, a.y);
    app.Frame();
    app.Touch(0, TouchPhase::Moved, b.x, b.y);
    app.Frame();
    app.Frame();
    EXPECT_NEAR(s->value(), 0.75, 0.02) << "the parent's choice, not the playing position";
    app.Touch(0, TouchPhase::Ended, b.x, b.y);
    const auto released = std::chrono::steady_clock::now();
    app.Frame();
    // On a busy machine the seek can complete inside that same frame; the wait shows only while
    // it runs.
    if (player()->player().Time() < 74.0) {
        EXPECT_TRUE(Shown(kPanel + "/Buffering"));
        EXPECT_FALSE(vm()->view().playPauseButton.get()->interactable());
    }
    ASSERT_TRUE(PlayUntil([&] { return !Shown(kPanel + "/Buffering"); }));
    EXPECT_TRUE(vm()->view().playPauseButton.get()->interactable());
    EXPECT_TRUE(Playing());
    // The clip went on from 75 s in real time since the release: a busy machine reads it later.
    const double sinceRelease =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count();
    EXPECT_GE(player()->player().Time(), 74.0);
    EXPECT_LE(player()->player().Time(), 75.0 + sinceRelease + 1.0);
}

TEST_F(VideoPlayerScene, TheVideosOwnEndClosesThePlayer) {
    Play(97, 200);
    PlayUntilStarted();
    player()->player().SetSpeed(4);
    ASSERT_TRUE(PlayUntil([&] { return !Shown(kPanel); }));
    EXPECT_FALSE(Landscape());
    EXPECT_FALSE(Pinned());
    EXPECT_EQ(Text(kControls + "/BottomBar/CurrentTime"), "00:00");
}

// A server that takes connections and never answers: a video that stays loading.
class SilentServer {
  public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/clip.mp4"; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(VideoPlayerScene, CancellingASlowLoadReturnsToPortraitAndFreesThePlayer) {
    SilentServer silent;
    Play(0, 60, silent.Url());
    ASSERT_TRUE(app.RunUntil([&] { return Shown(kLoading); }, 5));
    EXPECT_TRUE(Landscape());
    app.RunFor(1.5);  // the source is set after 1 s, prepared then: not slow yet
    EXPECT_FALSE(Shown(kCancel));
    app.RunFor(1.2);
    ASSERT_TRUE(Shown(kCancel));
    EXPECT_TRUE(vm()->waitForVideoPlayer());
    EXPECT_EQ(app.TapPath(kCancel), "");
    EXPECT_FALSE(Landscape());
    EXPECT_FALSE(Shown(kPanel));
    EXPECT_FALSE(Shown(kControls));
    EXPECT_FALSE(Shown(kRequestLoading));
    EXPECT_FALSE(vm()->waitForVideoPlayer());
    EXPECT_FALSE(Pinned());

    // The next clip loads and plays.
    Play(10, 40);
    PlayUntilStarted();
    EXPECT_TRUE(Landscape());
    EXPECT_GE(player()->player().Time(), 9.9);
}

TEST_F(VideoPlayerScene, TheBackKeyClosesThePlayerNotTheApp) {
    Play(0, 100);
    PlayUntilStarted();
    app.RunFor(2.5);  // the controls and their close button are hidden by now
    ASSERT_FALSE(Shown(kControls));
    app.PressKey(engine::KeyCode::Escape);
    EXPECT_FALSE(Shown(kPanel));
    EXPECT_FALSE(Landscape());
    EXPECT_FALSE(Pinned());
    EXPECT_FALSE(app.HasText("Uygulamadan")) << "one press closes one thing";
}

TEST_F(VideoPlayerScene, AnErrorAnswerShowsItAndNeverTurnsTheScreen) {
    fake->Queue(kClipRoute, platform::FakeAnswer::Service(R"({"err":"Video bulunamadı."})"));
    VideoInfoManager::PlayVideo(4, "yok");
    EXPECT_TRUE(Shown(kRequestLoading));
    EXPECT_TRUE(VideoInfoManager::waitForResponse);
    for (int i = 0; i < 60; ++i) {
        app.Frame();
        ASSERT_FALSE(Landscape()) << "frame " << i;
    }
    EXPECT_FALSE(Shown(kPanel));
    EXPECT_FALSE(Shown(kRequestLoading));
    EXPECT_FALSE(VideoInfoManager::waitForResponse);
    EXPECT_TRUE(app.HasText("Video bulunamadı."));
    EXPECT_EQ(DialogCount(), 1u);
    EXPECT_FALSE(Pinned());
}

TEST_F(VideoPlayerScene, AnAnswerThatNeverArrivesLeavesNothingWaiting) {
    fake->SetFallback(platform::FakeAnswer::Failure(platform::HttpOutcome::TimedOut));
    VideoInfoManager::PlayVideo(5, "oyun-2");
    // A second call while the first runs is ignored.
    VideoInfoManager::PlayVideo(5, "oyun-3");
    ASSERT_TRUE(app.RunUntil([&] { return !VideoInfoManager::waitForResponse; }, 120));
    EXPECT_EQ(fake->RequestsTo(kClipRoute).size(), 1u);
    EXPECT_FALSE(Shown(kRequestLoading));
    EXPECT_FALSE(Shown(kPanel));
    EXPECT_FALSE(Landscape());
    EXPECT_EQ(DialogCount(), 1u);

    // And the next one is sent.
    VideoInfoManager::PlayVideo(5, "oyun-3");
    app.Frame();
    EXPECT_EQ(fake->RequestsTo(kClipRoute).size(), 2u);
}

TEST_F(VideoPlayerScene, AClipWithoutAnAddressClosesAtOnce) {
    fake->Queue(kClipRoute, platform::FakeAnswer::Service(R"({"url":"","pStart":0,"pEnd":10})"));
    VideoInfoManager::PlayVideo(3, "bos");
    ASSERT_TRUE(app.RunUntil([&] { return vm()->hasFinishedProcessing(); }, 5));
    app.Frame();
    EXPECT_FALSE(Shown(kPanel));
    EXPECT_FALSE(Shown(kRequestLoading));
    EXPECT_FALSE(Landscape());
    EXPECT_FALSE(vm()->waitForVideoPlayer());
}

TEST_F(VideoPlayerScene, AVideoThatCannotBePlayedSaysSoAndCloses) {
    Play(0, 10, "ftp://127.0.0.1/clip.mp4");
    ASSERT_TRUE(PlayUntil([&] { return DialogCount() == 1; }));
    app.Frame();
    EXPECT_FALSE(Shown(kPanel));
    EXPECT_FALSE(Landscape());
    EXPECT_FALSE(Pinned());
    EXPECT_FALSE(vm()->waitForVideoPlayer());
    EXPECT_TRUE(app.HasText("Video oynatılamadı."));
}

TEST_F(MediaFixture, TheLoadingAnimationStepsEveryFifthOfASecond) {
    engine::GameObject* dots = app.FindPath(kLoading + "/Dots");
    auto* anim = dots->GetComponent<VideoLoading>();
    auto* img = dots->GetComponent<ui::Image>();
    app.FindPath(kPanel)->SetActive(true);
    app.FindPath(kLoading)->SetActive(true);
    EXPECT_EQ(anim->currentFrame(), 0);
    EXPECT_EQ(img->picture(), anim->animSprites[0]);
    app.RunFor(0.21);
    EXPECT_EQ(anim->currentFrame(), 1);
    app.RunFor(0.4);
    EXPECT_EQ(anim->currentFrame(), 0) << "wraps after the last of three";
    app.RunFor(0.2);
    // Shown again, it starts over; it is kept, not destroyed, when hidden.
    app.FindPath(kLoading)->SetActive(false);
    app.Frame();
    ASSERT_NE(app.FindPath(kLoading + "/Dots"), nullptr);
    app.FindPath(kLoading)->SetActive(true);
    EXPECT_EQ(anim->currentFrame(), 0);

    // Without frames it says so; with destroyWhenHidden it goes when hidden.
    log::Capture log;
    engine::GameObject* bare = app.engine().CreateObject("Bare");
    bare->SetActive(false);
    auto* none = bare->AddComponent<VideoLoading>();
    bare->SetActive(true);
    EXPECT_TRUE(log.Contains("No loading sprites specified!"));
    EXPECT_TRUE(none->destroyWhenHidden);
    bare->SetActive(false);
    app.Frame();
    EXPECT_EQ(app.FindPath("Bare"), nullptr);
}

}  // namespace
}  // namespace ab::test_support
