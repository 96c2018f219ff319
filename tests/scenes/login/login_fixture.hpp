/*
 * Tests drive the Login scene while the outside world is replaced: requests end in a scripted
 * backend, preferences and secrets in scoped stores, and opened links in a recorder. Setup resets
 * the process-wide statics and registers Login and the main menu; opening the scene then runs the
 * frame in which its controller starts, and a hook in the Poll phase hands finished requests back
 * to the app. What the controller reads at its start, such as stored credentials or a held
 * backend, must therefore be in place before the scene is opened. Afterwards a test taps or calls
 * the manager, runs frames and reads back the recorded requests.
 */
#pragma once
// The Login scene headless on the manual clock, with the scripted HTTP backend, memory stores,
// a pinned device identifier and a stand-in main menu that runs the session start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "core/authentication_script.hpp"
#include "core/error_dialog_manager.hpp"
#include "core/game_instance_information.hpp"
#include "core/login_manager.hpp"
#include "core/network_constants.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "platform/device_info.hpp"
#include "platform/fake_http.hpp"
#include "platform/http.hpp"
#include "platform/links.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"
#include "platform/settings.hpp"
#include "protocol/params.hpp"
#include "scenes/login_scene.hpp"
#include "tests/support/app_state.hpp"
#include "tests/support/dialog_texts.hpp"

namespace ab::login_test {

namespace fs = std::filesystem;

inline constexpr const char* kHostUrl = "https://login.test/api/";
inline constexpr const char* kLoginRoute = "yrdqr";

// A login answer of an accepted sign-in.
inline std::string Accepted(int curVer = 1210, bool aR = false, const std::string& extra = "") {
    // `extra` is pasted between the last pair and the closing brace, so it must bring its own
    // leading comma, as in `,"fbe":[]`.
    return R"({"apiUri":"https://svc.test/api/","staticUri":"https://svc.test/static/",)"
           R"("velKey":"sess-42","segment":1,"id":7,"curVer":)" +
           std::to_string(curVer) + R"(,"hasKid":false,"imageUri":"https://svc.test/img/",)" +
           R"("feed":0,"aR":)" + (aR ? "true" : "false") + R"(,"cv":"")" + extra + "}";
}

// The pairs every form sends after its own ones, in order.
inline std::string DeviceTail() {
    // The optional j, k and l and the closing n come after i, so callers append them. The fixed e
    // matches only while the device identifier is the one the fixture's constructor sets.
    return protocol::ParamBuilder()
        .Add("e", "device-A")
        .Add("f", platform::DeviceModel())
        .Add("g", platform::OperatingSystem())
        .Add("h", 1)
        .Add("i", "1210")
        .Str();
}

class LoginSceneTest : public ::testing::Test {
  protected:
    // The statics reset here belong to the process, not to the scene, so a value left by an
    // earlier test would otherwise show up in this one.
    LoginSceneTest() {
        log::SetEnabled(true);
        log::SetStderr(false);
        LoginManager::pushStarted = false;
        LoginManager::initializePush = nullptr;
        // Process id and test name together keep test programs running at the same time out of
        // each other's directory.
        dir = fs::temp_directory_path() /
              ("login-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Needs `dir`, because the data directory is derived from it.
        SetDevice("device-A");

        // The addresses start empty, so a test that finds them filled knows its own login did it.
        auto& nc = NetworkConstants::GetInstance();
        nc.hostUrl = kHostUrl;
        nc.apiUri.clear();
        nc.staticUri.clear();
        nc.velKey.clear();

        RegisterLoginScene(app.engine());
        app.engine().RegisterScene("MainMenu", [this](engine::Engine& e) {
            auto* root = e.CreateObject("MainMenuRoot");
            auto* auth = root->AddComponent<AuthenticationScript>();
            auth->k_Manager = [this] { ++kidFetches; };
        });
    }
    ~LoginSceneTest() override {
        log::SetStderr(true);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Starts from the current settings, so a second call in mid-test changes the identifier and
    // keeps the rest.
    void SetDevice(const std::string& id) {
        platform::Settings s = platform::Settings::Get();
        s.deviceId = id;
        s.dataDir = (dir / "data").string();
        s.packageId = "com.annebaba.test";
        platform::Settings::Set(s);
    }
    // Credentials as an earlier run stored them.
    void StoreCredentials(LoginService type, const std::string& token, const std::string& secret) {
        platform::Prefs::App().SetInt("loginType", GameInstanceInformation::Number(type));
        platform::SecureStore::App().Set("authToken", token);
        platform::SecureStore::App().Set("secretKey", secret);
    }
    // Loads Login and runs the frame in which its controller starts.
    void Open() {
        app.LoadScene("Login");
        app.Frame();
    }
    // Looks the instance up on each call, so it follows a reloaded scene. Call it only while Login
    // is loaded.
    LoginManager& manager() {
        auto* m = LoginManager::instance.get();
        EXPECT_NE(m, nullptr);
        return *m;
    }
    std::vector<platform::HttpRequest> Logins() const { return fake->RequestsTo(kLoginRoute); }
    // The parameter string of the n-th login request.
    std::string LoginParams(size_t n = 0) const {
        auto reqs = Logins();
        // A missing request becomes readable text: LoginParams(2) after two sends gives "<no
        // request 2>", which then shows up in the failed comparison.
        if (n >= reqs.size()) return "<no request " + std::to_string(n) + ">";
        return platform::FakeHttp::ServiceParams(reqs[n]).value_or("<undecodable>");
    }
    // Keeps the order of sending. Text that does not parse gives an empty list.
    static std::vector<std::string> Names(const std::string& params) {
        std::vector<std::string> out;
        if (auto p = protocol::Params::Parse(params))
            for (const auto& [name, value] : p->Pairs()) out.push_back(name);
        return out;
    }
    static std::optional<std::string> Param(const std::string& params, const std::string& name) {
        if (auto p = protocol::Params::Parse(params)) return p->Get(name);
        return std::nullopt;
    }
    // Texts of the open dialog boxes, oldest first.
    std::vector<std::string> Dialogs() { return test_support::OpenDialogTexts(); }
    void CloseDialogs() {
        if (auto* d = ErrorDialogManager::instance.get()) d->CloseErrorPanel();
    }
    // False for a path that does not exist as well as for a hidden object, and a hidden parent
    // hides its children.
    bool Shown(const std::string& path) {
        auto* go = app.FindPath(path);
        return go && go->activeInHierarchy();
    }
    // The links the app asked the system to open, recorded instead of opened.
    const std::vector<std::string>& OpenedLinks() const { return links.opened(); }
    bool WaitForScene(const std::string& name, double seconds = 2) {
        return app.RunUntil([&] { return app.engine().ActiveSceneName() == name; }, seconds);
    }

    // Members are destroyed in reverse order: the poll hook goes first, then the app, and only
    // then the backend, settings and stores that the app uses.
    fs::path dir;
    platform::LinkRecorder links;
    int kidFetches = 0;
    test_support::ScopedAppState state;
    platform::ScopedSettings settings{platform::Settings{}};
    std::shared_ptr<platform::FakeHttp> fake = std::make_shared<platform::FakeHttp>();
    platform::ScopedHttpBackend useFake{fake};
    ui::UiTestApp app;
    engine::Subscription poll =
        app.engine().AddPhaseHook(engine::Phase::Poll, [] { platform::Http::PollCompleted(); });
};

}  // namespace ab::login_test
