// annebaba: the parents' companion app, in a desktop window or headless.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include <chrono>
#include <thread>
#include <vector>

#include <cairo.h>
#include <time.h>

#include "activities/media_commands.hpp"
#include "common/log.hpp"
#include "core/login_manager.hpp"
#include "core/save_information.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/draw.hpp"
#include "engine/ui/driver.hpp"
#include "engine/ui/gallery.hpp"
#include "engine/ui/keyboard.hpp"
#include "engine/ui/picture.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/window_backend.hpp"
#include "notifications/notification_commands.hpp"
#include "platform/http.hpp"
#include "platform/prefs.hpp"
#include "platform/push.hpp"
#include "platform/push_channel.hpp"
#include "platform/secure_store.hpp"
#include "platform/settings.hpp"
#include "scenes/login_scene.hpp"
#include "scenes/main_menu_scene.hpp"
#include "signin/automation_browser.hpp"

namespace {

struct Options {
    bool headless = false;
    bool gallery = false;
    std::string script;
    int frames = -1;
    std::string screenshot;
    int width = 540;
    int height = 960;
    bool timings = false;
};

void PrintHelp() {
    std::puts(
        "Usage: annebaba [options]\n"
        "\n"
        "  --headless          run without a window (frames are drawn off screen)\n"
        "  --script FILE       run an automation scenario (see README, Automation);\n"
        "                      '-' reads commands from standard input and answers each\n"
        "  --frames N          run N frames, then stop (with --screenshot: take one picture)\n"
        "  --screenshot FILE   write the frame after --frames N as PNG\n"
        "  --gallery           open the widget gallery instead of the app\n"
        "  --size WxH          window or frame size in pixels (default 540x960)\n"
        "  --timings           print start-up and exit times and memory (for benchmarks)\n"
        "  --help, -h          show this text\n"
        "\n"
        "A failed scenario step prints the reason and exits with status 1.\n");
    std::fputs(ab::platform::SettingsHelp().c_str(), stdout);
}

// The quit-time logout is waited for this long at most.
constexpr double kQuitWait = 0.3;

// --timings: the wall clock in seconds since the epoch, to the microsecond (what a shell's
// EPOCHREALTIME gives, so a script can measure from before the program started).
std::string WallClock() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%06ld", static_cast<long long>(ts.tv_sec),
                  ts.tv_nsec / 1000);
    return buf;
}
// A field of /proc/self/status in KiB ("VmRSS:").
long long StatusKib(std::string_view field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + field.size());
    return -1;
}

bool ParseInt(std::string_view s, int& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The app's own options (settings flags are taken out before). Returns false (with a message)
// on a bad command line.
bool ParseArgs(const std::vector<std::string>& args, Options& o) {
    const int n = static_cast<int>(args.size());
    for (int i = 0; i < n; ++i) {
        std::string_view a = args[static_cast<std::size_t>(i)];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= n) {
                std::fprintf(stderr, "annebaba: %s needs a value\n", what);
                return nullptr;
            }
            return args[static_cast<std::size_t>(++i)].c_str();
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--timings") {
            o.timings = true;
        } else if (a == "--gallery") {
            o.gallery = true;
        } else if (a == "--script") {
            const char* v = value("--script");
            if (!v) return false;
            o.script = v;
        } else if (a == "--frames") {
            const char* v = value("--frames");
            if (!v || !ParseInt(v, o.frames) || o.frames < 0) {
                std::fprintf(stderr, "annebaba: --frames needs a count\n");
                return false;
            }
        } else if (a == "--screenshot") {
            const char* v = value("--screenshot");
            if (!v) return false;
            o.screenshot = v;
        } else if (a == "--size") {
            const char* v = value("--size");
            if (!v) return false;
            std::string_view s = v;
            auto x = s.find('x');
            if (x == std::string_view::npos || !ParseInt(s.substr(0, x), o.width) ||
                !ParseInt(s.substr(x + 1), o.height) || o.width < 16 || o.height < 16) {
                std::fprintf(stderr, "annebaba: --size needs WIDTHxHEIGHT\n");
                return false;
            }
        } else {
            std::fprintf(stderr, "annebaba: unknown option %s (see --help)\n",
                         args[static_cast<std::size_t>(i)].c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string started = WallClock();
    // Settings: built-in defaults, overridden by ANNEBABA_* variables, overridden by flags.
    ab::platform::SettingsParse parsed = ab::platform::ParseSettings(argc, argv);
    if (!parsed.ok()) {
        std::fprintf(stderr, "annebaba: %s\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.helpRequested) {
        PrintHelp();
        return 0;
    }
    Options opt;
    if (!ParseArgs(parsed.rest, opt)) return 2;
    if (opt.timings) std::fprintf(stderr, "annebaba timing: main %s\n", started.c_str());
    ab::platform::Settings::Set(parsed.settings);
    ab::ui::OnScreenKeyboard::SetTouchFirst(parsed.settings.touchFirst);
    // Pushes come from the channel of the settings (the reference service's by default).
    ab::platform::PushChannelOptions push = ab::platform::PushChannelOptionsFromSettings();
    // The display connection starts now, on a worker, while the first frame is built (first:
    // it sets an environment variable, which no other thread may be reading meanwhile).
    if (!opt.headless) ab::ui::WindowBackend::PrepareVideo();
    // The keyring is probed and the credentials read while the window opens (the push
    // recipient too: the push client reads it on the main thread at the first login).
    ab::platform::SecureStore::PrepareApp(
        {std::string(ab::InformationKey(ab::Information::authToken)),
         std::string(ab::InformationKey(ab::Information::secretKey)),
         ab::LoginManager::kProviderTokenKey, push.storeKey});
    ab::platform::Push::SetBackend(ab::platform::MakePushChannel(std::move(push)));
    if (opt.headless && opt.script.empty() && opt.frames < 0) {
        std::fprintf(stderr, "annebaba: --headless needs --script FILE or --frames N\n");
        return 2;
    }
    if (!opt.screenshot.empty() && opt.frames < 0) opt.frames = 1;
    // The font configuration is read on a thread of Pango's own while the scene is made.
    ab::ui::PrepareText();

    std::unique_ptr<ab::engine::Clock> clock;
    ab::engine::ManualClock* manual = nullptr;
    if (opt.headless) {
        auto m = std::make_unique<ab::engine::ManualClock>();
        manual = m.get();
        clock = std::move(m);
    } else {
        clock = std::make_unique<ab::engine::SteadyClock>();
    }
    ab::engine::Engine engine(*clock);
    engine.screen().SetSize(opt.width, opt.height);

    // Finished HTTP transfers are handed to their callers once per frame.
    ab::engine::Subscription httpPoll =
        engine.AddPhaseHook(ab::engine::Phase::Poll, [] { ab::platform::Http::PollCompleted(); });

    ab::ui::RegisterGalleryScene(engine);
    ab::RegisterLoginScene(engine);
    ab::RegisterMainMenuScene(engine);

    engine.LoadScene(opt.gallery ? ab::ui::kGallerySceneName : ab::kLoginSceneName);
    ab::ui::UiSystem& ui = ab::ui::UiSystem::For(engine);

    bool firstFrameTold = false;
    auto tellFirstFrame = [&] {
        if (firstFrameTold || !opt.timings) return;
        firstFrameTold = true;
        std::fprintf(stderr, "annebaba timing: first-frame %s\n", WallClock().c_str());
    };
    ab::engine::Subscription firstFrame;
    if (opt.headless)
        firstFrame = engine.AddPhaseHook(ab::engine::Phase::EndOfFrame, [&] {
            if (ui.framesDrawn() > 0) tellFirstFrame();
        });

    ab::ui::WindowBackend window;
    ab::engine::Subscription pump;
    if (!opt.headless) {
        // The first frame, drawn while the window opens; shown as soon as it is open.
        engine.RunFrame();
        const auto mode = ab::platform::Settings::Get().windowPresent == "texture"
                              ? ab::ui::PresentMode::Texture
                              : ab::ui::PresentMode::Surface;
        if (!window.Open("annebaba", opt.width, opt.height, mode)) {
            std::fprintf(stderr, "annebaba: no window could be opened (try --headless)\n");
            return 1;
        }
        int w = 0, h = 0;
        window.DrawableSize(w, h);
        if (cairo_surface_t* first = ui.Frame(); first &&
                                                 w == cairo_image_surface_get_width(first) &&
                                                 h == cairo_image_surface_get_height(first)) {
            window.Present(first);
            tellFirstFrame();
        }
        engine.screen().SetSize(w, h);  // a HiDPI screen draws anew at its own size
        window.SetIcon(ab::ui::Picture::Asset("app/annebaba"));
        pump = engine.AddPhaseHook(ab::engine::Phase::Poll, [&] {
            if (!window.Pump(engine.input(), engine.screen())) engine.Quit();
            if (window.TakeExposed()) engine.RequestRedraw();
            // A minimized window is the desktop's "app in the background".
            if (auto paused = window.TakePauseChange()) engine.SendPause(*paused);
        });
        engine.SetIdleWait([&](double seconds) { window.WaitForEvent(seconds); });
        ui.target = [&](int tw, int th) { return window.FrameTarget(tw, th); };
        ui.presenter = [&](cairo_surface_t* f) {
            window.Present(f, ui.damage());
            tellFirstFrame();
        };
    }

    auto lastManualFrame = std::chrono::steady_clock::now();
    auto frame = [&] {
        if (manual) {
            // Headless frames skip idle time, but the network answers in real time: while a
            // request is in flight, app time does not run ahead of the wall clock, so a
            // script's wait for an answer means the seconds it says.
            constexpr auto kFrame = std::chrono::microseconds(16667);
            if (ab::platform::Http::InFlight() > 0)
                std::this_thread::sleep_until(lastManualFrame + kFrame);
            lastManualFrame = std::chrono::steady_clock::now();
            manual->Advance(1.0 / 60);
            engine.RunFrame();
        } else {
            engine.Step();
        }
    };
    ab::ui::UiDriver driver(engine, frame);
    ab::AddMediaCommands(driver);
    ab::AddNotificationCommands(driver);
    if (!opt.headless) {
        // In a window, pictures are read back from the window itself.
        driver.screenshotter = [&](const std::string& file) {
            ui.RenderIfNeeded();
            return window.SaveScreenshot(file);
        };
    }

    int status = 0;
    // A scenario plays the browser itself: the links the app opens stay in the run.
    if (!opt.script.empty()) ab::InstallAutomationBrowser(driver);
    if (opt.script == "-") {
        // Commands from a controlling program, answered line by line on standard output.
        ab::ui::RunInteractive(driver, std::cin, std::cout);
    } else if (!opt.script.empty()) {
        std::ifstream in(opt.script);
        if (!in) {
            std::fprintf(stderr, "annebaba: cannot read script %s\n", opt.script.c_str());
            return 1;
        }
        std::string error;
        status = ab::ui::RunScript(driver, in, error);
        if (status != 0)
            std::fprintf(stderr, "annebaba: script %s: %s\n", opt.script.c_str(), error.c_str());
    } else if (opt.frames >= 0) {
        driver.Frames(std::max(1, opt.frames));
    } else {
        engine.Run();
    }
    if (status == 0 && !opt.screenshot.empty() && !driver.Screenshot(opt.screenshot)) {
        std::fprintf(stderr, "annebaba: could not write %s\n", opt.screenshot.c_str());
        status = 1;
    }
    if (opt.timings)
        std::fprintf(stderr, "annebaba timing: quit %s rss-kib %lld peak-kib %lld\n",
                     WallClock().c_str(), StatusKib("VmRSS:"), StatusKib("VmHWM:"));
    // Quit: the quit broadcast starts the logout request. Its answer is waited for, briefly;
    // with nothing to send the app ends at once.
    if (!engine.HasQuit()) {
        engine.Quit();
        if (manual) manual->Advance(1.0 / 60);
        engine.RunFrame();
    }
    auto last = std::chrono::steady_clock::now();
    ab::platform::Http::FinishInFlight(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            if (manual) manual->Advance(std::chrono::duration<double>(now - last).count());
            last = now;
            engine.RunFrame();  // its poll hands the answer over
        },
        kQuitWait);
    ab::platform::Prefs::App().Flush();
    ab::platform::SecureStore::App().Flush();
    // Its worker ends here, while the libraries it used are still set up (not in a static
    // destructor after them).
    ab::platform::SecureStore::SetApp(nullptr);
    if (opt.timings) std::fprintf(stderr, "annebaba timing: exit %s\n", WallClock().c_str());
    return status;
}
