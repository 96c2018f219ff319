#pragma once
// The app, signed out, against a running reference service: the settings pointed at the
// service, the app state and the transport reset, in-memory stores, and a headless app with the
// Login and MainMenu scenes and Login loaded. Everything is put back when it goes; declare it
// after the service, so it goes first.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/game_instance_information.hpp"
#include "core/login_manager.hpp"
#include "core/network_constants.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "platform/http.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"
#include "platform/settings.hpp"
#include "scenes/login_scene.hpp"
#include "scenes/main_menu_scene.hpp"

namespace ab::e2e {

class E2eApp {
  public:
    // `settings` with hostUrl set to the service; `scene` receives what each MainMenu load built.
    E2eApp(const platform::Settings& settings, MainMenuScene* scene) : settings_(settings) {
        GameInstanceInformation::ResetStateForTests();
        LoginManager::pushStarted = false;
        auto& nc = NetworkConstants::GetInstance();
        nc.hostUrl = settings.hostUrl;
        nc.apiUri.clear();
        nc.velKey.clear();
        platform::Prefs::SetApp(std::make_unique<platform::Prefs>(""));
        platform::SecureStore::SetApp(std::make_unique<platform::MemorySecureStore>());
        app_ = std::make_unique<ui::UiTestApp>();
        poll_ = app_->engine().AddPhaseHook(engine::Phase::Poll,
                                            [] { platform::Http::PollCompleted(); });
        RegisterLoginScene(app_->engine());
        RegisterMainMenuScene(app_->engine(), scene);
        app_->LoadScene("Login");
    }
    ~E2eApp() {
        app_->engine().Quit();
        app_->Frame();
        poll_.Reset();
        app_.reset();
        GameInstanceInformation::ResetStateForTests();
        platform::Prefs::SetApp(nullptr);
        platform::SecureStore::SetApp(nullptr);
    }
    E2eApp(const E2eApp&) = delete;
    E2eApp& operator=(const E2eApp&) = delete;

    ui::UiTestApp& app() { return *app_; }
    ui::UiTestApp* operator->() { return app_.get(); }

    // Frames of `dt` with real pauses between them: answers come in real time.
    bool RunUntil(const std::function<bool()>& pred, double seconds = 20, double dt = 1.0 / 60) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app_->Frame(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Signs in by e-mail from the Login screen and waits until the main menu's controllers
    // have started; what went wrong, or "".
    std::string SignInByEmail(const std::string& email, const std::string& password) {
        ui::UiTestApp& a = *app_;
        constexpr double kSeconds = 30, kDt = 1.0 / 30;
        if (!RunUntil(
                [&] {
                    engine::GameObject* p = a.FindPath("LoginCanvas/LoginPanel");
                    return p && p->activeInHierarchy();
                },
                kSeconds, kDt))
            return "the login panel did not show";
        for (std::string e : {a.TapPath("LoginCanvas/LoginPanel/EmailButton"),
                              a.TypeInto("LoginCanvas/EmailPanel/SignIn/Email", email),
                              a.TypeInto("LoginCanvas/EmailPanel/SignIn/Password", password),
                              a.TapPath("LoginCanvas/EmailPanel/SignIn/Submit")})
            if (!e.empty()) return e;
        if (!RunUntil([&] { return a.engine().ActiveSceneName() == "MainMenu"; }, kSeconds, kDt))
            return "the main menu did not load";
        a.Frame();  // the scene's controllers start
        return "";
    }

  private:
    platform::ScopedSettings settings_;
    std::unique_ptr<ui::UiTestApp> app_;
    engine::Subscription poll_;
};

}  // namespace ab::e2e
