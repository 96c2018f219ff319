#pragma once
// A headless engine on the manual clock with the scripted HTTP backend polled once per frame,
// a signed-in transport and a "Login" scene to return to.
#include <gtest/gtest.h>

#include <memory>

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/test_app.hpp"
#include "platform/fake_http.hpp"
#include "platform/http.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"
#include "platform/settings.hpp"
#include "tests/support/app_state.hpp"

namespace ab::test_support {

inline constexpr const char* kApiUri = "https://svc.test/api/";
inline constexpr const char* kSessionKey = "session-key-7f3a";

// Owns the tasks under test; its object survives scene loads, like the heartbeat manager.
class TaskOwner : public engine::Component {};

class TransportFixture : public ::testing::Test {
  protected:
    TransportFixture() {
        log::SetEnabled(true);
        app.engine().RegisterScene("Login", [](engine::Engine& e) { e.CreateObject("LoginRoot"); });
        app.LoadScene("Login");
        auto* host = app.engine().CreateObject("Host");
        host->MarkDontDestroy();
        owner = host->AddComponent<TaskOwner>();
    }

    test_support::ScopedAppState state{kApiUri, kSessionKey};
    platform::ScopedSettings settings{platform::Settings{}};
    std::shared_ptr<platform::FakeHttp> fake = std::make_shared<platform::FakeHttp>();
    platform::ScopedHttpBackend useFake{fake};
    engine::TestApp app;
    engine::Subscription poll =
        app.engine().AddPhaseHook(engine::Phase::Poll, [] { platform::Http::PollCompleted(); });
    TaskOwner* owner = nullptr;
};

}  // namespace ab::test_support
