// Cost of the frame loop itself: 2,000 objects (most with a trivial Update) and 500 tasks
// waiting on time, stepped on a manual clock. Goal: well under 0.2 ms per frame.
#include <benchmark/benchmark.h>

#include "engine/core/test_app.hpp"

namespace ab::engine {
namespace {

struct Counter : Component {
    int ticks = 0;
    void Update() override { ++ticks; }
};

struct Host : Component {};

Task LongWait() {
    for (;;) co_await WaitSeconds(3600);
}

Task EveryFrame(int* n) {
    for (;;) {
        co_await NextFrame();
        ++*n;
    }
}

// 20 roots x 10 panels x 10 items = 2,000 objects; three in four carry a Counter.
Host* BuildScene(Engine& e) {
    auto batch = e.BeginBuild();
    int n = 0;
    Host* host = nullptr;
    for (int r = 0; r < 20; ++r) {
        GameObject* root = e.CreateObject("Root" + std::to_string(r));
        if (!host) host = root->AddComponent<Host>();
        for (int p = 0; p < 10; ++p) {
            GameObject* panel = root->AddChild("Panel" + std::to_string(p));
            for (int i = 0; i < 10; ++i) {
                GameObject* item = panel->AddChild("Item" + std::to_string(i));
                if (++n % 4 != 0) item->AddComponent<Counter>();
            }
        }
    }
    return host;
}

void BM_Frame(benchmark::State& state) {
    TestApp app;
    int ticks = 0;
    Host* host = BuildScene(app.engine());
    for (int64_t i = 0; i < state.range(0); ++i) host->StartTask(LongWait());
    for (int64_t i = 0; i < state.range(1); ++i) host->StartTask(EveryFrame(&ticks));
    app.Frame();  // Start every component once
    for (auto _ : state) app.Frame();
    state.counters["objects"] = 2000;
    state.counters["tasks"] = static_cast<double>(app.engine().RunningTaskCount());
    benchmark::DoNotOptimize(ticks);
}
// 500 tasks waiting on time; then the same with 100 of them resumed every frame.
BENCHMARK(BM_Frame)
    ->Args({500, 0})
    ->Args({400, 100})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace ab::engine

BENCHMARK_MAIN();
