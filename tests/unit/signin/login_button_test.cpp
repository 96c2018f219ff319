// The provider buttons: each method reaches its own flow, and a flow not built yet only logs.
#include <gtest/gtest.h>

#include <string>

#include "common/log.hpp"
#include "engine/core/test_app.hpp"
#include "engine/ui/selectables.hpp"
#include "signin/login_button_behavior.hpp"

namespace ab {
namespace {

using Method = LoginButtonBehavior::LoginMethod;

// Each case builds its own app and button, clicks once, then compares the flow counters and the
// captured log lines. The two flow hooks are static members of LoginButtonBehavior, so they carry
// over between cases unless cleared.
TEST(LoginButtonBehavior, ClickReachesTheMethodsFlowOrLogs) {
    log::SetEnabled(true);
    log::SetStderr(false);
    struct Case {
        Method method;
        bool hooksSet;
        int facebook, twitter;  // calls expected
        const char* line;       // log line expected, "" for none of the three
    };
    const Case cases[] = {
        {Method::None, true, 0, 0, "No login method selected"},
        {Method::Google, true, 0, 0, ""},
        {Method::Facebook, true, 1, 0, ""},
        {Method::Twitter, true, 0, 1, ""},
        {Method::Facebook, false, 0, 0, "Facebook sign-in is not available in this build"},
        {Method::Twitter, false, 0, 0, "Twitter sign-in is not available in this build"},
    };
    // Each case is checked against all three messages, so a wrong extra one fails too. Google's ""
    // equals none of them, so none may appear.
    const char* allLines[] = {"No login method selected",
                              "Facebook sign-in is not available in this build",
                              "Twitter sign-in is not available in this build"};
    for (const auto& c : cases) {
        SCOPED_TRACE("method " + std::to_string(static_cast<int>(c.method)) +
                     (c.hooksSet ? " with flows" : " without flows"));
        int facebook = 0, twitter = 0;
        if (c.hooksSet) {
            // These lambdas refer to counters local to this pass of the loop, so the hooks must
            // not outlive it.
            LoginButtonBehavior::facebookLogin = [&] { ++facebook; };
            LoginButtonBehavior::twitterLogin = [&] { ++twitter; };
        }
        engine::TestApp app;
        auto* object = app.engine().CreateObject("ProviderButton");
        auto* button = object->AddComponent<ui::Button>();
        object->AddComponent<LoginButtonBehavior>()->loginMethod = c.method;
        app.Frame();  // Start registers the click action on the button

        log::Capture lines;
        button->onClick.Invoke();
        EXPECT_EQ(facebook, c.facebook);
        EXPECT_EQ(twitter, c.twitter);
        for (const char* line : allLines)
            EXPECT_EQ(lines.Contains(line), std::string(c.line) == line) << line;
        // Clearing the hooks drops the references to this pass's counters and gives the "without
        // flows" cases the empty hooks they rely on.
        LoginButtonBehavior::facebookLogin = nullptr;
        LoginButtonBehavior::twitterLogin = nullptr;
    }
    // The loop has EXPECT checks and no ASSERT, so a failed check still reaches this line.
    log::SetStderr(true);
}

}  // namespace
}  // namespace ab
