#pragma once
// For benchmarks of one main-menu screen: a headless app signed in as a parent with a kid
// (session state set directly, no Login scene), in-memory stores, and a scripted service.
// Script the routes on `fake`, then Load(); everything is put back when it goes.
#include <memory>

#include "core/game_instance_information.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "platform/fake_http.hpp"
#include "platform/http.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"
#include "platform/settings.hpp"
#include "protocol/json_record.hpp"
#include "scenes/main_menu_scene.hpp"

namespace ab::bench {

struct ScriptedMainMenu {
    platform::ScopedSettings settings{platform::Settings{}};
    std::shared_ptr<platform::FakeHttp> fake = std::make_shared<platform::FakeHttp>();
    platform::ScopedHttpBackend useFake{fake};
    std::unique_ptr<ui::UiTestApp> app;
    engine::Subscription poll;

    ScriptedMainMenu() {
        GameInstanceInformation::ResetStateForTests();
        platform::Prefs::SetApp(std::make_unique<platform::Prefs>(""));
        platform::SecureStore::SetApp(std::make_unique<platform::MemorySecureStore>());
        ClientInfo user;
        user.apiUri = protocol::Text("https://svc.test/api/");
        user.velKey = protocol::Text("bench-session-key");
        user.hasKid = true;
        GameInstanceInformation::currentUser = user;
    }
    // Loads the main menu; `built` receives what the scene built.
    void Load(MainMenuScene* built = nullptr) {
        app = std::make_unique<ui::UiTestApp>();
        poll = app->engine().AddPhaseHook(engine::Phase::Poll,
                                          [] { platform::Http::PollCompleted(); });
        RegisterMainMenuScene(app->engine(), built);
        app->LoadScene("MainMenu");
    }
    ~ScriptedMainMenu() {
        if (app) {
            app->engine().Quit();
            app->Frame();
        }
        poll.Reset();
        app.reset();
        GameInstanceInformation::ResetStateForTests();
        platform::Prefs::SetApp(nullptr);
        platform::SecureStore::SetApp(nullptr);
    }
    ScriptedMainMenu(const ScriptedMainMenu&) = delete;
    ScriptedMainMenu& operator=(const ScriptedMainMenu&) = delete;
};

}  // namespace ab::bench
