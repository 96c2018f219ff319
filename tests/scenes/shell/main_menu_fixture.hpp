#pragma once
// The real MainMenu scene on a headless 540 x 960 screen with a manual clock, in-memory stores
// and a scripted HTTP backend.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "platform/fake_http.hpp"
#include "platform/http.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"
#include "scenes/main_menu_scene.hpp"
#include "shell/back_to_exit_app.hpp"
#include "shell/main_menu_manager.hpp"
#include "shell/navigation.hpp"
#include "tests/support/app_state.hpp"

namespace ab {

class MainMenuFixture : public ::testing::Test {
  protected:
    test_support::ScopedAppState state;
    std::shared_ptr<platform::FakeHttp> fake = std::make_shared<platform::FakeHttp>();
    platform::ScopedHttpBackend useFake{fake};
    ui::UiTestApp app;
    engine::Subscription poll;
    Navigation* nav = nullptr;
    MainMenuManager* menu = nullptr;
    BackToExitApp* guard = nullptr;
    int dashboardRefreshes = 0;
    MainMenuShell shell;
    SettingsPage settings;

    void SetUp() override {
        poll =
            app.engine().AddPhaseHook(engine::Phase::Poll, [] { platform::Http::PollCompleted(); });
    }

    // Loads the scene for a parent with or without a kid and lets it start.
    void Load(bool hasKid = true) {
        protocol::ClientInfo user;
        user.hasKid = hasKid;
        GameInstanceInformation::currentUser = user;
        // The dashboard hook is set before the scene starts, as the dashboard would.
        app.engine().RegisterScene(kMainMenuSceneName, [this](engine::Engine& e) {
            // The shell with the settings page, which belongs to the shell subsystem.
            shell = BuildMainMenuScene(e);
            settings = BuildSettingsPage(shell);
            shell.navigation->refreshDashboard = [this] { ++dashboardRefreshes; };
        });
        app.LoadScene(kMainMenuSceneName);
        ASSERT_NE(shell.root, nullptr);
        nav = shell.navigation;
        menu = shell.menu;
        guard = shell.exitGuard;
        app.Frame();
        app.Frame();
    }

    engine::GameObject* Find(const std::string& path) { return app.FindPath(path); }
    engine::GameObject* Page(int i) { return nav->Page(i); }
    ui::Vec2 PagePos(int i) { return ui::RectOf(Page(i))->anchoredPosition(); }
    bool Shown(const std::string& path) {
        engine::GameObject* go = Find(path);
        return go && go->activeInHierarchy();
    }
    void Settle() { app.RunFor(0.4); }
    void GoTo(int page) {
        nav->SwitchToCanvas(page);
        Settle();
        ASSERT_EQ(nav->canvasIndex(), page);
    }

    // One finger in screen pixels (origin lower-left): begins at `from`, moves through each
    // point (one frame each) and ends at the last point.
    void Finger(ui::Vec2 from, std::initializer_list<ui::Vec2> moves, bool end = true) {
        auto& in = app.engine().input();
        in.InjectTouch(0, engine::TouchPhase::Began, {from.x, from.y});
        app.Frame();
        ui::Vec2 last = from;
        for (ui::Vec2 m : moves) {
            in.InjectTouch(0, engine::TouchPhase::Moved, {m.x, m.y});
            app.Frame();
            last = m;
        }
        if (end) {
            in.InjectTouch(0, engine::TouchPhase::Ended, {last.x, last.y});
            app.Frame();
        }
    }
    // A sideways swipe across the middle of the page area: dx > 0 moves the finger right.
    void SwipeX(float dx) { Finger({270 - dx / 2, 600}, {{270, 600}, {270 + dx / 2, 600}}); }
};

}  // namespace ab
