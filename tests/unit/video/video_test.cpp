// The video player against real clips on a loopback server: preparing, seeking, the end of
// the video, frames, refused addresses and certificates. Playback runs in real time (mpv's
// own clock), so the tests poll with short sleeps and play fast where they need to get far.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <functional>
#include <thread>

#include "common/log.hpp"
#include "platform/video.hpp"
#include "tests/support/media/clip_server.hpp"
#include "tests/unit/platform/temp_dir.hpp"
#include "tests/unit/platform/test_certs.hpp"

using namespace ab::platform;
using namespace std::chrono_literals;

namespace {

// Polls the player like the app's frames do until pred() holds or `limit` passes.
bool PollUntil(VideoPlayer& p, const std::function<bool()>& pred,
               std::chrono::milliseconds limit = 20s) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        p.Poll();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(4ms);
    }
}

VideoOptions Silent(std::string caFile = {}) {
    VideoOptions o;
    o.caFile = std::move(caFile);
    o.audio = false;
    return o;
}

struct Events {
    int seeks = 0;
    int ends = 0;
    std::vector<std::string> errors;
    void Watch(VideoPlayer& p) {
        p.onSeekCompleted = [this] { ++seeks; };
        p.onEndReached = [this] { ++ends; };
        p.onError = [this](const std::string& e) { errors.push_back(e); };
    }
};

class VideoPlayerTest : public ::testing::Test {
  protected:
    ab::testing::ClipServer server{ab::testing::WindowClipPath()};

    // Opens the clip with frames of w x h and waits for the first one.
    void OpenWithFrames(VideoPlayer& p, int w, int h) {
        p.SetSource(server.Url("/clip.mp4"));
        p.SetFrameSize(w, h);
        p.Prepare();
        ASSERT_TRUE(PollUntil(p, [&] { return p.CurrentFrame().serial > 0; }));
    }
};

TEST_F(VideoPlayerTest, PreparesPlaysFromASeekAndReportsTheEnd) {
    ASSERT_TRUE(server.HasBody());
    // With audio on: a machine without a sound device plays silently.
    VideoPlayer p(VideoOptions{});
    Events ev;
    ev.Watch(p);
    p.SetSource(server.Url("/clip.mp4"));
    EXPECT_FALSE(p.IsPrepared());
    p.Prepare();
    ASSERT_TRUE(PollUntil(p, [&] { return p.IsPrepared(); })) << p.Error();
    EXPECT_NEAR(p.Length(), 100.0, 0.5);
    EXPECT_TRUE(p.CanSeek());
    EXPECT_FALSE(p.IsPlaying());

    p.Play();
    p.SetTime(30);
    EXPECT_DOUBLE_EQ(p.Time(), 30);  // the target while the seek runs
    ASSERT_TRUE(PollUntil(p, [&] { return ev.seeks == 1; }));
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_GE(p.Time(), 29.9);
    EXPECT_LT(p.Time(), 32);

    // Time moves on while playing, and stops while paused.
    p.SetSpeed(4);
    ASSERT_TRUE(PollUntil(p, [&] { return p.Time() > 32; }));
    p.Pause();
    EXPECT_FALSE(p.IsPlaying());
    PollUntil(
        p, [] { return false; }, 300ms);  // the pause reaches the player
    double paused = p.Time();
    PollUntil(
        p, [] { return false; }, 300ms);
    EXPECT_NEAR(p.Time(), paused, 0.05);

    p.SetTime(98.5);
    ASSERT_TRUE(PollUntil(p, [&] { return ev.seeks == 2; }));
    p.Play();
    ASSERT_TRUE(PollUntil(p, [&] { return ev.ends == 1; }));
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_GT(p.Time(), 99);
    EXPECT_TRUE(ev.errors.empty());
    EXPECT_FALSE(p.Failed());
}

TEST_F(VideoPlayerTest, FramesComeAtTheAskedSizeAlsoWhilePaused) {
    VideoPlayer p(Silent());
    OpenWithFrames(p, 320, 180);
    VideoFrame f = p.CurrentFrame();
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 180);
    EXPECT_GE(f.stride, 320 * 4);
    // The colour test pattern, not a black frame.
    int coloured = 0;
    for (int y = 0; y < f.height; y += 9)
        for (int x = 0; x < f.width; x += 9) {
            const std::uint8_t* px = f.pixels + y * f.stride + x * 4;
            if (px[0] > 60 || px[1] > 60 || px[2] > 60) ++coloured;
        }
    EXPECT_GT(coloured, 100);

    // Paused, a new size still gets a frame (the window turned or was resized).
    std::uint64_t before = f.serial;
    p.SetFrameSize(200, 100);
    ASSERT_TRUE(PollUntil(p, [&] {
        VideoFrame g = p.CurrentFrame();
        return g.serial > before && g.width == 200;
    }));
    EXPECT_EQ(p.CurrentFrame().height, 100);
}

TEST_F(VideoPlayerTest, AStreamWithoutRangesCannotSeekAndItsSeeksCompleteInPlace) {
    VideoPlayer p(Silent());
    Events ev;
    ev.Watch(p);
    p.SetSource(server.Url("/stream.mp4"));
    p.Prepare();
    ASSERT_TRUE(PollUntil(p, [&] { return p.IsPrepared(); })) << p.Error();
    EXPECT_FALSE(p.CanSeek());
    p.SetTime(30);
    EXPECT_EQ(ev.seeks, 0);  // delivered by the next poll, like every event
    p.Poll();
    EXPECT_EQ(ev.seeks, 1);
    EXPECT_LT(p.Time(), 1);
}

TEST_F(VideoPlayerTest, StoppingDropsTheFramesOfTheUnloadedVideo) {
    VideoPlayer p(Silent());
    OpenWithFrames(p, 64, 36);
    p.Stop();
    EXPECT_EQ(p.CurrentFrame().serial, 0u);
    EXPECT_FALSE(p.IsPrepared());
    PollUntil(
        p, [] { return false; }, 200ms);
    EXPECT_EQ(p.CurrentFrame().serial, 0u);
}

TEST_F(VideoPlayerTest, ANewSourceUnloadsTheOldOne) {
    VideoPlayer p(Silent());
    Events ev;
    ev.Watch(p);
    p.SetSource(server.Url("/clip.mp4"));
    p.Prepare();
    ASSERT_TRUE(PollUntil(p, [&] { return p.IsPrepared(); }));
    p.SetSource(server.Url("/stream.mp4"));
    EXPECT_FALSE(p.IsPrepared());
    p.Prepare();
    ASSERT_TRUE(PollUntil(p, [&] { return p.IsPrepared(); }));
    EXPECT_FALSE(p.CanSeek());  // the new source's answer, not the old one's
    EXPECT_TRUE(ev.errors.empty());
    EXPECT_EQ(ev.ends, 0);
}

TEST_F(VideoPlayerTest, ALoadReplacedBeforeItStartedLeavesTheNextOneAlone) {
    VideoPlayer p(Silent());
    Events ev;
    ev.Watch(p);
    // All before the library is up, and again once it is: mpv drops a load stopped before it
    // began without a word about it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        p.SetSource(server.Url("/stream.mp4"));
        p.Prepare();
        p.Stop();
        p.SetSource(server.Url("/clip.mp4"));
        p.Prepare();
        ASSERT_TRUE(PollUntil(p, [&] { return p.IsPrepared(); })) << p.Error();
        EXPECT_TRUE(p.CanSeek());
        p.Stop();
    }
    EXPECT_TRUE(ev.errors.empty());
}

TEST(VideoPlayerRefusal, AddressesOutsideTheHttpPolicyAreNeverOpened) {
    for (const char* url : {"file:///etc/passwd", "/etc/passwd", "ftp://127.0.0.1/x.mp4",
                            "http://example.com/x.mp4", "ytdl://whatever", ""}) {
        SCOPED_TRACE(url);
        VideoPlayer p(Silent());
        Events ev;
        ev.Watch(p);
        p.SetSource(url);
        p.Prepare();
        ASSERT_TRUE(PollUntil(
            p, [&] { return !ev.errors.empty(); }, 5s));
        EXPECT_TRUE(p.Failed());
        EXPECT_FALSE(p.IsPrepared());
        EXPECT_NE(ev.errors[0].find("refused"), std::string::npos) << ev.errors[0];
    }
}

TEST(VideoPlayerTls, OnlyACertificateTheAppTrustsIsAccepted) {
    ab::testing::TempDir dir;
    ab::testing::TestPki pki(dir.path());
    struct Case {
        const char* name;
        ab::testing::CertFiles cert;
        bool plays;
    };
    Case cases[] = {
        {"signed by the app's extra anchor", pki.Good(), true},
        {"self-signed", pki.SelfSigned(), false},
        {"for another host", pki.WrongHost(), false},
        {"expired", pki.Expired(), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ab::testing::ClipServer server(ab::testing::WindowClipPath(), &c.cert);
        VideoPlayer p(Silent(pki.CaFile()));
        Events ev;
        ev.Watch(p);
        p.SetSource(server.Url("/clip.mp4", "localhost"));
        p.Prepare();
        ASSERT_TRUE(PollUntil(p, [&] { return p.IsPrepared() || !ev.errors.empty(); }));
        EXPECT_EQ(p.IsPrepared(), c.plays) << p.Error();
        EXPECT_EQ(p.Failed(), !c.plays);
    }
}

TEST(VideoPlayerTls, WithoutTheExtraAnchorTheTestCaIsNotTrusted) {
    ab::testing::TempDir dir;
    ab::testing::TestPki pki(dir.path());
    auto good = pki.Good();
    ab::testing::ClipServer server(ab::testing::WindowClipPath(), &good);
    VideoPlayer p(Silent());
    p.SetSource(server.Url("/clip.mp4", "localhost"));
    p.Prepare();
    ASSERT_TRUE(PollUntil(p, [&] { return p.IsPrepared() || p.Failed(); }));
    EXPECT_TRUE(p.Failed());
}

TEST(VideoPlayerLocale, ANonCNumericLocaleIsPutBackToCBeforeTheLibraryStarts) {
    // The library refuses any numeric locale but "C", even C.UTF-8.
    if (!std::setlocale(LC_NUMERIC, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    ab::testing::ClipServer server(ab::testing::WindowClipPath());
    VideoPlayer p(Silent());
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    p.SetSource(server.Url("/clip.mp4"));
    p.Prepare();
    EXPECT_TRUE(PollUntil(p, [&] { return p.IsPrepared() || p.Failed(); }));
    EXPECT_TRUE(p.IsPrepared()) << p.Error();
}

TEST(VideoPlayerLifetime, PlayersCanBeDestroyedAtAnyPoint) {
    ab::testing::ClipServer server(ab::testing::WindowClipPath());
    // Straight away, while loading, and while playing.
    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(stage);
        auto p = std::make_unique<VideoPlayer>(Silent());
        p->SetSource(server.Url("/clip.mp4"));
        p->Prepare();
        if (stage >= 1)
            PollUntil(
                *p, [&] { return false; }, 30ms);
        if (stage == 2) {
            ASSERT_TRUE(PollUntil(*p, [&] { return p->IsPrepared(); }));
            p->Play();
            PollUntil(
                *p, [&] { return false; }, 100ms);
        }
        p.reset();
    }
}

}  // namespace
