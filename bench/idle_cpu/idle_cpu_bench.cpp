// Measures the CPU use of the app idle in the main menu once the adaptive frame rate has reached
// its lowest step (no input for 600 s). The real scenes, pacer and (with --window) the real SDL
// window run; the service is scripted so the figure is the app's own. The clock is moved 601 s
// ahead instead of waiting ten minutes. With --push the push client holds its stream open to
// that channel (bench/idle_cpu/with_push.sh runs it against the reference service).
//   idle_cpu_bench [--seconds N] [--window] [--push CHANNEL_URL [--ca CA_FILE]]
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/support/signed_in.hpp"
#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "engine/core/engine.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/window_backend.hpp"
#include "platform/fake_http.hpp"
#include "platform/http.hpp"
#include "platform/prefs.hpp"
#include "platform/push.hpp"
#include "platform/push_channel.hpp"
#include "platform/secure_store.hpp"
#include "scenes/login_scene.hpp"
#include "scenes/main_menu_scene.hpp"

using namespace ab;

namespace {

// The steady clock plus a jump, so ten idle minutes pass at once.
struct JumpClock : engine::Clock {
    engine::SteadyClock steady;
    double offset = 0;
    double Now() const override { return steady.Now() + offset; }
    void SleepUntil(double t) override { steady.SleepUntil(t - offset); }
};

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    bool useWindow = false;
    platform::PushChannelOptions push;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atof(argv[++i]);
        if (!std::strcmp(argv[i], "--window")) useWindow = true;
        if (!std::strcmp(argv[i], "--push") && i + 1 < argc) push.baseUrl = argv[++i];
        if (!std::strcmp(argv[i], "--ca") && i + 1 < argc) push.caFile = argv[++i];
    }
    if (!push.baseUrl.empty()) platform::Push::SetBackend(platform::MakePushChannel(push));
    log::SetEnabled(false);
    auto fake = bench::SignedInWithScriptedService();
    platform::ScopedHttpBackend use(fake);

    JumpClock clock;
    engine::Engine e(clock);
    e.screen().SetSize(540, 960);
    auto poll = e.AddPhaseHook(engine::Phase::Poll, [] { platform::Http::PollCompleted(); });
    ui::WindowBackend window;
    engine::Subscription pump;
    if (useWindow) {
        if (!window.Open("annebaba idle", 540, 960)) {
            std::fprintf(stderr, "idle_cpu_bench: no window could be opened\n");
            return 1;
        }
        pump = e.AddPhaseHook(engine::Phase::Poll, [&] {
            if (!window.Pump(e.input(), e.screen())) e.Quit();
            if (window.TakeExposed()) e.RequestRedraw();
        });
        e.SetIdleWait([&](double s) { window.WaitForEvent(s); });
    }
    RegisterLoginScene(e);
    RegisterMainMenuScene(e);
    e.LoadScene("Login");
    ui::UiSystem& uis = ui::UiSystem::For(e);
    if (useWindow) uis.presenter = [&](cairo_surface_t* f) { window.Present(f, uis.damage()); };

    const auto start = std::chrono::steady_clock::now();
    while (e.ActiveSceneName() != "MainMenu" && Since(start) < 10) e.Step();
    if (e.ActiveSceneName() != "MainMenu") {
        std::fprintf(stderr, "idle_cpu_bench: the main menu did not open\n");
        return 1;
    }
    for (int i = 0; i < 120; ++i) e.Step();  // the opening slides and the first fetch end
    if (!push.baseUrl.empty()) {
        const auto wait = std::chrono::steady_clock::now();
        while (!platform::Push::GetPermissionSubscriptionState().subscriptionStatus.subscribed &&
               Since(wait) < 20)
            e.Step();
        if (!platform::Push::GetPermissionSubscriptionState().subscriptionStatus.subscribed) {
            std::fprintf(stderr, "idle_cpu_bench: the push stream did not open\n");
            return 1;
        }
    }
    clock.offset += 601;
    for (int i = 0; i < 3; ++i) e.Step();

    const int64_t frames0 = e.time().frameCount();
    const int drawn0 = uis.framesDrawn();
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    while (Since(t0) < seconds) e.Step();
    const double wall = Since(t0);
    const double cpu = CpuSeconds() - cpu0;
    std::printf("idle main menu (%s%s): target %d fps, %lld frames and %d redraws in %.1f s\n",
                useWindow ? "window" : "headless", push.baseUrl.empty() ? "" : ", push stream open",
                e.TargetFrameRate(), static_cast<long long>(e.time().frameCount() - frames0),
                uis.framesDrawn() - drawn0, wall);
    std::printf("cpu %.3f s = %.2f %% of one core\n", cpu, 100 * cpu / wall);
    if (!push.baseUrl.empty() &&
        !platform::Push::GetPermissionSubscriptionState().subscriptionStatus.subscribed) {
        std::fprintf(stderr, "idle_cpu_bench: the push stream closed during the run\n");
        return 1;
    }
    return 0;
}
