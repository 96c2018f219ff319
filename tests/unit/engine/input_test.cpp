/*
 * Checks how queued input events become per-frame state, and how the screen reports size changes.
 * Inject calls only queue; the poll inside the next Frame applies them, and queries then read the
 * same answer for that whole frame. Down and up edges last one frame. When a press and its release
 * are queued together, the release moves to the following frame, so code that looks once per frame
 * sees both.
 */
#include <gtest/gtest.h>

#include "engine/core/test_app.hpp"

namespace ab::engine {
namespace {

// The tap takes three frames to clear: Began, then Ended at the release position, then no touch at
// all. The ended touch still counts in its last frame, so a reader can pick up where the finger
// left.
TEST(Input, QuickTapIsSpreadOverTwoFrames) {
    TestApp app;
    auto& in = app.engine().input();
    in.InjectTouch(0, TouchPhase::Began, {10, 20});
    in.InjectTouch(0, TouchPhase::Ended, {12, 20});
    EXPECT_EQ(Input::touchCount(), 0) << "nothing before the poll";
    app.Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_TRUE(Input::GetMouseButtonDown(0)) << "touch 0 is also mouse button 0";
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    app.Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(0).position, (Vec2{12, 20}));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    app.Frame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::AnyInput());
}

TEST(Input, TouchPhasesAndSecondFinger) {
    TestApp app;
    auto& in = app.engine().input();
    // Touch queues an event without running a frame, so both fingers go down in the same poll.
    app.Touch(0, TouchPhase::Began, 100, 100);
    app.Touch(1, TouchPhase::Began, 300, 300);
    app.Frame();
    EXPECT_EQ(Input::touchCount(), 2);
    app.Touch(0, TouchPhase::Moved, 110, 95);
    app.Frame();
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Moved);
    // The delta is measured from the finger's previous position: 110 - 100 = 10 and 95 - 100 = -5.
    // Finger 1 had no event this frame and turns Stationary.
    EXPECT_EQ(in.touches()[0].deltaPosition, (Vec2{10, -5}));
    EXPECT_EQ(in.touches()[1].phase, TouchPhase::Stationary);
    app.Touch(1, TouchPhase::Canceled, 300, 300);
    app.Frame();
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Stationary);
    EXPECT_EQ(in.touches()[1].phase, TouchPhase::Canceled);
    EXPECT_TRUE(Input::GetMouseButton(0)) << "finger 1 does not release the pointer";
    app.Frame();
    EXPECT_EQ(Input::touchCount(), 1);
    // The default touch carries finger id 0, the same as a real first finger, so callers must
    // check touchCount and not the id.
    EXPECT_EQ(Input::GetTouch(5).fingerId, 0) << "out of range gives a default touch";
}

TEST(Input, MouseDrivesTouchZero) {
    TestApp app;
    auto& in = app.engine().input();
    in.InjectMouseMove({5, 5});
    app.Frame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::AnyInput()) << "hovering is not input";
    EXPECT_EQ(Input::mousePosition(), (Vec2{5, 5}));
    // The press and the move share a frame. The phase stays Began, but the position is already
    // that of the move, so the press point (50, 60) is not what the touch reports.
    in.InjectMouseButton(0, true, {50, 60});
    in.InjectMouseMove({70, 60});
    app.Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, (Vec2{70, 60}));
    in.InjectMouseMove({80, 60});
    app.Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_TRUE(Input::GetMouseButton(0));
    in.InjectMouseButton(1, true, {80, 60});  // other buttons are not touches
    // The release of button 0 is not held back by the press of button 1 queued before it: both
    // edges show in the same frame.
    in.InjectMouseButton(0, false, {80, 60});
    app.Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
}

TEST(Input, KeysTextAndAnyInput) {
    TestApp app;
    auto& in = app.engine().input();
    // Down and up of one key cannot share a frame, so the up is deferred, and everything queued
    // behind it waits too, which keeps the order of events. The first frame shows the press alone;
    // the second shows the release and both text pieces joined as "ğüş".
    in.InjectKey(KeyCode::Escape, true);
    in.InjectKey(KeyCode::Escape, false);
    in.InjectText("ğü");
    in.InjectText("ş");
    app.Frame();
    EXPECT_TRUE(Input::GetKeyDown(kBackKey));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_EQ(Input::inputString(), "") << "text queued after the deferred key waits its turn";
    app.Frame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_EQ(Input::inputString(), "ğüş");
    EXPECT_TRUE(Input::AnyInput());
    app.Frame();
    EXPECT_FALSE(Input::AnyInput());
    EXPECT_EQ(Input::inputString(), "");

    in.InjectKey(KeyCode::Backspace, true);
    app.Frame();
    // A repeat raises no new down edge. Code that should act once per press uses GetKeyDown;
    // editing that should continue while the key is held uses GetKeyDownOrRepeat.
    in.InjectKey(KeyCode::Backspace, true, true);  // auto-repeat
    app.Frame();
    EXPECT_FALSE(in.GetKeyDown(KeyCode::Backspace));
    EXPECT_TRUE(in.GetKeyDownOrRepeat(KeyCode::Backspace));
    EXPECT_TRUE(Input::anyKey());
    // Keys still held get a normal up edge on the next frame, so listeners see the release.
    in.InjectReleaseAll();
    app.Frame();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Backspace));
    EXPECT_FALSE(Input::anyKey());
}

TEST(Input, TestAppHelpers) {
    TestApp app;
    int downs = 0, ups = 0, escapes = 0;
    std::string typed;
    // The helpers run their own frames, so edges would be gone by the time they return. This hook
    // samples every frame before Update and adds up what it saw: one press and release each from
    // Tap and Drag make two.
    auto hook = app.engine().AddPhaseHook(Phase::BeforeUpdate, [&] {
        downs += Input::GetMouseButtonDown(0);
        ups += Input::GetMouseButtonUp(0);
        escapes += Input::GetKeyDown(KeyCode::Escape);
        typed += Input::inputString();
    });
    app.Tap(10, 10);
    app.Drag(0, 0, 100, 0, 4);
    app.PressKey(KeyCode::Escape);
    app.Type("Merhaba İ");
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(ups, 2);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(typed, "Merhaba İ");
}

TEST(Screen, OrientationSwapsSizeAndNotifies) {
    TestApp app(540, 960);
    int changes = 0;
    auto sub = app.engine().screen().OnChanged([&] { ++changes; });
    EXPECT_EQ(Screen::width(), 540);
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::Portrait);
    // Turning from portrait to landscape swaps 540 × 960 into 960 × 540.
    Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(Screen::width(), 960);
    EXPECT_EQ(Screen::height(), 540);
    Screen::SetOrientation(ScreenOrientation::LandscapeRight);  // still landscape: no swap
    EXPECT_EQ(Screen::width(), 960);
    Screen::SetOrientation(ScreenOrientation::Portrait);
    EXPECT_EQ(Screen::height(), 960);
    Screen::SetFullScreen(true);
    EXPECT_TRUE(Screen::fullScreen());
    app.engine().screen().SetSize(0, 100);  // refused
    EXPECT_EQ(Screen::width(), 540);
    // Three orientation changes and the full-screen switch make four. The turn between the two
    // landscapes notifies although the size stays, and the refused size does not.
    EXPECT_EQ(changes, 4);
    // This frame clears the redraw flag left by the changes above, so the later check can be
    // credited to SetSize alone.
    app.Frame();
    EXPECT_FALSE(app.engine().NeedsRedraw());
    app.engine().screen().SetSize(600, 1000);
    EXPECT_TRUE(app.engine().NeedsRedraw()) << "a new size must be drawn";
}

}  // namespace
}  // namespace ab::engine
