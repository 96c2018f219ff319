/*
 * Loads the real main menu scene and drives its page navigation, panel switching, back key and
 * exit question through taps, keys, injected touches and direct calls. After a switch a single
 * frame leaves the slide running, while Settle() carries it to its end, so the same fields are
 * read mid-slide in some tests and at rest in others. GameInstanceInformation::menuList ties the
 * parts together: an open back-key panel sits in it, swipes are ignored while it has entries, and
 * the exit question comes up only when the press did not close a panel.
 */
#include <gtest/gtest.h>

#include "engine/ui/selectables.hpp"
#include "engine/ui/widgets.hpp"
#include "main_menu_fixture.hpp"
#include "platform/prefs.hpp"
#include "shell/back_button_behavior.hpp"
#include "ui/adaptive_framerate_manager.hpp"
#include "ui/battery_saver.hpp"

namespace ab {
namespace {

using engine::GameObject;
using engine::KeyCode;
using engine::ScreenOrientation;

class MainMenuTest : public MainMenuFixture {};

// Children of MainMenu that must be hidden at the start; the test puts "MainMenu/" in front of
// each name. MainPanel is left out because it is the one panel shown then.
const char* kTaskPanels[] = {"AddKidPanel",        "AddDevicePanel", "HourSettingsPanel",
                             "FeedbackPanel",      "KidInfoPanel",   "ActivityDetailPanel",
                             "DashFavoritesPanel", "DashDetailPanel"};

TEST_F(MainMenuTest, StartsOnTheDashboardWithEverythingElseHidden) {
    Load();
    // Loading already counts as one entry to the dashboard, so 1 is the baseline that the later
    // refresh counts in these tests build on.
    EXPECT_EQ(dashboardRefreshes, 1);
    EXPECT_EQ(nav->canvasIndex(), 0);
    EXPECT_TRUE(Page(0)->activeSelf());
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(Page(i)->activeSelf()) << i;
    EXPECT_TRUE(Shown("MainMenu/MainPanel"));
    for (const char* p : kTaskPanels) EXPECT_FALSE(Shown(std::string("MainMenu/") + p)) << p;
    EXPECT_FALSE(Shown("MainMenu/ExitConfirmation"));
    EXPECT_FALSE(Shown("MainMenu/RaycastBlocker"));
    EXPECT_NE(engine::FindObject("NTFButton"), nullptr) << "the push intake finds the tab by name";
    // 300 and 100 pixels on a 1080-wide screen, so 150 and 50 here.
    EXPECT_FLOAT_EQ(nav->swipeDistanceX(), 150);
    EXPECT_FLOAT_EQ(nav->swipeDistanceY(), 50);
    EXPECT_EQ(ui::RectOf(nav->view().buttonBackdrop.get())->anchoredPosition(),
              nav->backDropPositions()[0]);
    EXPECT_EQ(nav->backDropPositions()[3].y, -170);
}

// The settings page's battery-saver row shows its state with its two colours and a label,
// switches the frame-rate controller and keeps the choice in the preferences.
TEST_F(MainMenuTest, BatterySaverRowShowsSwitchesAndKeepsItsState) {
    Load();
    // The controller lives beside the scene, as it does in the app (it survives scene loads).
    auto* afm = app.engine().CreateObject("Session")->AddComponent<AdaptiveFramerateManager>();
    // The battery-saver row is on the settings page, index 3, so that page has to be in place
    // before the row can be tapped.
    nav->SwitchToCanvas(3);
    Settle();
    auto* saver = engine::FindObject("BatterySaver")->GetComponent<BatterySaver>();
    ASSERT_NE(saver, nullptr);
    EXPECT_TRUE(app.HasText("Pil Tasarrufu: Kapalı"));
    EXPECT_EQ(saver->view().saverBG.get()->color(), saver->disabled);
    // The label is the state display and the tap target at once, so the second tap further down
    // has to look for the new text, "Açık".
    ASSERT_EQ(app.TapText("Pil Tasarrufu: Kapalı"), "");
    EXPECT_TRUE(app.HasText("Pil Tasarrufu: Açık"));
    EXPECT_EQ(saver->view().saverBG.get()->color(), saver->active);
    // On is stored as 1 and lowers the target to 30 frames; off is stored as 0 and brings back 60.
    // Preference, controller and engine are checked separately because any one of them could lag
    // behind the others.
    EXPECT_EQ(platform::Prefs::App().GetInt(AdaptiveFramerateManager::kBatterySaverKey), 1);
    EXPECT_TRUE(afm->batterySaver());
    EXPECT_EQ(app.engine().TargetFrameRate(), 30);
    ASSERT_EQ(app.TapText("Pil Tasarrufu: Açık"), "");
    EXPECT_EQ(platform::Prefs::App().GetInt(AdaptiveFramerateManager::kBatterySaverKey), 0);
    EXPECT_FALSE(afm->batterySaver());
    EXPECT_EQ(app.engine().TargetFrameRate(), 60);
}

TEST_F(MainMenuTest, TabSlidesThePagesAndTheHighlight) {
    Load();
    ASSERT_EQ(app.TapPath("MainMenu/MainPanel/TabBar/Tabs/SettButton"), "");
    // One frame is enough to start the slide but not to finish it, which is why both pages are
    // still active in the checks below.
    app.Frame();
    ASSERT_TRUE(nav->isAnimating());
    EXPECT_EQ(nav->dir(), Navigation::Direction::Left);
    EXPECT_TRUE(Shown("MainMenu/RaycastBlocker"));
    EXPECT_TRUE(Page(0)->activeSelf());
    EXPECT_TRUE(Page(3)->activeSelf());
    EXPECT_GT(PagePos(3).x, 0) << "a higher page enters from the right";
    EXPECT_LT(PagePos(0).x, 0) << "and the old one leaves to the left";
    // The highlight's colour blends from the old page's to the new one's while it moves, so
    // partway through it must equal neither end.
    ui::Color mid = nav->view().buttonBackdrop.get()->GetComponent<ui::Image>()->color();
    EXPECT_NE(mid, kPageColors[0]);
    EXPECT_NE(mid, kPageColors[3]);

    Settle();
    EXPECT_FALSE(nav->isAnimating());
    // At the end the new page must rest exactly on the target position, the old one must be
    // switched off and the pending page cleared. A leftover in any of these would show up in the
    // next switch.
    EXPECT_EQ(PagePos(3), nav->view().targetPosition);
    EXPECT_FALSE(Page(0)->activeSelf());
    EXPECT_EQ(nav->currentCanvas(), Page(3));
    EXPECT_EQ(nav->canvasToSwitch(), nullptr);
    EXPECT_FALSE(Shown("MainMenu/RaycastBlocker"));
    EXPECT_EQ(ui::RectOf(nav->view().buttonBackdrop.get())->anchoredPosition(),
              nav->backDropPositions()[3]);
    EXPECT_EQ(nav->view().buttonBackdrop.get()->GetComponent<ui::Image>()->color(), kPageColors[3]);

    // Back to a lower page: it enters from the left.
    nav->SwitchToCanvas(1);
    // Going from page 3 to page 1 mirrors the signs checked above: the new page is left of the
    // centre (x below 0) and the old one moves off to the right.
    app.Frame();
    EXPECT_EQ(nav->dir(), Navigation::Direction::Right);
    EXPECT_LT(PagePos(1).x, 0);
    EXPECT_GT(PagePos(3).x, 0);
    EXPECT_EQ(dashboardRefreshes, 1) << "only the dashboard page refreshes on entry";
}

// The blocker takes every tap while a slide runs, so nothing on the pages or the tab bar
// (the log-out row, a tab) acts on a tap meant for the page that is still moving.
TEST_F(MainMenuTest, TapsDuringASlideReachNothing) {
    Load();
    int kidsTaps = 0;
    // A click counter of the test's own is needed here. Navigation ignores a switch during a slide
    // anyway, so the page index alone could not tell a blocked tap from a click that reached the
    // button and was then dropped.
    engine::Subscription counting =
        nav->view().kidsButton.get()->onClick.AddListener([&] { ++kidsTaps; });
    nav->SwitchToCanvas(3);
    app.Frame();
    ASSERT_TRUE(nav->isAnimating());
    // The empty result only says that the tap was carried out at the button's place. It is empty
    // here too, although the blocker takes the tap, so the counter has to decide.
    ASSERT_EQ(app.TapPath("MainMenu/MainPanel/TabBar/Tabs/KidsButton"), "");
    EXPECT_EQ(kidsTaps, 0);
    Settle();
    EXPECT_EQ(nav->canvasIndex(), 3);
    ASSERT_EQ(app.TapPath("MainMenu/MainPanel/TabBar/Tabs/KidsButton"), "");
    EXPECT_EQ(kidsTaps, 1) << "the tab works again once the slide has ended";
}

// Covers the three requests that navigation turns down: the page already shown, another page while
// a slide runs, and an index that is no page. None of them may change the current page or start a
// slide.
TEST_F(MainMenuTest, SwitchToTheShownPageOrDuringASlideDoesNothing) {
    Load();
    nav->SwitchToCanvas(0);
    EXPECT_FALSE(nav->isAnimating());
    EXPECT_EQ(dashboardRefreshes, 1);

    // No frame runs between the two calls, so the slide must count as running from the moment
    // SwitchToCanvas returns, not from the first animated frame.
    nav->SwitchToCanvas(2);
    log::Capture logged;
    nav->SwitchToCanvas(1);
    EXPECT_TRUE(logged.Contains("Animation in progress"));
    Settle();
    EXPECT_EQ(nav->canvasIndex(), 2);
    EXPECT_FALSE(Page(1)->activeSelf());
    nav->SwitchToCanvas(7);  // not a page
    EXPECT_FALSE(nav->isAnimating());
    EXPECT_EQ(nav->canvasIndex(), 2);
}

// The refresh belongs to the call that starts the slide, not to its end: the count goes from 1 to
// 2 inside SwitchToCanvas(0) and is still 2 once the page has arrived, so one entry gives one
// refresh.
TEST_F(MainMenuTest, DashboardRefreshesWhenTheSwitchStarts) {
    Load();
    // The test has to leave the dashboard first, since a switch to the page already shown does
    // nothing and would not refresh.
    GoTo(2);
    ASSERT_EQ(dashboardRefreshes, 1);
    nav->SwitchToCanvas(0);
    EXPECT_EQ(dashboardRefreshes, 2) << "before any frame of the slide";
    EXPECT_TRUE(nav->isAnimating());
    Settle();
    EXPECT_EQ(dashboardRefreshes, 2);
}

// With a kid a swipe moves one page: from 1, -200 leads to 2 and 200 to 0. Without a kid the two
// middle pages are skipped: from 1, -200 leads to 3 and from 3, 200 leads to 0. At either end an
// outward swipe changes nothing. The 200 pixels lie above the 150 needed on this screen.
TEST_F(MainMenuTest, SwipesStepThroughPagesOrJumpWithoutAKid) {
    struct Case {
        bool hasKid;
        int from;
        float dx;  // > 0: finger moves right
        int to;
    } cases[] = {
        {true, 1, -200, 2}, {true, 1, 200, 0},   {true, 3, -200, 3},  {true, 0, 200, 0},
        {false, 1, 200, 0}, {false, 1, -200, 3}, {false, 2, -200, 3}, {false, 3, 200, 0},
    };
    Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hasKid << " " << c.from << " " << c.dx);
        GameInstanceInformation::currentUser->hasKid = c.hasKid;
        if (nav->canvasIndex() != c.from) GoTo(c.from);
        SwipeX(c.dx);
        Settle();
        EXPECT_EQ(nav->canvasIndex(), c.to);
        // The gesture flag must be down again after the release even where the swipe led nowhere,
        // as from page 3 with -200, or it would carry over into the next case.
        EXPECT_FALSE(nav->hasSwiped());
    }
}

TEST_F(MainMenuTest, ShortSideMoveFreezesListsUntilTheTouchEnds) {
    Load();
    // The finger goes 30 pixels sideways and 10 up, so the move is mainly sideways: enough to
    // freeze the lists, far below the 150 pixels of a page swipe. With end=false the finger stays
    // down, and the test has to inject the release itself.
    Finger({270, 600}, {{300, 610}}, /*end=*/false);
    EXPECT_TRUE(nav->scrollPaused());
    for (auto& s : nav->view().scrollRects) EXPECT_FALSE(s.get()->vertical);
    EXPECT_EQ(nav->canvasIndex(), 0) << "30 pixels is no swipe";
    app.engine().input().InjectTouch(0, engine::TouchPhase::Ended, {300, 610});
    app.Frame();
    EXPECT_FALSE(nav->scrollPaused());
    for (auto& s : nav->view().scrollRects) EXPECT_TRUE(s.get()->vertical);

    // A release that opens a back-key panel (a tap with a little jitter on a button) still
    // unfreezes the lists.
    Finger({270, 600}, {{290, 600}}, /*end=*/false);
    ASSERT_TRUE(nav->scrollPaused());
    // No frame runs between opening the panel and the release, so the next frame meets both.
    // Swipes are ignored while a panel is open, but that must not skip the unfreezing, or the
    // lists would stay locked.
    menu->OpenKidInfoPanel();
    app.engine().input().InjectTouch(0, engine::TouchPhase::Ended, {290, 600});
    app.Frame();
    EXPECT_FALSE(nav->scrollPaused());
    for (auto& s : nav->view().scrollRects) EXPECT_TRUE(s.get()->vertical);
}

TEST_F(MainMenuTest, VerticalFirstTouchStaysAScroll) {
    Load();
    // The second move is 60 pixels above the start and only 10 beside it, past the vertical limit
    // of 50, so the touch is settled as a scroll. The later points, 230 and 260 pixels to the
    // side, exceed the 150 of a page swipe but come too late to count.
    Finger({270, 600}, {{275, 620}, {280, 660}, {500, 660}, {530, 660}}, /*end=*/false);
    EXPECT_TRUE(nav->hasSwiped());
    EXPECT_FALSE(nav->scrollPaused()) << "the lists scroll again once the touch went vertical";
    for (auto& s : nav->view().scrollRects) EXPECT_TRUE(s.get()->vertical);
    app.engine().input().InjectTouch(0, engine::TouchPhase::Ended, {530, 660});
    app.Frame();
    Settle();
    EXPECT_EQ(nav->canvasIndex(), 0);
    EXPECT_FALSE(nav->hasSwiped());
}

TEST_F(MainMenuTest, CancelledTouchEndsTheGesture) {
    Load();
    Finger({270, 600}, {{300, 600}}, /*end=*/false);
    ASSERT_TRUE(nav->scrollPaused());
    // A cancelled touch gets no Ended phase, so the clean-up has to happen on Canceled as well;
    // otherwise the lists would stay frozen with no finger on the screen.
    app.engine().input().InjectTouch(0, engine::TouchPhase::Canceled, {300, 600});
    app.Frame();
    EXPECT_FALSE(nav->scrollPaused());
    for (auto& s : nav->view().scrollRects) EXPECT_TRUE(s.get()->vertical);
    SwipeX(-200);  // the next touch swipes normally
    Settle();
    EXPECT_EQ(nav->canvasIndex(), 1);
}

TEST_F(MainMenuTest, SwipesAreIgnoredWhileABackKeyPanelIsOpen) {
    Load();
    menu->OpenKidInfoPanel();
    // The queue is read only after a frame, both here and after the panel closes again. The same
    // swipe is then done twice, so the queue is the only difference between being ignored and
    // reaching page 1.
    app.Frame();
    ASSERT_EQ(GameInstanceInformation::menuList.size(), 1u);
    SwipeX(-200);
    Settle();
    EXPECT_EQ(nav->canvasIndex(), 0);
    menu->OpenMainPanel();
    app.Frame();
    EXPECT_TRUE(GameInstanceInformation::menuList.empty());
    SwipeX(-200);
    Settle();
    EXPECT_EQ(nav->canvasIndex(), 1);
}

// The cases run one after another with no reset, so an open call must also hide whatever the
// previous case left on the screen. OpenMergerPanel shows none of the panels listed here, hence
// the null name and an expected count of 0.
TEST_F(MainMenuTest, EachOpenLeavesExactlyItsPanelShown) {
    Load();
    struct Case {
        // A plain function pointer is enough because the lambdas capture nothing; the manager is
        // passed in when the case runs.
        void (*op)(MainMenuManager&);
        const char* shown;  // none: every panel hidden
    } cases[] = {
        {[](MainMenuManager& m) { m.OpenAddKidPanel(); }, "AddKidPanel"},
        {[](MainMenuManager& m) { m.OpenAddDevicePanel(); }, "AddDevicePanel"},
        {[](MainMenuManager& m) { m.OpenHourSettingsPanel(); }, "HourSettingsPanel"},
        {[](MainMenuManager& m) { m.OpenFeedbackPanel(); }, "FeedbackPanel"},
        {[](MainMenuManager& m) { m.OpenKidInfoPanel(); }, "KidInfoPanel"},
        {[](MainMenuManager& m) { m.OpenActivityDetailPanel(); }, "ActivityDetailPanel"},
        {[](MainMenuManager& m) { m.OpenDashFavoritesPanel(); }, "DashFavoritesPanel"},
        {[](MainMenuManager& m) { m.OpenDashDetailsPanel(); }, "DashDetailPanel"},
        {[](MainMenuManager& m) { m.OpenMergerPanel(); }, nullptr},
        {[](MainMenuManager& m) { m.OpenMainPanel(); }, "MainPanel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown ? c.shown : "none");
        c.op(*menu);
        app.Frame();
        // The count finds a panel that was left open. If FeedbackPanel stayed up beside
        // KidInfoPanel, the name check alone would pass, but the count would be 2.
        int shown = 0;
        for (const char* name :
             {"MainPanel", "AddKidPanel", "AddDevicePanel", "HourSettingsPanel", "FeedbackPanel",
              "KidInfoPanel", "ActivityDetailPanel", "DashFavoritesPanel", "DashDetailPanel"}) {
            bool on = Shown(std::string("MainMenu/") + name);
            shown += on;
            if (c.shown && std::string(name) == c.shown) {
                EXPECT_TRUE(on);
            }
        }
        EXPECT_EQ(shown, c.shown ? 1 : 0);
    }
    EXPECT_EQ(MainMenuManager::instance.get(), menu);
}

TEST_F(MainMenuTest, DashDetailLogsItsOpening) {
    Load();
    // The capture has to exist before the call, as it is meant to see the line written during the
    // opening. The spaces at both ends belong to the text searched for.
    log::Capture logged;
    menu->OpenDashDetailsPanel();
    EXPECT_TRUE(logged.Contains(" Open Dash Detail Panel "));
}

// One press does one thing: the first closes the panel, the second brings up the question, and a
// third changes nothing. The back key alone never ends the app in this sequence; only the tap on
// "Çık" requests the quit.
TEST_F(MainMenuTest, BackKeyClosesThePanelThenAsksToLeave) {
    Load();
    menu->OpenFeedbackPanel();
    app.Frame();
    app.PressKey(KeyCode::Escape);
    EXPECT_FALSE(Shown("MainMenu/FeedbackPanel"));
    EXPECT_TRUE(Shown("MainMenu/MainPanel"));
    EXPECT_FALSE(Shown("MainMenu/ExitConfirmation"))
        << "the press that closed the last panel does not also ask to leave";

    app.PressKey(KeyCode::Escape);
    EXPECT_TRUE(Shown("MainMenu/ExitConfirmation"));
    app.PressKey(KeyCode::Escape);  // shown already: nothing more
    EXPECT_TRUE(Shown("MainMenu/ExitConfirmation"));
    EXPECT_FALSE(app.engine().QuitRequested());

    ASSERT_EQ(app.TapText("Vazgeç"), "");
    EXPECT_FALSE(Shown("MainMenu/ExitConfirmation"));
    app.PressKey(KeyCode::Escape);
    ASSERT_TRUE(Shown("MainMenu/ExitConfirmation"));
    ASSERT_EQ(app.TapText("Çık"), "");
    EXPECT_TRUE(app.engine().QuitRequested());
}

// The guard that updates after the back buttons must not see the press that emptied the queue.
TEST_F(MainMenuTest, PressThatClosesTheLastPanelIsUsedUpWhateverTheUpdateOrder) {
    Load();
    menu->OpenFeedbackPanel();
    app.Frame();
    // The scene's own guard has to be gone before the new one arrives, because a second guard
    // removes itself while the first is alive. Adding the new one last makes it update after the
    // back buttons.
    engine::Destroy(Find("MainMenu/ExitGuard"));
    app.Frame();
    BackToExitApp* late = nullptr;
    {
        auto batch = app.engine().BeginBuild();
        late = shell.root->AddChild("LateGuard")->AddComponent<BackToExitApp>();
        // The new guard gets the scene's own confirmation panel, so the Shown() checks below look
        // at the very panel it would open.
        late->SetView({.confirmationPanel = Find("MainMenu/ExitConfirmation")});
    }
    app.Frame();
    app.Frame();
    // Makes sure that the late guard really took over. If it had removed itself, the first half of
    // the test would pass without proving anything.
    ASSERT_EQ(BackToExitApp::instance.get(), late);
    app.PressKey(KeyCode::Escape);
    EXPECT_FALSE(Shown("MainMenu/FeedbackPanel"));
    EXPECT_FALSE(Shown("MainMenu/ExitConfirmation"));
    app.PressKey(KeyCode::Escape);
    EXPECT_TRUE(Shown("MainMenu/ExitConfirmation"));
}

// Two back-key panels, "Earlier" shown before "Later". Whichever was created first (and so
// updates first in a frame), the press closes only "Later": when it leaves the queue, "Earlier"
// becomes the last entry within the same frame and must not act on that press too.
TEST_F(MainMenuTest, TwoPanelsOnePressClosesTheLaterOnly) {
    for (bool laterCreatedFirst : {true, false}) {
        SCOPED_TRACE(laterCreatedFirst ? "later created first" : "earlier created first");
        Load();
        auto makePanel = [&](const char* name) {
            // The panel starts hidden and its Back button is a child, so the button becomes active
            // only with the panel. The click handler is what hides the panel, so a back press has
            // to go through the button's click to close it.
            GameObject* panel = &ui::MakePanel(shell.root, name, ui::palette::kCard)->gameObject();
            GameObject* back = panel->AddChild("Back");
            auto* b = back->AddComponent<ui::Button>();
            back->AddComponent<BackButtonBehavior>();
            b->onClick.Bind([panel] { panel->SetActive(false); });
            panel->SetActive(false);
            return panel;
        };
        GameObject *later = nullptr, *earlier = nullptr;
        {
            auto batch = app.engine().BeginBuild();
            // Only the order of creation changes between the two rounds; the order of showing
            // stays the same.
            if (laterCreatedFirst) later = makePanel("Later");
            earlier = makePanel("Earlier");
            if (!laterCreatedFirst) later = makePanel("Later");
        }
        earlier->SetActive(true);
        // The frame between the two activations lets "Earlier" enter the queue first, which puts
        // "Later" at its end.
        app.Frame();
        later->SetActive(true);
        app.Frame();
        app.Frame();
        ASSERT_EQ(GameInstanceInformation::menuList.size(), 2u);
        // The queue holds the Back button's object, not the panel, so the comparison is with the
        // panel's first child.
        ASSERT_EQ(GameInstanceInformation::menuList.back().get(), later->GetChild(0));

        app.PressKey(KeyCode::Escape);
        EXPECT_FALSE(later->activeSelf());
        EXPECT_TRUE(earlier->activeSelf()) << "one press, one panel";
        app.PressKey(KeyCode::Escape);
        EXPECT_FALSE(earlier->activeSelf());
        // The second press empties the queue, and by the same rule as above it is used up by that
        // and must not raise the exit question as well.
        EXPECT_FALSE(Shown("MainMenu/ExitConfirmation"));
        EXPECT_TRUE(GameInstanceInformation::menuList.empty());
    }
}

// Going back to the main panel turns the screen only out of LandscapeLeft. LandscapeRight stays as
// it was, so the change depends on the orientation found, not on the panel that was open.
TEST_F(MainMenuTest, MainPanelReturnsOnlyLandscapeLeftToPortrait) {
    Load();
    struct Case {
        ScreenOrientation before, after;
    } cases[] = {{ScreenOrientation::LandscapeLeft, ScreenOrientation::Portrait},
                 {ScreenOrientation::LandscapeRight, ScreenOrientation::LandscapeRight},
                 {ScreenOrientation::Portrait, ScreenOrientation::Portrait}};
    for (const Case& c : cases) {
        auto& screen = app.engine().screen();
        screen.SetOrientation(c.before);
        menu->OpenActivityDetailPanel();
        menu->OpenMainPanel();
        EXPECT_EQ(screen.orientation(), c.after);
        screen.SetOrientation(ScreenOrientation::Portrait);
    }
}

TEST_F(MainMenuTest, SecondExitGuardRemovesItself) {
    Load();
    GameObject* extra = nullptr;
    {
        auto batch = app.engine().BeginBuild();
        extra = shell.root->AddChild("ExtraGuard");
        extra->AddComponent<BackToExitApp>();
    }
    app.Frame();
    app.Frame();
    // The whole object must disappear, not just the component, and the guard that was there first
    // keeps the instance.
    EXPECT_EQ(Find("MainMenu/ExtraGuard"), nullptr);
    EXPECT_EQ(BackToExitApp::instance.get(), guard);
}

TEST_F(MainMenuTest, HidingTheMenuMidSlideEndsTheSlide) {
    Load();
    nav->SwitchToCanvas(3);
    app.Frame();
    // Hiding the menu stops its frame work, so the slide has to be closed off within this call. It
    // ends at the destination, not back at the start: page 3 is in its final place afterwards. If
    // the running state stayed set, later switches would be turned down.
    shell.root->SetActive(false);
    EXPECT_FALSE(nav->isAnimating());
    shell.root->SetActive(true);
    app.Frame();
    EXPECT_EQ(PagePos(3), nav->view().targetPosition);
    nav->SwitchToCanvas(1);
    EXPECT_TRUE(nav->isAnimating()) << "later switches are still accepted";
}

TEST_F(MainMenuTest, SettingsLogOutGoesBackToLogin) {
    Load();
    // A stub under the name "Login" is enough, since the test only asks which scene becomes
    // active.
    app.engine().RegisterScene("Login", [](engine::Engine& e) { e.CreateObject("LoginStub"); });
    // A known token is put in first so that its replacement can be seen after the log-out.
    GameInstanceInformation::authToken = "anne@example.com";
    GoTo(3);
    ASSERT_EQ(app.TapText("Çıkış Yap"), "");
    app.RunFor(0.2);
    EXPECT_EQ(app.engine().ActiveSceneName(), "Login");
    EXPECT_NE(GameInstanceInformation::authToken, "anne@example.com");
}

}  // namespace
}  // namespace ab
