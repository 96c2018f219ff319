// Keyboard avoidance, the off-screen disabler with its corner counting, on a small canvas built
// in code: slides of 500 units in 0.2 s for a field that has the on-screen keyboard, none for a
// mouse focus, a slide back interrupted by the focus coming back, the count of ten, two fields
// of one panel; the ±6 band, one component per frame, a hidden object's half-done switch.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/game_object.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/keyboard.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "engine/ui/widgets.hpp"
#include "ui/keyboard_adjuster.hpp"
#include "ui/ui_component_disabler.hpp"

namespace ab {
namespace {

using engine::GameObject;

// A panel with two input fields, each with its own adjuster for that same panel, and one manager
// that runs the slides. Taps count as touches unless a test switches touchInput off, because only
// a touch brings up the on-screen keyboard.
class AdjusterTest : public ::testing::Test {
  protected:
    AdjusterTest() {
        canvas = ui::MakeCanvas(app.engine(), "Form");
        manager = canvas->AddComponent<KeyboardAdjustmentManager>();
        panel = ui::MakeObject(canvas, "Panel");
        first = Field("First", -900);
        second = Field("Second", -1100);
        app.Frame();
        app.driver().touchInput = true;
    }
    // The fields sit 200 units apart (-900 and -1100) and are 130 high, so they do not overlap and
    // a tap reaches just one of them.
    ui::InputField* Field(const std::string& name, float y) {
        ui::InputField* f = ui::MakeInputField(panel, name, name);
        ui::RectOf(&f->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, y}, {800, 130});
        AddKeyboardAdjuster(f, panel);
        return f;
    }
    // 0 at rest and 500 when lifted; local, so it does not depend on where the canvas lies.
    float PanelY() { return ui::RectOf(panel)->localPosition().y; }
    // Taps an empty spot near the top: the focus leaves.
    void TapOutside() { app.driver().TapScreen(ui::UiDriver::CanvasToScreen({540, 1880})); }

    ui::UiTestApp app;
    GameObject* canvas;
    KeyboardAdjustmentManager* manager;
    GameObject* panel;
    ui::InputField *first, *second;
};

// Samples the slide at 0.1 s, where it must be under way (the limits are wide, so the exact curve
// is free), and at 0.25 s, just past its 0.2 s. hasShifted and hasReseated swap with each finished
// slide: up leaves the first true, down the second.
TEST_F(AdjusterTest, AFieldWithTheKeyboardLiftsItsPanelBy500In02SecondsAndBack) {
    ASSERT_EQ(PanelY(), 0);
    ASSERT_EQ(app.TapPath("Form/Panel/First"), "");
    ASSERT_TRUE(ui::OnScreenKeyboard::IsOpenFor(first));
    app.RunFor(0.1);
    EXPECT_GT(PanelY(), 100);
    EXPECT_LT(PanelY(), 500);
    app.RunFor(0.15);
    EXPECT_EQ(PanelY(), 500);
    EXPECT_EQ(manager->routineCount(), 0);
    EXPECT_FALSE(manager->shiftInProgress());
    auto* adj = first->GetComponent<KeyboardAdjuster>();
    EXPECT_TRUE(adj->hasShifted());
    EXPECT_FALSE(adj->hasReseated());

    TapOutside();
    EXPECT_FALSE(first->isFocused());
    app.RunFor(0.25);
    EXPECT_EQ(PanelY(), 0);
    EXPECT_TRUE(adj->hasReseated());
    EXPECT_FALSE(adj->hasShifted());
}

// The slide down is caught 0.06 s into its 0.2 s, so the panel is strictly between 0 and 500 when
// the focus returns.
TEST_F(AdjusterTest, FocusComingBackWhileSlidingDownSlidesUpFromWhereThePanelIs) {
    ASSERT_EQ(app.TapPath("Form/Panel/First"), "");
    app.RunFor(0.3);
    ASSERT_EQ(PanelY(), 500);
    TapOutside();
    app.RunFor(0.06);
    const float halfway = PanelY();
    ASSERT_GT(halfway, 0);
    ASSERT_LT(halfway, 500);
    // A finger on the field again: the slide down stops where the panel is, and the slide up
    // starts from there.
    auto at = app.driver().ScreenCenter(&first->gameObject());
    // Asked for only now, since the field moves with its panel and an earlier position would be
    // out of date.
    ASSERT_TRUE(at);
    const float before = PanelY();
    // Began and Ended are sent separately, so that the frame in which the finger lands can be
    // checked by itself: the slide down has stopped and the way up has not yet begun to show.
    app.Touch(0, engine::TouchPhase::Began, at->x, at->y);
    app.Frame();
    ASSERT_TRUE(ui::OnScreenKeyboard::IsOpenFor(first));
    EXPECT_NEAR(PanelY(), before, 0.01) << "stopped, not moved further down";
    app.Touch(0, engine::TouchPhase::Ended, at->x, at->y);
    float last = PanelY();
    // Fifteen frames have to be enough for the whole way up. Comparing each with the one before
    // catches a jump back to 0 or a leftover slide down, which the final 500 alone would not show.
    for (int i = 0; i < 15; ++i) {
        app.Frame();
        EXPECT_GE(PanelY(), last - 0.01f) << "only upward from there";
        last = PanelY();
    }
    EXPECT_EQ(PanelY(), 500);
    EXPECT_EQ(manager->routineCount(), 0);
}

// The field does take the focus, so the panel stays at 0 because no keyboard came up, not because
// the tap missed.
TEST_F(AdjusterTest, AMouseFocusSlidesNothing) {
    app.driver().touchInput = false;
    ASSERT_EQ(app.TapPath("Form/Panel/First"), "");
    ASSERT_TRUE(first->isFocused());
    app.RunFor(0.3);
    EXPECT_EQ(PanelY(), 0);
    EXPECT_FALSE(first->GetComponent<KeyboardAdjuster>()->hasShifted());
}

// Focus and keyboard part ways here: the panel has to follow the keyboard, or it would stay at 500
// for as long as the field is focused.
TEST_F(AdjusterTest, TheKeyboardsHideKeyLowersThePanelWhileTheFieldKeepsItsFocus) {
    ASSERT_EQ(app.TapPath("Form/Panel/First"), "");
    app.RunFor(0.3);
    ASSERT_EQ(app.TapPath("OnScreenKeyboard/Panel/Letters/Row4/Key_hide"), "");
    app.RunFor(0.3);
    EXPECT_TRUE(first->isFocused());
    EXPECT_EQ(PanelY(), 0);
}

// On a change of field one adjuster loses its reason to hold the panel up while the other gains
// one. Both orders are tried, so that the result cannot depend on which of the two acts first.
TEST_F(AdjusterTest, MovingBetweenFieldsOfOnePanelKeepsItUpInEitherOrder) {
    for (auto [from, to] : {std::pair{"First", "Second"}, std::pair{"Second", "First"}}) {
        ASSERT_EQ(app.TapPath(std::string("Form/Panel/") + from), "");
        app.RunFor(0.3);
        ASSERT_EQ(PanelY(), 500) << from;
        ASSERT_EQ(app.TapPath(std::string("Form/Panel/") + to), "");
        // Longer than a whole slide, so a panel wrongly sent down would have arrived by the check.
        app.RunFor(0.3);
        EXPECT_EQ(PanelY(), 500) << from << " to " << to;
        // Brings the panel back to 0, so the second order starts from rest like the first.
        TapOutside();
        app.RunFor(0.3);
        EXPECT_EQ(PanelY(), 0) << to;
    }
}

// The limit is on slides running at once, over all panels of the manager. AdjustPanel answers
// whether it took the slide on; a refused call changes nothing.
TEST_F(AdjusterTest, TenSlidesAtOnceAreTheMostAndAGonePanelIsSkipped) {
    app.RunFor(0.3);  // the fields' first slides to their resting place are over
    ASSERT_EQ(manager->routineCount(), 0);
    std::vector<GameObject*> panels;
    // Eleven panels for ten places: P0 to P9 fill them and P10 is the one too many.
    for (int i = 0; i < 11; ++i) panels.push_back(ui::MakeObject(canvas, "P" + std::to_string(i)));
    auto rt = [&](int i) { return ui::RectOf(panels[static_cast<size_t>(i)]); };
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(manager->AdjustPanel(rt(i), {0, 300})) << i;
    EXPECT_EQ(manager->routineCount(), 10);
    EXPECT_FALSE(manager->AdjustPanel(rt(10), {0, 300})) << "an eleventh waits";
    // P9 already has a slide, so replacing it would not raise the count, yet the limit is applied
    // first. That is why P9 still ends at 300 below.
    EXPECT_FALSE(manager->AdjustPanel(rt(9), {0, -300})) << "at ten even a replacing one";
    // Destroyed in the middle of its slide. If that slide never ended, its place would stay taken
    // and the count would stop at 1. rt(3) must not be used from here on.
    engine::Destroy(panels[3]);
    app.RunFor(0.3);
    EXPECT_EQ(manager->routineCount(), 0) << "the gone panel's slide still ends";
    EXPECT_EQ(rt(0)->localPosition().y, 300);
    EXPECT_EQ(rt(9)->localPosition().y, 300);
    // A new slide of the panel of the last one replaces it, and is counted once.
    EXPECT_TRUE(manager->AdjustPanel(rt(9), {0, -300}));
    // Lets the first slide move before it is replaced. The vector is the position to end at, not a
    // distance: from 300, by way of the dropped -300, the panel comes to rest at exactly -200.
    app.Frame();
    EXPECT_TRUE(manager->AdjustPanel(rt(9), {0, -200}));
    EXPECT_EQ(manager->routineCount(), 1);
    app.RunFor(0.3);
    EXPECT_EQ(rt(9)->localPosition().y, -200);
    EXPECT_EQ(manager->routineCount(), 0);
    // With places free again, the panel turned away at ten is accepted.
    EXPECT_TRUE(manager->AdjustPanel(rt(10), {0, 300}));
}

// ---- off-screen disabling

class DisablerTest : public ::testing::Test {
  protected:
    DisablerTest() {
        canvas = ui::MakeCanvas(app.engine(), "List");
        app.Frame();
    }
    // An item at world (x, y) of the given canvas size, with three graphics to switch.
    UIComponentDisabler* Item(float x, float y, ui::Vec2 size = {200, 100}) {
        GameObject* go = ui::MakeObject(canvas, "Item");
        ui::RectOf(go)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size);
        // Place gives the size in canvas units; SetPosition then moves the item in world units,
        // the ones the band of 6 is measured in.
        ui::RectOf(go)->SetPosition({x, y, 0});
        auto* d = go->AddComponent<UIComponentDisabler>();
        for (int i = 0; i < 3; ++i)
            d->compsToDisable.emplace_back(
                ui::MakePanel(go, "G" + std::to_string(i), ui::palette::kCard));
        return d;
    }
    // Counts the components themselves, because enabledStatus() changes only when a whole switch
    // is done. The components must still exist, as the references are used unchecked.
    static int EnabledCount(UIComponentDisabler* d) {
        int n = 0;
        for (auto& c : d->compsToDisable) n += c.get()->enabled() ? 1 : 0;
        return n;
    }
    ui::UiTestApp app;
    GameObject* canvas;
};

// An item goes off only when it is at least 6 from the middle in height and shows no corner. So
// 5.9 stays on, 6.0 goes off, and the third case, just as high but large and to the right, is kept
// on by its lower left corner.
TEST_F(DisablerTest, TheBandAndTheCornersDecide) {
    struct Case {
        const char* what;
        float x, y;
        ui::Vec2 size;
        bool on;
    } cases[] = {
        {"5.9 above", 0, 5.9f, {200, 100}, true},
        {"6.0 above, no corner on screen", 0, 6.0f, {200, 100}, false},
        {"6.0 above, one corner on screen", 4.0f, 6.0f, {700, 500}, true},
        {"-5.9 below", 0, -5.9f, {200, 100}, true},
        {"-6.0 below", 0, -6.0f, {200, 100}, false},
        {"on the screen", 0, 0, {200, 100}, true},
    };
    std::vector<UIComponentDisabler*> items;
    for (const Case& c : cases) items.push_back(Item(c.x, c.y, c.size));
    // Three components at one per frame take three frames; ten leave room to spare.
    app.RunFrames(10);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->enabledStatus(), cases[i].on) << cases[i].what;
        EXPECT_EQ(EnabledCount(items[i]), cases[i].on ? 3 : 0) << cases[i].what;
    }
    EXPECT_EQ(RendererExtensions::CountCornersVisibleFrom(*items[2]->rTransform.get(),
                                                          ui::Camera::main()),
              1);
}

// Follows the count through 3, 2, 1, then a stop while hidden, and back to 3. A later full round
// trip goes to 0 and back.
TEST_F(DisablerTest, ComponentsSwitchOnePerFrameAndAHiddenItemStopsHalfway) {
    UIComponentDisabler* d = Item(0, 7);
    EXPECT_EQ(EnabledCount(d), 3);
    app.Frame();
    EXPECT_EQ(EnabledCount(d), 2) << "one in the first frame";
    app.Frame();
    EXPECT_EQ(EnabledCount(d), 1);
    d->gameObject().SetActive(false);
    app.RunFrames(5);
    EXPECT_EQ(EnabledCount(d), 1) << "hidden, the switch stops where it was";
    // Still true with one component of three enabled, as the switch never finished. The status
    // alone therefore cannot tell that something is missing when the item returns.
    EXPECT_TRUE(d->enabledStatus());
    // Shown again on the screen: the switch that was cut short is undone first, one per frame.
    ui::RectOf(&d->gameObject())->SetPosition({0, 1, 0});
    d->gameObject().SetActive(true);
    app.RunFrames(5);
    EXPECT_EQ(EnabledCount(d), 3) << "a row on the screen never lacks its texts";
    EXPECT_TRUE(d->enabledStatus());
    // Out and in again.
    ui::RectOf(&d->gameObject())->SetPosition({0, -8, 0});
    app.RunFrames(6);
    ASSERT_FALSE(d->enabledStatus());
    EXPECT_EQ(EnabledCount(d), 0);
    ui::RectOf(&d->gameObject())->SetPosition({0, 2, 0});
    // Switching on is spread out like switching off: 1 after this frame, and all 3 within the next
    // four.
    app.Frame();
    EXPECT_EQ(EnabledCount(d), 1);
    app.RunFrames(4);
    EXPECT_EQ(EnabledCount(d), 3);
    EXPECT_TRUE(d->enabledStatus());
}

// Checks the counting by itself, without a disabler. Visibility means corners on screen, not
// overlap: the 3000 x 4000 rectangle fills the screen and still counts 0, so IsVisibleFrom is
// false for it. With 2 corners a rectangle is visible but not fully; that takes all 4.
TEST_F(DisablerTest, CornerCounts) {
    struct Case {
        const char* what;
        ui::Vec2 size;
        float x, y;
        int corners;
    } cases[] = {
        {"inside", {200, 200}, 0, 0, 4},
        {"covering the whole screen, corners outside", {3000, 4000}, 0, 0, 0},
        {"half off the right edge", {400, 200}, 2.7f, 0, 2},
        {"far above", {200, 200}, 0, 10, 0},
    };
    for (const Case& c : cases) {
        GameObject* go = ui::MakeObject(canvas, "R");
        ui::RectOf(go)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, c.size);
        ui::RectOf(go)->SetPosition({c.x, c.y, 0});
        // No frame runs between placing and counting, so the count has to come from the transform
        // as it is now.
        const ui::RectTransform& rt = *ui::RectOf(go);
        EXPECT_EQ(RendererExtensions::CountCornersVisibleFrom(rt, ui::Camera::main()), c.corners)
            << c.what;
        EXPECT_EQ(RendererExtensions::IsVisibleFrom(rt, ui::Camera::main()), c.corners > 0);
        EXPECT_EQ(RendererExtensions::IsFullyVisibleFrom(rt, ui::Camera::main()), c.corners == 4);
    }
}

}  // namespace
}  // namespace ab
