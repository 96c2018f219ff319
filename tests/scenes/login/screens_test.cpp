// Renders each Login screen headless. The pictures go to ANNEBABA_SCREENSHOT_DIR when it is set
// (the documentation's screenshots), else to a temporary folder.
#include <cstdlib>
#include <set>

#include "login_fixture.hpp"
#include "platform/atomic_file.hpp"
#include "shell/update_prompt_script.hpp"

namespace ab::login_test {
namespace {

// Drives one running app through the Login screens and saves a PNG of each. The steps share state,
// so their order matters: text typed for one picture is still in the fields for the next, and
// dialogs are closed before another panel opens. Each picture is checked against all earlier ones.
TEST_F(LoginSceneTest, EveryScreenRendersAndLooksDifferent) {
    const char* env = std::getenv("ANNEBABA_SCREENSHOT_DIR");
    const fs::path out = env && *env ? fs::path(env) : dir / "shots";
    fs::create_directories(out);
    std::set<std::string> pictures;
    // The ASSERTs leave only this lambda, so a failed picture fails the test but the walk goes on
    // to the next screen.
    auto shoot = [&](const std::string& name) {
        app.RunFrames(2);
        const fs::path file = out / ("login_" + name + ".png");
        ASSERT_TRUE(app.SavePng(file.string())) << name;
        auto bytes = platform::ReadWholeFile(file);
        ASSERT_TRUE(bytes && bytes->size() > 1000) << name;
        // insert reports false when identical bytes are already in the set, which catches a step
        // that left the display unchanged.
        EXPECT_TRUE(pictures.insert(*bytes).second) << name << " looks like an earlier screen";
    };

    Open();
    shoot("provider_choice");
    manager().OpenEmailPanel();
    ASSERT_EQ(app.TypeInto("LoginCanvas/EmailPanel/SignIn/Email", "ayse@example.com"), "");
    ASSERT_EQ(app.TypeInto("LoginCanvas/EmailPanel/SignIn/Password", "gizli123"), "");
    shoot("email_sign_in");
    ASSERT_EQ(app.TapPath("LoginCanvas/EmailPanel/Tabs/SignUpTab"), "");
    ASSERT_EQ(app.TypeInto("LoginCanvas/EmailPanel/SignUp/Name", "Ayşe"), "");
    ASSERT_EQ(app.TypeInto("LoginCanvas/EmailPanel/SignUp/Email", "ayse..yilmaz@example"), "");
    ASSERT_EQ(app.TypeInto("LoginCanvas/EmailPanel/SignUp/Password", "gizli123"), "");
    shoot("email_sign_up");
    // A long address: clipped to its field, scrolled so the caret at its end shows.
    ASSERT_EQ(app.TypeInto("LoginCanvas/EmailPanel/SignUp/Email",
                           ".ve.cok.uzun.bir.adres.daha@ornek-bir-alan-adi.com.tr"),
              "");
    shoot("long_text_in_field");
    ASSERT_EQ(app.TapPath("LoginCanvas/EmailPanel/SignUp/Submit"), "");
    shoot("validation_dialog");
    CloseDialogs();
    manager().OpenPhonePanel();
    shoot("phone_sign_in");
    fake->Queue(kLoginRoute, platform::FakeAnswer::Service(R"({"err":"x"})"));
    // Holding the answer keeps the login pending, so the busy picture can be taken; once released,
    // the wait must end before the dialogs are closed.
    fake->Hold(true);
    manager().Login(LoginService::Phone, "05550001122", "x");
    shoot("busy");
    fake->Hold(false);
    ASSERT_TRUE(app.RunUntil([&] { return !manager().waitForResponse(); }, 2));
    CloseDialogs();
    manager().OpenLoginPanel();
    UpdatePromptScript::instance.get()->OpenUpdatePanel();
    shoot("update_panel");
}

}  // namespace
}  // namespace ab::login_test
