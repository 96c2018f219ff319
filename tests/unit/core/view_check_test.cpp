#include "core/view_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/login_manager.hpp"
#include "engine/core/test_app.hpp"
#include "kids/kid_manager.hpp"

namespace ab {
namespace {

bool Reported(const std::string& text) {
    const auto& all = SceneBuildErrors();
    return std::find(all.begin(), all.end(), text) != all.end();
}

// A builder that forgets a part gets one error per part, naming the controller and the part,
// when the scene is built: not a silent no-op when the part is first used.
TEST(ViewCheckTest, EveryMissingPartIsReportedByControllerAndName) {
    engine::TestApp app;
    ClearSceneBuildErrors();
    engine::GameObject* root = app.engine().CreateObject("Root");
    auto* km = root->AddComponent<KidManager>();
    auto* lm = root->AddComponent<LoginManager>();

    KidManager::View partial;
    partial.loading = root;
    partial.removalVerificationPanel = root;
    km->SetView(partial);
    EXPECT_FALSE(Reported("KidManager: the view part \"loading\" is missing"));
    EXPECT_TRUE(Reported("KidManager: the view part \"hsMenu\" is missing"));
    EXPECT_TRUE(Reported("KidManager: the view part \"avatarSprites\" is missing"));
    EXPECT_EQ(SceneBuildErrors().size(), 13u);

    ClearSceneBuildErrors();
    LoginManager::Hooks hooks;
    hooks.resetEmailForms = [] {};
    lm->SetHooks(hooks);
    EXPECT_TRUE(Reported("LoginManager: the view part \"resetPhoneForms\" is missing"));
    EXPECT_FALSE(Reported("LoginManager: the view part \"resetEmailForms\" is missing"));

    // A list part with one dead entry is missing too.
    ClearSceneBuildErrors();
    engine::GameObject* gone = app.engine().CreateObject("Gone");
    std::vector<engine::Ref<engine::GameObject>> list{root, gone};
    engine::Destroy(gone);
    app.Frame();
    EXPECT_FALSE(ViewCheck("Test").Require("list", list).ok());
    EXPECT_TRUE(ViewCheck("Test").Require("root", engine::Ref<engine::GameObject>(root)).ok());
    EXPECT_EQ(SceneBuildErrors(),
              std::vector<std::string>{"Test: the view part \"list\" is missing"});
    ClearSceneBuildErrors();
}

}  // namespace
}  // namespace ab
