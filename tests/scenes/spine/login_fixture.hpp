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

namespace ab::test_support {

class LoginFixture : public ::testing::Test {
  protected:
    LoginFixture() {
        log::SetEnabled(true);
        GameInstanceInformation::ResetStateForTests();
        platform::Prefs::SetApp(std::make_unique<platform::Prefs>(""));
        platform::SecureStore::SetApp(std::make_unique<platform::MemorySecureStore>());
        auto& nc = NetworkConstants::GetInstance();
        nc.apiUri = "https://svc.test/api/";
        nc.velKey = "scene-session-key";
        RegisterLoginScene(app.engine());
    }
    ~LoginFixture() override {
        GameInstanceInformation::ResetStateForTests();
        platform::Prefs::SetApp(nullptr);
        platform::SecureStore::SetApp(nullptr);
        auto& nc = NetworkConstants::GetInstance();
        nc.apiUri.clear();
        nc.velKey.clear();
    }
    ErrorDialogManager& dialogs() { return *ErrorDialogManager::instance.get(); }
    engine::GameObject* panel() { return app.FindPath("Dialogs/ErrorPanel"); }

    platform::ScopedSettings settings{platform::Settings{}};
    std::shared_ptr<platform::FakeHttp> fake = std::make_shared<platform::FakeHttp>();
    platform::ScopedHttpBackend useFake{fake};
    ui::UiTestApp app;
    engine::Subscription poll =
        app.engine().AddPhaseHook(engine::Phase::Poll, [] { platform::Http::PollCompleted(); });
};

}  // namespace ab::test_support
