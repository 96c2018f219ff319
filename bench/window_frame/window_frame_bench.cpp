// Frame cost of the real kids page while it moves: the tab slide (dashboard <-> kids page) and
// the kid carousel swiped both ways, each frame timed from its start to the end of presenting,
// plus idle frames with their heap allocations counted. Headless by default; with --window the
// frames go to an SDL window (run it under Xvfb for the machine without a GPU), shown the way
// --present says; frames are drawn into the window's own pixels unless --copy. --full repaints
// every drawn frame whole (the old way, for comparison).
// --hint-done runs it for a parent past first use: the dashboard's first-use hint (a button that
// bounces every frame until a skill category is opened, so the dashboard is drawn whole in every
// frame of a slide) has been dismissed.
// --trace N lists the N slowest frames of the slides and swipes after the first round, each with
// what it drew, to see what sets the worst frame.
//   window_frame_bench [--window] [--present surface|texture] [--copy] [--rounds N] [--full]
//                      [--hint-done] [--trace N]
// Run it on one core: taskset -c 0 window_frame_bench --window
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/support/signed_in.hpp"
#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "engine/core/engine.hpp"
#include "engine/ui/driver.hpp"
#include "engine/ui/frame_renderer.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/window_backend.hpp"
#include "platform/fake_http.hpp"
#include "platform/http.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"
#include "protocol/routes.hpp"
#include "scenes/login_scene.hpp"
#include "scenes/main_menu_scene.hpp"
#include "shell/horizontal_scroll_menu.hpp"
#include "shell/navigation.hpp"

// ---- every heap allocation of the process is counted while `g_counting` is on
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
void* Allocate(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace
void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace ab;

namespace {

const std::string kPage = "MainMenu/MainPanel/Pages/KidsPanel/Scroll/Viewport/Content/KidsView";

const std::string kThreeKids = R"({"a":[
  {"I":7,"N":"Ali Veli Can","H":"3|6|21|2|0|24|24","D":"Tablet|Telefon","A":"1 sa|40|60"},
  {"I":8,"N":"Mehmet Ali","H":"9|7|20|3|9|22|4","D":"TV"},
  {"I":9,"N":"Ali Mehmetcan Su","H":"1|0|24|24|0|24|24","D":""}]})";

// CPU time of this thread: on a shared machine the wall time of a frame also holds the time
// others had the core; this does not (nor the display server's share of presenting).
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// What one counted frame did, for --trace.
struct FrameNote {
    double ms = 0, cpu = 0, presentMs = 0;
    long damagedPixels = 0;
    ui::FrameRenderer::Stats stats;
};

struct Figures {
    std::vector<double> ms, cpu;
    std::vector<FrameNote> notes;
    std::size_t firstRound = 0;  // frames of the first round (first drawing of everything)
    void Print(const char* what) {
        if (ms.empty()) {
            std::printf("%-34s no frames\n", what);
            return;
        }
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        double later = 0;
        for (std::size_t i = firstRound; i < ms.size(); ++i) later = std::max(later, ms[i]);
        std::printf(
            "%-34s %4zu frames  median %6.3f ms  p90 %6.3f ms  worst %6.3f ms (after the first "
            "round %6.3f ms)\n",
            what, s.size(), s[s.size() / 2], s[s.size() * 9 / 10], s.back(), later);
        std::vector<double> c = cpu;
        std::sort(c.begin(), c.end());
        double cpuLater = 0;
        for (std::size_t i = firstRound; i < cpu.size(); ++i) cpuLater = std::max(cpuLater, cpu[i]);
        std::printf(
            "%-34s cpu of the frame: median %6.3f ms  p90 %6.3f ms  worst %6.3f ms (after the "
            "first round %6.3f ms)\n",
            "", c[c.size() / 2], c[c.size() * 9 / 10], c.back(), cpuLater);
    }
    void Trace(const char* what, std::size_t n) const {
        std::vector<FrameNote> later(notes.begin() + static_cast<std::ptrdiff_t>(firstRound),
                                     notes.end());
        std::sort(later.begin(), later.end(),
                  [](const FrameNote& a, const FrameNote& b) { return a.ms > b.ms; });
        if (later.size() > n) later.resize(n);
        std::printf("slowest frames of the %s after the first round:\n", what);
        for (const FrameNote& f : later)
            std::printf(
                "  %6.3f ms (cpu %6.3f, presenting %6.3f)  %7ld px damaged  %3d graphics drawn  "
                "%d layers composed  %d picture strips  %d pictures begun  %d patched\n",
                f.ms, f.cpu, f.presentMs, f.damagedPixels, f.stats.graphicsDrawn,
                f.stats.layersComposed, f.stats.pictureStrips, f.stats.layersCached,
                f.stats.picturePatches);
    }
};

}  // namespace

int main(int argc, char** argv) {
    bool useWindow = false, full = false, copy = false, hintDone = false;
    int rounds = 10;
    std::size_t trace = 0;
    ui::PresentMode present = ui::PresentMode::Surface;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--window")) useWindow = true;
        if (!std::strcmp(argv[i], "--full")) full = true;
        if (!std::strcmp(argv[i], "--copy")) copy = true;
        if (!std::strcmp(argv[i], "--hint-done")) hintDone = true;
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::atoi(argv[++i]);
        if (!std::strcmp(argv[i], "--trace") && i + 1 < argc)
            trace = static_cast<std::size_t>(std::max(0, std::atoi(argv[++i])));
        if (!std::strcmp(argv[i], "--present") && i + 1 < argc)
            present = !std::strcmp(argv[++i], "texture") ? ui::PresentMode::Texture
                                                         : ui::PresentMode::Surface;
    }
    log::SetEnabled(false);
    auto fake = bench::SignedInWithScriptedService();
    if (hintDone) platform::Prefs::App().SetInt("displayedDashTutorial", 1);
    platform::ScopedHttpBackend use(fake);
    fake->Always(std::string(protocol::apiKey_GETCONNECTEDKIDUSERS),
                 platform::FakeAnswer::Service(kThreeKids));

    engine::ManualClock clock;
    engine::Engine e(clock);
    e.screen().SetSize(540, 960);
    auto poll = e.AddPhaseHook(engine::Phase::Poll, [] { platform::Http::PollCompleted(); });
    ui::WindowBackend window;
    engine::Subscription pump;
    if (useWindow) {
        if (!window.Open("annebaba frames", 540, 960, present)) {
            std::fprintf(stderr, "window_frame_bench: no window could be opened\n");
            return 1;
        }
        int w = 0, h = 0;
        window.DrawableSize(w, h);
        e.screen().SetSize(w, h);
        pump = e.AddPhaseHook(engine::Phase::Poll, [&] {
            if (!window.Pump(e.input(), e.screen())) e.Quit();
        });
    }
    RegisterLoginScene(e);
    RegisterMainMenuScene(e);
    e.LoadScene("Login");
    ui::UiSystem& uis = ui::UiSystem::For(e);
    uis.fullRepaint = full;
    std::vector<double> presentMs;  // of the frames counted
    double lastPresentMs = 0;       // of the frame being run
    bool counting = false;
    if (useWindow && !copy) uis.target = [&](int w, int h) { return window.FrameTarget(w, h); };
    if (useWindow)
        uis.presenter = [&](cairo_surface_t* f) {
            auto t0 = std::chrono::steady_clock::now();
            window.Present(f, uis.damage());
            lastPresentMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            if (counting) presentMs.push_back(lastPresentMs);
        };

    Figures slide, swipe, idle;
    Figures* timing = nullptr;  // where the frames being run are counted
    auto frame = [&] {
        clock.Advance(1.0 / 60);
        auto t0 = std::chrono::steady_clock::now();
        const double c0 = ThreadCpuMs();
        counting = timing && timing != &idle;
        lastPresentMs = 0;
        e.RunFrame();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
        counting = false;
        if (timing) {
            const double cpu = ThreadCpuMs() - c0;
            timing->ms.push_back(ms);
            timing->cpu.push_back(cpu);
            if (trace && timing != &idle) {
                FrameNote note{ms, cpu, lastPresentMs, 0, uis.renderer().stats()};
                for (const auto& d : uis.damage()) note.damagedPixels += long{d.w} * d.h;
                timing->notes.push_back(note);
            }
        }
    };
    ui::UiDriver driver(e, frame);
    for (int i = 0; i < 600 && e.ActiveSceneName() != "MainMenu"; ++i) frame();
    if (e.ActiveSceneName() != "MainMenu") {
        std::fprintf(stderr, "window_frame_bench: the main menu did not open\n");
        return 1;
    }
    auto* nav = e.FindPath("MainMenu")->GetComponent<Navigation>();
    auto settle = [&](int n) {
        for (int i = 0; i < n; ++i) frame();
    };
    settle(120);
    nav->SwitchToCanvas(1);
    settle(120);
    engine::GameObject* carousel = e.FindPath(kPage + "/KidCarousel");
    auto* menu = carousel ? carousel->GetComponent<HorizontalScrollMenu>() : nullptr;
    if (!menu || menu->videoPanels().size() < 3) {
        std::fprintf(stderr, "window_frame_bench: the kid carousel is missing\n");
        return 1;
    }

    for (int r = 0; r < rounds; ++r) {
        for (int page : {0, 1}) {
            nav->SwitchToCanvas(page);
            timing = &slide;
            for (int i = 0; i < 120 && nav->isAnimating(); ++i) frame();
            frame();  // the slide's last, exact frame
            timing = nullptr;
            settle(10);
        }
        if (r == 0) slide.firstRound = slide.ms.size();
    }
    for (int r = 0; r < rounds; ++r) {
        for (float dx : {-450.0f, 450.0f}) {
            ui::RectTransform* mid = menu->videoPanels()[1].get();
            engine::GameObject* center = mid ? &mid->gameObject() : nullptr;
            if (engine::GameObject* g = menu->GetCurrentObject()) center = g;
            auto c = center ? driver.ScreenCenter(center) : std::nullopt;
            if (!c) break;
            ui::Vec2 from = ui::UiDriver::ScreenToCanvas(*c);
            timing = &swipe;
            driver.Swipe(from, from + ui::Vec2{dx, 0}, 0.3);
            settle(20);  // the snap to the next card
            timing = nullptr;
            settle(20);
        }
        if (r == 0) swipe.firstRound = swipe.ms.size();
    }
    settle(60);
    const int drawnBefore = uis.framesDrawn();
    idle.ms.reserve(600);
    idle.cpu.reserve(600);  // the bench's own bookkeeping allocates nothing while counting
    g_allocations = 0;
    g_counting = true;
    timing = &idle;
    settle(600);
    timing = nullptr;
    g_counting = false;
    const long idleAllocations = g_allocations.load();

    std::printf(
        "kids page, %s%s%s, %dx%d, %s\n",
        useWindow ? (present == ui::PresentMode::Texture ? "window (texture)" : "window (surface)")
                  : "headless",
        full ? ", full repaints" : "", useWindow && copy ? ", frames copied" : "",
        e.screen().width(), e.screen().height(),
        hintDone ? "first-use hint dismissed" : "first use (the dashboard's hint bouncing)");
    slide.Print("tab slide (incl. presenting)");
    swipe.Print("carousel swipe (incl. presenting)");
    idle.Print("idle");
    if (!presentMs.empty()) {
        std::sort(presentMs.begin(), presentMs.end());
        std::printf("of which presenting (slides, swipes): median %6.3f ms  worst %6.3f ms\n",
                    presentMs[presentMs.size() / 2], presentMs.back());
    }
    std::printf("idle: %d frames drawn, %.2f heap allocations per frame\n",
                uis.framesDrawn() - drawnBefore, static_cast<double>(idleAllocations) / 600);
    if (trace) {
        slide.Trace("tab slides", trace);
        swipe.Trace("carousel swipes", trace);
    }
    return 0;
}
