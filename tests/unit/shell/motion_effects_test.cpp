/*
 * Runs the small motion components on simulated time: pull-to-refresh, a delayed fade-in, a scale
 * pulse, and a drag threshold that follows the screen height. Fixtures build the objects inside a
 * batch, and the tests then advance frames or seconds and sample colour, scale or counters.
 * Several checks follow a call or a SetActive directly, with no frame between, because the effect
 * has to be immediate there. Timing bounds are loose where a value is sampled in mid-animation.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "engine/ui/widgets.hpp"
#include "ui/bounce_effect.hpp"
#include "ui/drag_coeff_adjuster.hpp"
#include "ui/refreshable.hpp"
#include "ui/scroll_to_refresh.hpp"
#include "ui/ui_object_fade_animation.hpp"

namespace ab {
namespace {

using engine::GameObject;

struct CountingScreen : Refreshable {
    int refreshes = 0;
    void Refresh() override { ++refreshes; }
};

class MotionTest : public ::testing::Test {
  protected:
    ui::UiTestApp app;
    // Built from app, so app has to stay declared above it: members are initialised in declaration
    // order.
    GameObject* root = ui::MakeCanvas(app.engine(), "Root");
};

// ---- pull-to-refresh

class PullTest : public MotionTest {
  protected:
    GameObject* content = nullptr;
    ScrollToRefresh* pull = nullptr;
    ui::Image* img = nullptr;
    CountingScreen* screen = nullptr;

    void SetUp() override {
        auto batch = app.engine().BeginBuild();
        screen = root->AddComponent<CountingScreen>();
        content = ui::MakeObject(root, "Content");
        img = ui::MakeImage(content, "Indicator", ui::Picture(), {96, 96});
        // The indicator is a child of content, so it travels with the list when PullTo moves
        // content down.
        ui::RectOf(&img->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -40}, {96, 96});
        pull = img->gameObject().AddComponent<ScrollToRefresh>();
        pull->SetView({.refreshObj = screen});
    }
    // Positive units pull downwards, hence the minus sign on y. The tests place the threshold
    // between 249 and 251 units.
    void PullTo(float units) { ui::RectOf(content)->SetAnchoredPosition({0, -units}); }
    // A finger that was on the list lets go (away from the indicator).
    void Release() {
        auto& in = app.engine().input();
        in.InjectTouch(0, engine::TouchPhase::Began, {100, 100});
        app.Frame();
        in.InjectTouch(0, engine::TouchPhase::Ended, {100, 100});
        app.Frame();
    }
};

TEST_F(PullTest, RefreshesOncePerPullBeyondTheThreshold) {
    app.Frame();
    app.Frame();
    EXPECT_TRUE(pull->isTransparent());
    EXPECT_FLOAT_EQ(img->color().a, 0.5f);

    PullTo(249);
    app.Frame();
    Release();
    EXPECT_EQ(screen->refreshes, 0);
    EXPECT_FLOAT_EQ(img->color().a, 0.5f) << "not armed above the threshold";

    // Crossing the threshold arms the indicator, shown by alpha rising from 0.5 to 1. The refresh
    // itself waits for a finger release in a later frame.
    PullTo(251);
    app.Frame();
    EXPECT_FALSE(pull->isTransparent());
    EXPECT_FLOAT_EQ(img->color().a, 1.0f);
    Release();
    EXPECT_EQ(screen->refreshes, 1);
    // The first release used up the pull. Content still stands at 251, but no second refresh may
    // follow until it has gone back and been pulled again.
    Release();  // held there and tapped again
    EXPECT_EQ(screen->refreshes, 1);

    PullTo(0);  // back above the threshold: the next pull counts again
    app.Frame();
    EXPECT_TRUE(pull->isTransparent());
    PullTo(300);
    app.Frame();
    Release();
    EXPECT_EQ(screen->refreshes, 2);
}

TEST_F(PullTest, ReleaseInTheArmingFrameDoesNotRefresh) {
    app.Frame();
    app.Frame();
    auto& in = app.engine().input();
    in.InjectTouch(0, engine::TouchPhase::Began, {100, 100});
    app.Frame();
    // The pull and the end of the touch are both handed over before one single frame, unlike the
    // test above, where a frame runs between arming and release.
    PullTo(260);
    in.InjectTouch(0, engine::TouchPhase::Ended, {100, 100});
    app.Frame();  // arms in this frame; the release is not seen as a refresh
    EXPECT_EQ(screen->refreshes, 0);
    EXPECT_FALSE(pull->isTransparent());
}

// ---- fade

class FadeTest : public MotionTest {
  protected:
    UIObjectFadeAnimation* fade = nullptr;
    ui::Image* pic = nullptr;
    ui::Text* label = nullptr;
    GameObject* holder = nullptr;
    // The alpha of 0.9 makes a difference visible: the fade must end at the recorded alpha, not at
    // 1.
    const ui::Color picColor{0.2f, 0.4f, 0.6f, 0.9f};
    const ui::Color textColor{0.1f, 0.1f, 0.1f, 1};

    void SetUp() override {
        auto batch = app.engine().BeginBuild();
        holder = ui::MakeObject(root, "Card");
        pic = ui::MakePanel(holder, "Pic", picColor);
        label = ui::MakeText(holder, "Label", "Ali", 40, textColor);
        fade = holder->AddComponent<UIObjectFadeAnimation>();
        fade->SetView({.fadeImages = {pic}, .fadeTexts = {label}});
        fade->startDelay = 1;
        fade->totalAnimTime = 2;
    }
};

TEST_F(FadeTest, DelayThenFadeReachesFullColourAfterThreeSeconds) {
    app.Frame();
    fade->PlayFadeAnimation();
    EXPECT_FLOAT_EQ(pic->color().a, 0);
    EXPECT_FLOAT_EQ(label->color().a, 0);
    EXPECT_FLOAT_EQ(pic->color().r, picColor.r) << "only alpha is hidden";

    app.RunFor(0.5);
    EXPECT_FLOAT_EQ(pic->color().a, 0);
    // After the 1 s delay, 0.5 s of the 2 s fade has passed, so alpha should be near 0.25 of its
    // final value. The bounds of 0.15 and 0.35 leave room for frame steps.
    app.RunFor(1.0);  // 1.5 s: a quarter of the way
    EXPECT_GT(pic->color().a, 0.15f * picColor.a);
    EXPECT_LT(pic->color().a, 0.35f * picColor.a);
    EXPECT_TRUE(fade->IsFading());
    app.RunFor(1.55);  // 3 s and a few frames
    EXPECT_FALSE(fade->IsFading());
    EXPECT_EQ(pic->color(), picColor);
    EXPECT_EQ(label->color(), textColor);
}

TEST_F(FadeTest, HidingHalfwayShowsFullColourAtOnce) {
    app.Frame();
    fade->PlayFadeAnimation();
    // At 1.8 s the fade has run for 0.8 of its 2 seconds, about 40 percent, so the jump to full
    // colour on hiding is a real change.
    app.RunFor(1.8);
    ASSERT_LT(pic->color().a, picColor.a);
    holder->SetActive(false);
    EXPECT_EQ(pic->color(), picColor);
    EXPECT_EQ(label->color(), textColor);
}

TEST_F(FadeTest, InactiveObjectDoesNotPlayAndFirstColoursStay) {
    app.Frame();
    holder->SetActive(false);
    // Red is set after the original colour was recorded. Playing on an inactive object must leave
    // red alone, and ShowColors must bring back the recorded colour rather than adopt red.
    pic->SetColor({1, 0, 0, 1});
    fade->PlayFadeAnimation();
    EXPECT_FALSE(fade->IsFading());
    EXPECT_EQ(pic->color(), (ui::Color{1, 0, 0, 1})) << "nothing touched by an inactive play";
    holder->SetActive(true);
    fade->ShowColors();
    EXPECT_EQ(pic->color(), picColor) << "the first recorded colour comes back";
}

TEST_F(FadeTest, PlayOnEnableStartsHidden) {
    fade->playOnEnable = true;
    app.Frame();
    // Hiding and showing again triggers the play, and no frame runs before the checks, so the
    // picture is already transparent when it reappears.
    holder->SetActive(false);
    holder->SetActive(true);
    EXPECT_TRUE(fade->IsFading());
    EXPECT_FLOAT_EQ(pic->color().a, 0);
}

// ---- pulse

TEST_F(MotionTest, PulseGrowsShrinksAndStopsTwoWays) {
    GameObject* dot = nullptr;
    BounceEffect* bounce = nullptr;
    {
        auto batch = app.engine().BeginBuild();
        dot = &ui::MakePanel(root, "Dot", ui::palette::kBrand)->gameObject();
        ui::RectOf(dot)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
        bounce = dot->AddComponent<BounceEffect>();
    }
    auto scale = [&] { return ui::RectOf(dot)->localScale().x; };
    // The samples fall at 0.3 s, 0.7 s and 1.15 s of one running pulse: near the peak, on the way
    // down, and rising again.
    app.RunFor(0.3);
    EXPECT_GT(scale(), 1.05f);
    EXPECT_LE(scale(), 1.1f);
    app.RunFor(0.4);  // in the shrinking half
    EXPECT_LT(scale(), 1.05f);
    app.RunFor(0.45);  // growing again
    float reached = scale();
    EXPECT_GT(reached, 1.0f);

    // The two ways to stop differ: this flag freezes the pulse at its present scale, while
    // StopBounce further down also puts the scale back to 1 without waiting for a frame.
    bounce->stopAnimation = true;
    app.RunFor(0.5);
    EXPECT_FALSE(bounce->IsBouncing());
    EXPECT_NEAR(scale(), reached, 0.02f) << "stopAnimation keeps the scale it had";
    EXPECT_NE(scale(), 1.0f);

    bounce->StopBounce();
    EXPECT_FLOAT_EQ(scale(), 1.0f);

    bounce->stopAnimation = false;
    bounce->StartBounce();
    app.RunFor(0.3);
    EXPECT_GT(scale(), 1.05f);
    dot->SetActive(false);  // hiding always restores scale 1
    EXPECT_FLOAT_EQ(scale(), 1.0f);
    dot->SetActive(true);
    app.RunFor(0.3);
    EXPECT_TRUE(bounce->IsBouncing()) << "shown again: the pulse restarts";
}

// Which transform field is used, and whether showing the object again restarts the pulse.
TEST_F(MotionTest, PulseTransformChoiceAndRestartOnShow) {
    struct Case {
        bool isScreenSpace, restart;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.isScreenSpace << " " << c.restart);
        GameObject* dot = nullptr;
        BounceEffect* bounce = nullptr;
        {
            auto batch = app.engine().BeginBuild();
            dot = &ui::MakePanel(root, "Dot", ui::palette::kBrand)->gameObject();
            bounce = dot->AddComponent<BounceEffect>();
            // Both options are set inside the build batch, before the first frame runs, so the
            // pulse starts with them in place.
            bounce->isScreenSpace = c.isScreenSpace;
            bounce->restartAnimOnActiveSelf = c.restart;
        }
        // Scale is read through the rect in both modes, so the pulse has to show there whichever
        // of the two transform fields the component filled.
        auto scale = [&] { return ui::RectOf(dot)->localScale().x; };
        app.RunFor(0.3);
        EXPECT_EQ(bounce->rTransform() != nullptr, c.isScreenSpace);
        EXPECT_EQ(bounce->tForm() != nullptr, !c.isScreenSpace);
        EXPECT_GT(scale(), 1.05f) << "the pulse starts with the object either way";
        dot->SetActive(false);
        EXPECT_FLOAT_EQ(scale(), 1.0f);
        dot->SetActive(true);
        app.RunFor(0.3);
        EXPECT_EQ(bounce->IsBouncing(), c.restart);
        // Without restart the scale must stay at the 1.0 that hiding restored, so the comparison
        // is expected to be false then.
        EXPECT_EQ(scale() > 1.05f, c.restart);
        engine::Destroy(dot);
        app.Frame();
    }
}

// ---- drag threshold

TEST(DragThreshold, FollowsTheScreenHeight) {
    struct Case {
        int height, threshold;
    } cases[] = {{720, 18}, {1280, 33}, {1920, 50}, {2560, 66}};
    // The values match height * 50 / 1920 with the fraction dropped: 720 gives 18.75 and so 18,
    // and 2560 gives 66.67 and so 66. Rounding to nearest would fail both cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        ui::UiTestApp app(c.height * 9 / 16, c.height);
        GameObject* root = ui::MakeCanvas(app.engine(), "Root");
        GameObject* es = nullptr;
        {
            auto batch = app.engine().BeginBuild();
            es = ui::MakeObject(root, "EventSystem");
            es->AddComponent<ui::EventSystem>();
            es->AddComponent<DragCoeffAdjuster>();
        }
        auto* events = es->GetComponent<ui::EventSystem>();
        app.Frame();  // starts, then waits one frame
        app.Frame();
        app.Frame();
        EXPECT_EQ(events->pixelDragThreshold(), c.threshold);
    }
}

}  // namespace
}  // namespace ab
