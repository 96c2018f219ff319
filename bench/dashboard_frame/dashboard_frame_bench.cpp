// Cost of the app's busiest frame: the dashboard's entry animation, in which the five skill
// tiles fade in one after another while the avatar pulses, then the rank labels fade in,
// with the hint button bouncing and the tab bar and kid card on screen (540 x 960, headless,
// scripted service answers). Each iteration is one frame of the 1.5 s animation at 60 frames
// per second; the animation starts again whenever it has ended. Run on one core:
//   taskset -c 0 build/release/bench/dashboard_frame/dashboard_frame_bench
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/scripted_main_menu.hpp"
#include "core/network_constants.hpp"
#include "dashboard/dashboard_manager.hpp"
#include "engine/ui/ui_system.hpp"
#include "protocol/routes.hpp"

namespace {

using namespace ab;

constexpr const char* kKids = R"({"a":[
  {"I":7,"N":"Ayşe Nur Yılmaz","H":"3|6|21|2|0|24|24","A":"1 sa 5 dk|40|60","S":"%12|%30|%8|%41|%2"},
  {"I":8,"N":"Ali Can","H":"2|7|20|3|9|22|4","A":"45 dk","S":"%1|%2|%3|%4|%5"}]})";

struct Dashboard : bench::ScriptedMainMenu {
    Dashboard() {
        fake->Always(std::string(protocol::apiKey_GETCONNECTEDKIDUSERS),
                     platform::FakeAnswer::Service(kKids));
        fake->Always(
            std::string(protocol::apiKey_GETKIDONLINESTATUS),
            platform::FakeAnswer::Service(R"({"b":1,"c":"Şu an çevrimiçi|Cihaz: Tablet"})"));
        Load();
        app->RunUntil(
            [] {
                auto* d = DashboardManager::instance.get();
                return d && d->kidUserSet();
            },
            5);
        app->RunFor(2);
    }
};

void BM_EntryAnimationFrame(benchmark::State& state) {
    Dashboard d;
    DashboardManager* dm = DashboardManager::instance.get();
    if (!dm) {
        state.SkipWithError("no dashboard");
        return;
    }
    auto& ui = ui::UiSystem::For(d.app->engine());
    int drawnBefore = ui.framesDrawn();
    int64_t frames = 0;
    for (auto _ : state) {
        if (!dm->EntryAnimationRunning()) dm->RefreshDashboard();
        d.app->Frame();
        ++frames;
    }
    state.counters["redrawn"] =
        benchmark::Counter(static_cast<double>(ui.framesDrawn() - drawnBefore) / frames);
}
BENCHMARK(BM_EntryAnimationFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
