// The hidden diagnostics panel on the settings page's version line.
#include "shell/show_info_for_debug.hpp"
#include "tests/scenes/notifications/notifications_fixture.hpp"

namespace ab::test_support {
namespace {

// Not a record: what the service sends is shown as it came, braces and all.
const std::string kText = "annebaba-service\nSunucu saati: 23.12.2026 14:00\n{\"not\":\"mapped\"}";

class DiagnosticsTest : public NotificationsFixture {
  protected:
    ShowInfoForDebug* debug() { return scene.debugInfo; }
    engine::GameObject* panel() { return debug()->view().debugInfoPanel.get(); }
    void ShowSettings() {
        scene.shell.navigation->SwitchToCanvas(3);
        app.RunFor(0.6);
    }
    void Tap(int times) {
        for (int i = 0; i < times; ++i) debug()->button()->onClick.Invoke();
        app.Frame();
    }
};

TEST_F(DiagnosticsTest, TheTenthTapShowsTheTextForFiveSecondsAndTapsMeanwhileDoNotCount) {
    fake->Queue(kDebugInfo, platform::FakeAnswer::Service(kText));
    SignIn();
    ShowSettings();
    ASSERT_TRUE(app.RunUntil([&] { return debug()->armed(); }, 5));
    EXPECT_EQ(debug()->view().infoText.get()->text(), kText);
    EXPECT_EQ(SentParams(kDebugInfo), std::vector<std::string>{""});

    Tap(9);
    EXPECT_FALSE(Shown(panel()));
    EXPECT_EQ(debug()->clickAmount(), 9);
    Tap(1);
    EXPECT_TRUE(Shown(panel()));
    EXPECT_EQ(debug()->clickAmount(), 0);
    Tap(25);  // while shown: not counted
    EXPECT_EQ(debug()->clickAmount(), 0);
    app.RunFor(4.8);
    EXPECT_TRUE(Shown(panel()));
    app.RunFor(0.4);
    EXPECT_FALSE(Shown(panel()));
    EXPECT_FALSE(debug()->displayingDebugInfoPanel());

    // Ten new taps are needed, however long apart.
    Tap(9);
    app.RunFor(600, 5);
    EXPECT_FALSE(Shown(panel()));
    Tap(1);
    EXPECT_TRUE(Shown(panel()));

    // Leaving the page while it shows, then coming back: hidden, counting from 0.
    scene.shell.navigation->SwitchToCanvas(0);
    app.RunFor(10);
    ShowSettings();
    EXPECT_FALSE(Shown(panel()));
    EXPECT_FALSE(debug()->displayingDebugInfoPanel());
    Tap(10);
    EXPECT_TRUE(Shown(panel()));
}

TEST_F(DiagnosticsTest, WithoutAnAnswerTheTapsDoNothing) {
    fake->Queue(kDebugInfo, platform::FakeAnswer::Failure(platform::HttpOutcome::TimedOut));
    SignIn();
    ShowSettings();
    app.RunFor(30);
    EXPECT_EQ(fake->CountTo(kDebugInfo), 1);
    EXPECT_FALSE(debug()->armed());
    Tap(30);
    EXPECT_EQ(debug()->clickAmount(), 0);
    EXPECT_FALSE(Shown(panel()));
}

}  // namespace
}  // namespace ab::test_support
