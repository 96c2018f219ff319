// Cost of one 540 x 960 frame of a typical screen: 30 labels and 20 rounded panels.
// FullRedraw moves one panel each frame (so everything is drawn again, text layouts cached);
// Unchanged runs frames in which nothing visible changed.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/game_object.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "engine/ui/widgets.hpp"

namespace {

using namespace ab::ui;

// Builds the screen that both benchmarks measure, before their timed loops begin. The app member
// is initialised before the constructor body runs, so its engine is ready for the canvas.
struct Screen {
    UiTestApp app;
    RectTransform* moving = nullptr;
    Screen() {
        auto* root = MakeCanvas(app.engine(), "Bench");
        for (int i = 0; i < 20; ++i) {
            auto* p = MakePanel(root, "Panel" + std::to_string(i), palette::kCard, 32, 16);
            // Two columns of ten rows: even i goes left, odd i goes right, and i / 2 is the row.
            // Panel5, for example, sits at x 250, y -40 - 2 * 185 = -410.
            RectOf(&p->gameObject())
                ->Place({0.5f, 1}, {0.5f, 1},
                        {(i % 2 ? 250.0f : -250.0f), -40.0f - (i / 2) * 185.0f}, {480, 160});
            // Keeps the first panel, Panel0, the one BM_FullRedraw moves.
            if (!moving) moving = RectOf(&p->gameObject());
        }
        for (int i = 0; i < 30; ++i) {
            auto* t = MakeText(root, "Label" + std::to_string(i),
                               "Etiket " + std::to_string(i) + ": <color=green>●</color> çevrimiçi",
                               36, palette::kText);
            RectOf(&t->gameObject())
                ->Place({0, 1}, {0, 1}, {(i % 3) * 360.0f + 30, -60.0f - (i / 3) * 185.0f},
                        {330, 60});
        }
        // Runs the first frame here, so its one-time work stays out of the timings.
        app.Frame();
    }
};

void BM_FullRedraw(benchmark::State& state) {
    Screen s;
    auto& ui = UiSystem::For(s.app.engine());
    float x = 0;
    for (auto _ : state) {
        // Runs 1, 2 up to 11, then 0 and 1 again, so each iteration gives the panel a position
        // different from the last.
        x = x > 10 ? 0 : x + 1;
        s.moving->SetAnchoredPosition({-250 + x, -40});
        s.app.Frame();
    }
    state.counters["drawn"] = ui.framesDrawn();
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Unchanged(benchmark::State& state) {
    Screen s;
    auto& ui = UiSystem::For(s.app.engine());
    // Read after set-up, so the counter leaves out what the constructor drew.
    int before = ui.framesDrawn();
    for (auto _ : state) s.app.Frame();
    state.counters["redrawn"] = ui.framesDrawn() - before;
}
BENCHMARK(BM_Unchanged)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
