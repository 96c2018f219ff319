/*
 * Gives the Login scene tests a running app with replaced settings, stores and HTTP, and registers
 * the scene without loading it, so a test can fill the stores first.
 */
#pragma once
// The Login scene headless on the manual clock, with in-memory stores and the scripted HTTP
// backend polled once per frame.
#include <gtest/gtest.h>

#include <memory>

#include "common/log.hpp"
#include "core/error_dialog_manager.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "platform/fake_http.hpp"
#include "platform/http.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"
#include "platform/settings.hpp"
#include "scenes/login_scene.hpp"
#include "tests/support/app_state.hpp"

namespace ab::test_support {

class LoginFixture : public ::testing::Test {
  protected:
    LoginFixture() {
        log::SetEnabled(true);
        RegisterLoginScene(app.engine());
    }
    ErrorDialogManager& dialogs() { return *ErrorDialogManager::instance.get(); }
    engine::GameObject* panel() { return app.FindPath("Dialogs/ErrorPanel"); }

    // Members are destroyed in reverse order. The replaced state, settings and backend are
    // declared before the app and so outlive it, while the poll hook, declared last, goes before
    // the engine it is attached to.
    ScopedAppState state{"https://svc.test/api/", "scene-session-key"};
    platform::ScopedSettings settings{platform::Settings{}};
    std::shared_ptr<platform::FakeHttp> fake = std::make_shared<platform::FakeHttp>();
    platform::ScopedHttpBackend useFake{fake};
    ui::UiTestApp app;
    engine::Subscription poll =
        app.engine().AddPhaseHook(engine::Phase::Poll, [] { platform::Http::PollCompleted(); });
};

}  // namespace ab::test_support
