#pragma once
// The common ground of scene tests: the app's state scoped to the test (in-memory stores, no
// scene build errors), default settings, the scripted HTTP backend polled once per frame, a
// headless app on the manual clock, a signed-in parent, and the questions every screen's tests
// ask (shown?, how many requests?, which parameters?, which dialogs?). A screen's fixture
// derives from it and adds its scene and its own helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "core/error_dialog_manager.hpp"
#include "core/game_instance_information.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "platform/fake_http.hpp"
#include "platform/http.hpp"
#include "platform/settings.hpp"
#include "tests/support/app_state.hpp"

namespace ab::test_support {

// The session a login answer would have left.
struct SignedIn {
    std::string apiUri = "https://svc.test/api/";
    std::string velKey = "scene-session-key";
    std::string imageUri;
    bool hasKid = true;
};

class SceneFixture : public ::testing::Test {
  protected:
    explicit SceneFixture(const SignedIn& session = {}) : state(session.apiUri, session.velKey) {
        log::SetEnabled(true);
        ClientInfo user;
        user.apiUri = protocol::Text(session.apiUri);
        user.velKey = protocol::Text(session.velKey);
        if (!session.imageUri.empty()) user.imageUri = protocol::Text(session.imageUri);
        user.hasKid = session.hasKid;
        GameInstanceInformation::currentUser = user;
    }

    bool Shown(const std::string& path) {
        engine::GameObject* g = app.FindPath(path);
        return g && g->activeInHierarchy();
    }
    bool Shown(const engine::Ref<engine::GameObject>& g) {
        return g && g.get()->activeInHierarchy();
    }
    size_t Sent(const std::string& route) { return fake->RequestsTo(route).size(); }
    // The parameter string of the latest request to `route`, "<none>" before the first.
    std::string LastParams(const std::string& route) {
        auto r = fake->RequestsTo(route);
        return r.empty() ? "<none>" : platform::FakeHttp::ServiceParams(r.back()).value_or("<bad>");
    }
    // The texts of the open dialog boxes, oldest first.
    std::vector<std::string> Dialogs() {
        std::vector<std::string> texts;
        if (ErrorDialogManager* m = ErrorDialogManager::instance.get())
            for (auto& d : m->dialogs())
                if (engine::GameObject* g = d.get())
                    if (auto* t = g->GetComponentInChildren<ui::Text>()) texts.push_back(t->text());
        return texts;
    }
    size_t DialogCount() { return Dialogs().size(); }

    ScopedAppState state;
    platform::ScopedSettings settings{platform::Settings{}};
    std::shared_ptr<platform::FakeHttp> fake = std::make_shared<platform::FakeHttp>();
    platform::ScopedHttpBackend useFake{fake};
    ui::UiTestApp app;
    engine::Subscription poll =
        app.engine().AddPhaseHook(engine::Phase::Poll, [] { platform::Http::PollCompleted(); });
};

}  // namespace ab::test_support
