// A whole app frame while the add-kid panel scans: the MainMenu scene headless at 540 x 960, a
// camera delivering a 1280 x 720 frame every frame with a QR code in it that is not the game's
// (so scanning never stops and a frame goes to the scanner whenever it is idle; frames run back to
// back here, faster than one decode). Goal: the frames that hand a frame to the scanner stay under
// 8 ms. Counters in milliseconds over the iteration's frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "kids/connection_panels.hpp"
#include "kids/qr_manager.hpp"
#include "platform/camera.hpp"
#include "platform/fake_http.hpp"
#include "platform/http.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"
#include "protocol/routes.hpp"
#include "scenes/main_menu_scene.hpp"
#include "tests/support/camera_frames.hpp"

using namespace ab;
using Clock = std::chrono::steady_clock;

namespace {

void BM_ScanningPanelFrame(benchmark::State& state) {
    GameInstanceInformation::ResetStateForTests();
    platform::Prefs::SetApp(std::make_unique<platform::Prefs>(""));
    platform::SecureStore::SetApp(std::make_unique<platform::MemorySecureStore>());
    auto& nc = NetworkConstants::GetInstance();
    nc.apiUri = "https://svc.test/api/";
    nc.velKey = "bench-session";
    ClientInfo user;
    user.apiUri = protocol::Text(nc.apiUri);
    user.velKey = protocol::Text(nc.velKey);
    user.hasKid = true;
    GameInstanceInformation::currentUser = user;
    GameInstanceInformation::isNotFirstLogin = true;
    auto fake = std::make_shared<platform::FakeHttp>();
    fake->Queue(std::string(protocol::apiKey_GETCONNECTEDKIDUSERS),
                platform::FakeAnswer::Service(
                    R"({"a":[{"I":7,"N":"Ali","H":"3|0|24|24|0|24|24","D":"Tablet"}]})"));
    {
        platform::ScopedHttpBackend useFake{fake};
        ui::UiTestApp app;
        auto poll =
            app.engine().AddPhaseHook(engine::Phase::Poll, [] { platform::Http::PollCompleted(); });
        MainMenuScene scene;
        RegisterMainMenuScene(app.engine(), &scene);
        app.LoadScene("MainMenu");
        app.RunFor(1);
        const platform::CameraFrame frame =
            test_support::DeskFrame(1280, 720, "https://ornek.com.tr/kampanya", 8);
        QRManager* qr = scene.connections.kidScanner;
        qr->listCameras = [] { return std::vector<platform::CameraDevice>{{"bench", "Bench"}}; };
        qr->openCamera = [frame](const std::string& name) {
            return std::make_unique<platform::CameraPicture>(
                name, std::make_unique<test_support::PictureCamera>(std::vector{frame}));
        };
        OpenAddKidPanel(scene.connections);
        app.RunUntil([&] { return qr->decodeAttempts() > 3; }, 60);

        std::vector<double> all, decoding;
        for (auto _ : state) {
            const int before = qr->decodeAttempts();
            auto t0 = Clock::now();
            app.Frame();
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            all.push_back(ms);
            if (qr->decodeAttempts() > before) decoding.push_back(ms);
        }
        auto report = [&](std::vector<double>& v, const char* name) {
            if (v.empty()) return;
            std::sort(v.begin(), v.end());
            state.counters[std::string(name) + "_median_ms"] = v[v.size() / 2];
            state.counters[std::string(name) + "_p95_ms"] = v[v.size() * 95 / 100];
            state.counters[std::string(name) + "_max_ms"] = v.back();
        };
        report(all, "frame");
        report(decoding, "decoding_frame");
        state.counters["decodes"] = double(decoding.size());
    }
    GameInstanceInformation::ResetStateForTests();
    platform::Prefs::SetApp(nullptr);
    platform::SecureStore::SetApp(nullptr);
}
BENCHMARK(BM_ScanningPanelFrame)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
