// The app's forms with the on-screen keyboard up: every field tapped by a finger, and the button
// that sends the form, stay above the keyboard and below the top of the screen (the Login forms
// slide up for it; the feedback form and the linking card sit above it as they are).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/game_object.hpp"
#include "engine/ui/keyboard.hpp"
#include "scenes/login_scene.hpp"
#include "scenes/main_menu_scene.hpp"
#include "shell/feedback_script.hpp"
#include "shell/main_menu_manager.hpp"
#include "signin/account_linking.hpp"
#include "signin/account_merger.hpp"
#include "tests/scenes/keyboard/keyboard_clearance.hpp"
#include "tests/support/scene_fixture.hpp"

namespace ab {
namespace {

using namespace test_support;

class FormsTest : public SceneFixture {
  protected:
    FormsTest() { app.driver().touchInput = true; }
    void ExpectClear(const std::string& field, engine::GameObject* button) {
        ExpectClearOfKeyboard(app, field, button);
    }
};

TEST_F(FormsTest, LoginFormsSlideTheirFieldsAndButtonsClearOfTheKeyboard) {
    LoginScene login;
    RegisterLoginScene(app.engine(), &login);
    app.LoadScene("Login");
    app.RunFor(0.5);
    for (const char* panel : {"Email", "Phone"}) {
        const std::string root = std::string("LoginCanvas/") + panel + "Panel";
        ASSERT_EQ(app.TapPath(std::string("LoginCanvas/LoginPanel/") + panel + "Button"), "");
        app.RunFor(0.5);
        const std::string id = std::string(panel) == "Email" ? "Email" : "Phone";
        for (const char* f : {"Password"})
            ExpectClear(root + "/SignIn/" + f, app.FindPath(root + "/SignIn/Submit"));
        ExpectClear(root + "/SignIn/" + id, app.FindPath(root + "/SignIn/Submit"));
        // The tabs are above the screen while the form is lifted: the keyboard goes first.
        app.PressKey(engine::kBackKey);
        app.RunFor(0.3);
        ASSERT_EQ(app.TapPath(root + "/Tabs/SignUpTab"), "");
        app.RunFor(0.3);
        for (const std::string f : {"Name", "Surname", id.c_str(), "Password"})
            ExpectClear(root + "/SignUp/" + f, app.FindPath(root + "/SignUp/Submit"));
        app.PressKey(engine::kBackKey);  // the keyboard
        app.RunFor(0.3);
        app.PressKey(engine::kBackKey);  // the form
        app.RunFor(0.5);
    }
}

TEST_F(FormsTest, TheFeedbackFormAndTheLinkingCardLieAboveTheKeyboard) {
    MainMenuScene scene;
    RegisterMainMenuScene(app.engine(), &scene);
    fake->SetFallback(platform::FakeAnswer::Service(R"({"a":[],"c":[]})"));
    app.LoadScene("MainMenu");
    app.RunFor(1);
    scene.feedback.script->ToggleFeedbackMenu(true);
    app.RunFor(0.3);
    ExpectClear("MainMenu/FeedbackPanel/Body/Form/Message", &scene.feedback.send->gameObject());

    scene.shell.menu->OpenMainPanel();
    scene.linking.settingsRow->onClick.Invoke();
    app.RunFor(1);
    scene.linking.email->onClick.Invoke();
    app.RunFor(0.3);
    ASSERT_TRUE(scene.linking.inputPanel->activeInHierarchy());
    for (ui::InputField* f : {scene.linking.key, scene.linking.secret}) {
        std::string path = f->gameObject().name();
        for (engine::GameObject* g = f->gameObject().parent(); g; g = g->parent())
            path = g->name() + "/" + path;
        ExpectClear(path, &scene.linking.confirm->gameObject());
    }
}

}  // namespace
}  // namespace ab
