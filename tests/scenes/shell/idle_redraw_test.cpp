// A main menu left alone must stop drawing: a low idle frame rate saves power only when the
// frames it runs cost nothing.
#include "engine/ui/ui_system.hpp"
#include "scenes/main_menu_scene.hpp"
#include "tests/scenes/shell/main_menu_fixture.hpp"

namespace ab {
namespace {

using IdleRedrawTest = MainMenuFixture;

TEST_F(IdleRedrawTest, TheAppsMainMenuAtRestDrawsNothing) {
    protocol::ClientInfo user;
    user.hasKid = true;
    GameInstanceInformation::currentUser = user;
    // The dashboard's hint button bounces until the first skill category is opened; after that
    // nothing on the page moves by itself.
    GameInstanceInformation::displayedDashTutorial = true;
    fake->SetFallback(platform::FakeAnswer::Service(R"({"a":[]})"));
    RegisterMainMenuScene(app.engine());
    app.LoadScene(kMainMenuSceneName);
    app.RunFor(5);  // slides, fades, springs and the first kid-list fetch are over
    ui::UiSystem& ui = ui::UiSystem::For(app.engine());
    const int drawn = ui.framesDrawn();
    app.RunFor(3);
    EXPECT_EQ(ui.framesDrawn(), drawn);
}

}  // namespace
}  // namespace ab
