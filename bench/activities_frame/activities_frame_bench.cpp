// Cost of a scrolling frame of the activity detail with 100 rows under their date headers
// (540 x 960, headless, scripted service answers): each iteration moves the list by 40 canvas
// units and runs one frame, bouncing between the ends. Rows far outside the screen have their
// graphics switched off by their disablers. Also reports the process's resident memory with the
// list loaded. Run on one core:
//   taskset -c 0 build/release/bench/activities_frame/activities_frame_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "activities/activity_detail_manager.hpp"
#include "bench/support/scripted_main_menu.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/ui_system.hpp"
#include "protocol/routes.hpp"

namespace {

using namespace ab;

constexpr int kRows = 100;

std::string HundredRows() {
    std::string rows;
    for (int i = 0; i < kRows; ++i) {
        if (!rows.empty()) rows += ",";
        int category = i % 6 + 1;
        std::string t = std::to_string(5 + i % 30) + " dk|1" + std::to_string(i % 10) + ":0" +
                        std::to_string(i % 6);
        if (i % 3 == 0) t += "|" + std::to_string(28 - i / 3 % 28) + ".11.2026";
        rows += R"({"C":")" + std::to_string(category) + "|item-" + std::to_string(i) +
                "|Etkinlik " + std::to_string(i) + R"(","T":")" + t + R"("})";
    }
    return R"({"d":[)" + rows + "]}";
}

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

struct DetailList : bench::ScriptedMainMenu {
    MainMenuScene scene;

    DetailList() {
        fake->Always(std::string(protocol::apiKey_GETCONNECTEDKIDUSERS),
                     platform::FakeAnswer::Service(
                         R"({"a":[{"I":7,"N":"Elif Naz Yılmaz","H":"3|7|21|2|0|24|24"}]})"));
        fake->Always(std::string(protocol::apiKey_GETKIDONLINESTATUS),
                     platform::FakeAnswer::Service(R"({"b":0,"c":"Dün"})"));
        fake->Always(std::string(protocol::apiKey_GETKIDACTIONLIST),
                     platform::FakeAnswer::Service(R"({"c":[]})"));
        fake->Always(std::string(protocol::apiKey_GETKIDACTIONS),
                     platform::FakeAnswer::Service(HundredRows()));
        Load(&scene);
        app->RunFor(1);
        ActivityDetailManager* d = scene.activities.detail;
        d->rowCount = kRows;  // the hundred rows in one page
        d->GetActivityDetails();
        app->RunUntil([d] { return !d->waitForResponse() && d->lastOrderID() == kRows; }, 10);
        app->RunFor(1);
    }
};

void BM_ScrollingDetailFrame(benchmark::State& state) {
    DetailList list;
    ActivityDetailManager* d = list.scene.activities.detail;
    ui::ScrollRect* scroll = list.scene.activities.detailScroll;
    if (!d || !scroll || d->lastOrderID() != kRows) {
        state.SkipWithError("the hundred rows did not load");
        return;
    }
    ui::RectTransform* content = scroll->content.get();
    const float range = content->size().y - ui::RectOf(&scroll->gameObject())->size().y;
    auto& ui = ui::UiSystem::For(list.app->engine());
    int drawnBefore = ui.framesDrawn();
    int64_t frames = 0;
    float y = 0, step = 40;
    for (auto _ : state) {
        y += step;
        if (y > range || y < 0) {
            step = -step;
            y += 2 * step;
        }
        content->SetAnchoredPosition({0, y});
        list.app->Frame();
        ++frames;
    }
    state.counters["redrawn"] =
        benchmark::Counter(static_cast<double>(ui.framesDrawn() - drawnBefore) / frames);
    state.counters["list_height"] = content->size().y;
    state.counters["rss_mb"] = ResidentMegabytes();
}
BENCHMARK(BM_ScrollingDetailFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
