// The main thread's cost of a frame while a 640 x 360 clip plays full screen in a 960 x 540
// landscape window: the player's poll, the frame view, the controls overlay, drawing and the
// upload of the drawn frame into the window's texture. Frames are paced at 30 per second,
// the rate the player holds while a video plays.
//
// Reported: the median and 95th percentile of frames that showed a new video frame (goal:
// median < 4 ms), the longest frame from creating the player until one second after the
// first picture (goal: < 8 ms), and the longest frame after that.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "activities/video_player_component.hpp"
#include "common/log.hpp"
#include "engine/ui/frame_view.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/ui/window_backend.hpp"
#include "tests/support/media/clip_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace ab::ui;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * (v.size() - 1))];
}

void BM_FrameWhileA640x360ClipPlays(benchmark::State& state) {
    ab::log::SetEnabled(false);
    ab::testing::ClipServer server(ANNEBABA_BENCH_CLIP);
    for (auto _ : state) {
        UiTestApp app;
        app.engine().screen().SetOrientation(ab::engine::ScreenOrientation::LandscapeLeft);
        WindowBackend window;
        bool presented = window.Open("video bench", 960, 540);
        auto& ui = UiSystem::For(app.engine());
        if (presented) ui.presenter = [&](cairo_surface_t* f) { window.Present(f); };

        // The player's screen: the video, and over it the slider, two times and two buttons.
        auto* root = MakeCanvas(app.engine(), "Player", Color::Black());
        auto* video = MakeObject(root, "Video");
        auto* player = video->AddComponent<ab::VideoPlayerComponent>();
        player->options.audio = false;
        auto* controls = MakeObject(root, "Controls");
        MakeSlider(controls, "Slider", 0, 1, 0, {1500, 80});
        RectOf(&MakeText(controls, "Current", "00:00", 44, Color::White())->gameObject())
            ->Place({0, 0}, {0, 0}, {40, 40}, {200, 80});
        RectOf(&MakeText(controls, "Duration", "01:00", 44, Color::White())->gameObject())
            ->Place({1, 0}, {1, 0}, {-40, 40}, {200, 80});
        MakeButton(controls, "PlayPause", "||", ButtonStyle::Flat, {160, 160});
        app.Frame();

        std::vector<double> start, steady, newFrames;
        auto* view = video->GetComponent<FrameView>();
        std::uint64_t lastSerial = 0;
        Clock::time_point firstPicture{};
        bool began = false;
        auto next = Clock::now();
        auto end = Clock::now() + std::chrono::seconds(9);
        while (Clock::now() < end) {
            auto t0 = Clock::now();
            if (!began) {
                // In the measured frame: making the player and opening the clip.
                began = true;
                player->player().SetSource(server.Url("/clip.mp4"));
                player->player().Prepare();
            } else if (player->player().IsPrepared() && !player->player().IsPlaying()) {
                player->player().Play();
            }
            app.Frame(1.0 / 30);
            double ms = Ms(Clock::now() - t0);
            bool fresh = view->drawnSerial() != lastSerial;
            lastSerial = view->drawnSerial();
            if (fresh && firstPicture == Clock::time_point{}) firstPicture = Clock::now();
            bool starting = firstPicture == Clock::time_point{} ||
                            Clock::now() - firstPicture < std::chrono::seconds(1);
            (starting ? start : steady).push_back(ms);
            if (fresh && !starting) newFrames.push_back(ms);
            next += std::chrono::microseconds(33333);
            std::this_thread::sleep_until(next);
        }
        state.counters["median_ms"] = Percentile(newFrames, 0.5);
        state.counters["p95_ms"] = Percentile(newFrames, 0.95);
        state.counters["start_max_ms"] =
            start.empty() ? 0 : *std::max_element(start.begin(), start.end());
        state.counters["steady_max_ms"] =
            steady.empty() ? 0 : *std::max_element(steady.begin(), steady.end());
        state.counters["video_frames"] = static_cast<double>(newFrames.size());
        state.counters["windowed"] = presented ? 1 : 0;
    }
}
BENCHMARK(BM_FrameWhileA640x360ClipPlays)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
