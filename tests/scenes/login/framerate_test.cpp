// The adaptive frame rate on the engine's pacer.
#include <gtest/gtest.h>

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/test_app.hpp"
#include "platform/prefs.hpp"
#include "tests/support/app_state.hpp"
#include "ui/adaptive_framerate_manager.hpp"

namespace ab {
namespace {

class FramerateTest : public ::testing::Test {
  protected:
    test_support::ScopedAppState state;  // in-memory preferences (the saver's switch)
    FramerateTest() {
        log::SetEnabled(true);
        log::SetStderr(false);
        GameInstanceInformation::ResetStateForTests();
        GameInstanceInformation::SetFramerate(FramerateTarget::High);
        afm = app.engine().CreateObject("Session")->AddComponent<AdaptiveFramerateManager>();
        app.Frame();  // Start: the idle time counts from here
        start = app.engine().time().unscaledTime();
    }
    ~FramerateTest() override { log::SetStderr(true); }
    int Rate() { return app.engine().TargetFrameRate(); }
    // Runs until `t` seconds after the start, two frames a second.
    void IdleUntil(double t) { app.RunFor(t - (app.engine().time().unscaledTime() - start), 2); }

    engine::TestApp app;
    AdaptiveFramerateManager* afm = nullptr;
    double start = 0;
};

TEST_F(FramerateTest, StepsDownAt30And300And600SecondsAndATapRestoresAtOnce) {
    EXPECT_EQ(AdaptiveFramerateManager::instance.get(), afm);
    IdleUntil(29);
    EXPECT_EQ(Rate(), 60);
    IdleUntil(30.1);
    EXPECT_EQ(Rate(), 30);
    IdleUntil(299.6);
    EXPECT_EQ(Rate(), 30);
    IdleUntil(300.1);
    EXPECT_EQ(Rate(), 15);
    IdleUntil(599.6);
    EXPECT_EQ(Rate(), 15);
    log::Capture lines;
    IdleUntil(650);
    EXPECT_EQ(Rate(), 5);
    EXPECT_EQ(GameInstanceInformation::GetFramerate(), FramerateTarget::Lowest);
    EXPECT_EQ(lines.Count("Setting framerate to"), 1);  // set once per step, not every frame
    EXPECT_FALSE(app.engine().VSync());

    // Input raises the rate in the frame it arrives, and the idle time counts from it.
    app.Touch(0, engine::TouchPhase::Began, 10, 10);
    app.Frame();
    EXPECT_EQ(Rate(), 60);
    app.Touch(0, engine::TouchPhase::Ended, 10, 10);
    app.Frame();
    const double tap = app.engine().time().unscaledTime();
    app.RunFor(29.5, 2);
    EXPECT_EQ(Rate(), 60);
    app.RunFor(tap + 30.2 - app.engine().time().unscaledTime(), 2);
    EXPECT_EQ(Rate(), 30);
    app.PressKey(engine::KeyCode::A);
    EXPECT_EQ(Rate(), 60);
}

// The battery saver: at most 30 frames per second, 5 after a minute without input; a pinned
// rate stays pinned; the switch is read back from the preferences at start.
TEST_F(FramerateTest, BatterySaverCapsAt30AndDropsTo5AfterAMinute) {
    afm->SetBatterySaver(true);
    EXPECT_EQ(Rate(), 30);
    app.PressKey(engine::KeyCode::A);
    EXPECT_EQ(Rate(), 30) << "input brings back the saver's ceiling, not 60";
    const double key = app.engine().time().unscaledTime();
    app.RunFor(key + 59.5 - app.engine().time().unscaledTime(), 2);
    EXPECT_EQ(Rate(), 30);
    app.RunFor(key + 60.2 - app.engine().time().unscaledTime(), 2);
    EXPECT_EQ(Rate(), 5);
    app.PressKey(engine::KeyCode::A);
    EXPECT_EQ(Rate(), 30);

    afm->OverrideAdaptive(60);  // a pinned rate is the pinning screen's business
    afm->SetBatterySaver(true);
    EXPECT_EQ(Rate(), 60);
    afm->ResumeAdaptive();
    EXPECT_EQ(Rate(), 30);
    afm->SetBatterySaver(false);
    EXPECT_EQ(Rate(), 60);
    app.RunFor(61, 2);
    EXPECT_EQ(Rate(), 30) << "off again: the normal 30 s step";

    // The next run starts with the stored switch.
    platform::Prefs::App().SetInt(AdaptiveFramerateManager::kBatterySaverKey, 1);
    engine::Destroy(&afm->gameObject());
    app.Frame();
    auto* next = app.engine().CreateObject("Session")->AddComponent<AdaptiveFramerateManager>();
    app.Frame();
    EXPECT_TRUE(next->batterySaver());
    EXPECT_EQ(Rate(), 30);
}

// Each step comes in the frame whose idle time reaches its threshold, not one frame later:
// quarter-second frames make every idle time an exact binary number, 29.75 then 30.0.
TEST(FramerateSteps, EachStepComesExactlyAtItsIdleTime) {
    log::SetEnabled(true);
    test_support::ScopedAppState state;
    engine::TestApp app;
    GameInstanceInformation::SetFramerate(FramerateTarget::High);
    app.engine().CreateObject("Session")->AddComponent<AdaptiveFramerateManager>();
    app.Frame(0.25);  // Start: the idle time counts from this frame
    const double start = app.engine().time().unscaledTime();
    struct Step {
        double at;
        int before, after;
    };
    for (Step step : {Step{30, 60, 30}, Step{300, 30, 15}, Step{600, 15, 5}}) {
        SCOPED_TRACE(step.at);
        while (app.engine().time().unscaledTime() - start < step.at - 0.25) app.Frame(0.25);
        ASSERT_EQ(app.engine().time().unscaledTime() - start, step.at - 0.25);
        EXPECT_EQ(app.engine().TargetFrameRate(), step.before);
        app.Frame(0.25);
        ASSERT_EQ(app.engine().time().unscaledTime() - start, step.at);
        EXPECT_EQ(app.engine().TargetFrameRate(), step.after);
    }
}

TEST_F(FramerateTest, PinnedRateIgnoresInputAndIdlenessUntilResumed) {
    afm->OverrideAdaptive(30);
    EXPECT_EQ(Rate(), 30);
    app.Tap(5, 5);
    EXPECT_EQ(Rate(), 30);
    app.RunFor(700, 2);
    EXPECT_EQ(Rate(), 30);

    log::Capture lines;
    afm->ResumeAdaptive();
    EXPECT_EQ(Rate(), 60);
    afm->ResumeAdaptive();  // sets 60 again and restarts the idle time
    EXPECT_EQ(lines.Count("Setting framerate to: High (60)"), 2);
    app.RunFor(29, 2);
    EXPECT_EQ(Rate(), 60);
    app.RunFor(1.5, 2);
    EXPECT_EQ(Rate(), 30);
}

TEST_F(FramerateTest, DisabledControllerOnlyLogs) {
    afm->enableAdaptiveFramerate = false;
    log::Capture lines;
    afm->OverrideAdaptive(30);
    afm->ResumeAdaptive();
    EXPECT_EQ(lines.Count("Adaptive framerate adjustment is disabled!"), 2);
    EXPECT_EQ(Rate(), 60);
    app.RunFor(700, 2);
    EXPECT_EQ(Rate(), 60);
}

TEST_F(FramerateTest, ALaterControllerDoesNotTakeOver) {
    auto* second = app.engine().CreateObject("Other")->AddComponent<AdaptiveFramerateManager>();
    EXPECT_EQ(AdaptiveFramerateManager::instance.get(), afm);
    EXPECT_NE(second, afm);
}

TEST_F(FramerateTest, ThePacerReallyRunsFiveFramesASecondWhenIdle) {
    // Paced frames on the manual clock: Step() waits (jumps the clock) until the next is due.
    while (app.engine().time().unscaledTime() - start < 600.5) app.engine().Step();
    ASSERT_EQ(Rate(), 5);
    const int before = app.engine().time().frameCount();
    const double t0 = app.engine().time().unscaledTime();
    while (app.engine().time().unscaledTime() - t0 < 60) app.engine().Step();
    const int frames = app.engine().time().frameCount() - before;
    EXPECT_GE(frames, 299);
    EXPECT_LE(frames, 301);
}

}  // namespace
}  // namespace ab
