// Cost of a scrolling frame of the activity detail with 100 rows under their date headers
// (540 x 960, headless, scripted service answers): each iteration moves the list by 40 canvas
// units and runs one frame, bouncing between the ends. Rows far outside the screen have their
// graphics switched off by their disablers. Also reports the process's resident memory with the
// list loaded. Run on one core:
//   taskset -c 0 build/release/bench/activities_frame/activities_frame_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "activities/activity_detail_manager.hpp"
#include "core/game_instance_information.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "platform/fake_http.hpp"
#include "platform/http.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"
#include "platform/settings.hpp"
#include "protocol/routes.hpp"
#include "scenes/main_menu_scene.hpp"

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

struct DetailList {
    platform::ScopedSettings settings{platform::Settings{}};
    std::shared_ptr<platform::FakeHttp> fake = std::make_shared<platform::FakeHttp>();
    platform::ScopedHttpBackend useFake{fake};
    std::unique_ptr<ui::UiTestApp> app;
    engine::Subscription poll;
    MainMenuScene scene;

    DetailList() {
        GameInstanceInformation::ResetStateForTests();
        platform::Prefs::SetApp(std::make_unique<platform::Prefs>(""));
        platform::SecureStore::SetApp(std::make_unique<platform::MemorySecureStore>());
        ClientInfo user;
        user.apiUri = protocol::Text("https://svc.test/api/");
        user.velKey = protocol::Text("bench-session-key");
        user.hasKid = true;
        GameInstanceInformation::currentUser = user;
        fake->Always(std::string(protocol::apiKey_GETCONNECTEDKIDUSERS),
                     platform::FakeAnswer::Service(
                         R"({"a":[{"I":7,"N":"Elif Naz Yılmaz","H":"3|7|21|2|0|24|24"}]})"));
        fake->Always(std::string(protocol::apiKey_GETKIDONLINESTATUS),
                     platform::FakeAnswer::Service(R"({"b":0,"c":"Dün"})"));
        fake->Always(std::string(protocol::apiKey_GETKIDACTIONLIST),
                     platform::FakeAnswer::Service(R"({"c":[]})"));
        fake->Always(std::string(protocol::apiKey_GETKIDACTIONS),
                     platform::FakeAnswer::Service(HundredRows()));
        app = std::make_unique<ui::UiTestApp>();
        poll = app->engine().AddPhaseHook(engine::Phase::Poll,
                                          [] { platform::Http::PollCompleted(); });
        RegisterMainMenuScene(app->engine(), &scene);
        app->LoadScene("MainMenu");
        app->RunFor(1);
        ActivityDetailManager* d = scene.activities.detail;
        d->rowCount = kRows;  // the hundred rows in one page
        d->GetActivityDetails();
        app->RunUntil([d] { return !d->waitForResponse() && d->lastOrderID() == kRows; }, 10);
        app->RunFor(1);
    }
    ~DetailList() {
        app->engine().Quit();
        app->Frame();
        poll.Reset();
        app.reset();
        GameInstanceInformation::ResetStateForTests();
        platform::Prefs::SetApp(nullptr);
        platform::SecureStore::SetApp(nullptr);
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
