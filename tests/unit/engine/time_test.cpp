/*
 * Checks how frame times, frame pacing and the test harness move a clock. Four of the tests run
 * frames on the manual clock of TestApp, so seconds of play pass at once and give exact numbers.
 * One feeds FramePacer made-up times directly, and the last runs a second engine on the real
 * SteadyClock. Time is read through static calls, so each expectation depends on the frames run
 * and scales set before it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "engine/core/test_app.hpp"

namespace ab::engine {
namespace {

TEST(Time, FrameTimeIsSampledOncePerFrame) {
    TestApp app;
    app.Frame(0.1);
    EXPECT_DOUBLE_EQ(Time::deltaTime(), 0.1);
    EXPECT_EQ(Time::frameCount(), 1);
    app.clock().Advance(5);  // between frames: frame values hold, real time moves
    EXPECT_DOUBLE_EQ(Time::time(), 0.1);
    EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup(), 5.1);
    Time::SetTimeScale(0.5);
    app.Frame(0.2);
    // The 5 s between frames join the 0.2 s of this frame, giving 5.2 unscaled and 2.6 at half
    // speed. The totals add to the first frame's 0.1: 0.1 + 2.6 = 2.7 scaled, 0.1 + 5.2 = 5.3
    // unscaled.
    EXPECT_DOUBLE_EQ(Time::unscaledDeltaTime(), 5.2);
    EXPECT_DOUBLE_EQ(Time::deltaTime(), 2.6);
    EXPECT_DOUBLE_EQ(Time::time(), 2.7);
    EXPECT_DOUBLE_EQ(Time::unscaledTime(), 5.3);
    EXPECT_DOUBLE_EQ(Time::fixedDeltaTime(), 0.02);
    Time::SetTimeScale(-1);
    EXPECT_EQ(Time::timeScale(), 0) << "negative scales clamp to 0";
    app.clock().Advance(3);
    // The reset drops the 3 s just advanced; without it the next delta would be 3.25.
    app.engine().ResetFrameClock();
    app.Frame(0.25);
    EXPECT_DOUBLE_EQ(Time::unscaledDeltaTime(), 0.25);
}

TEST(Pacer, HeadlessStepsAdvanceTheManualClockAtTheTargetRate) {
    TestApp app;
    Engine& e = app.engine();
    e.SetTargetFrameRate(5);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(e.Step());
    EXPECT_NEAR(app.clock().Now(), 2.0, 1e-9);
    e.SetTargetFrameRate(60);
    double t0 = app.clock().Now();
    for (int i = 0; i < 60; ++i) e.Step();
    EXPECT_NEAR(app.clock().Now() - t0, 1.0, 1e-6);
    // Vertical sync paces at the refresh rate and overrides the target.
    e.SetTargetFrameRate(15);
    e.SetVSync(true);
    e.pacer().SetRefreshRate(30);
    t0 = app.clock().Now();
    for (int i = 0; i < 30; ++i) e.Step();
    // 30 frames at 30 Hz take 1 s; the target of 15 would have taken 2 s.
    EXPECT_NEAR(app.clock().Now() - t0, 1.0, 1e-6);
}

TEST(Pacer, IdleWaitHookGetsTheTimeToTheNextFrame) {
    TestApp app;
    std::vector<double> waits;
    app.engine().SetIdleWait([&](double s) {
        waits.push_back(s);
        app.clock().Advance(s / 2);  // woken early, e.g. by a window event
    });
    app.engine().SetTargetFrameRate(10);
    app.engine().Step();
    app.engine().Step();
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_NEAR(waits[0], 0.1, 1e-9);
    // The first wait was cut to 0.05 s, but the second frame is still due at 0.2, so 0.15 s
    // remain.
    EXPECT_NEAR(waits[1], 0.15, 1e-9) << "the cadence holds after an early wake";
}

TEST(Harness, RunUntilGivesUpAfterTheTimeout) {
    TestApp app;
    int frames = 0;
    auto hook = app.engine().AddPhaseHook(Phase::FrameEnd, [&] { ++frames; });
    EXPECT_FALSE(app.RunUntil([] { return false; }, 2.0, 10));
    EXPECT_NEAR(app.clock().Now(), 2.0, 1e-9);
    EXPECT_EQ(frames, 20);
    EXPECT_TRUE(app.RunUntil([&] { return frames >= 25; }, 2.0, 10));
    EXPECT_EQ(frames, 25);
    EXPECT_TRUE(app.RunUntil([] { return true; }, 2.0));
    EXPECT_EQ(frames, 25) << "a condition that already holds runs no frame";
}

TEST(Pacer, CadenceSurvivesSmallJitterAndRestartsAfterStalls) {
    FramePacer p;
    p.SetTargetFrameRate(10);
    EXPECT_DOUBLE_EQ(p.NextDue(0.0, 0.01), 0.1);
    // The due time comes from the schedule, 0.1 + 0.1, and not from the late start, which would
    // give 0.202 and let the delay pile up.
    EXPECT_DOUBLE_EQ(p.NextDue(0.102, 0.11), 0.2) << "a slightly late frame keeps the cadence";
    EXPECT_DOUBLE_EQ(p.NextDue(0.9, 0.95), 1.0) << "after a stall the schedule restarts";
    EXPECT_DOUBLE_EQ(p.NextDue(1.0, 1.25), 1.25) << "an overlong frame is followed at once";
    p.SetTargetFrameRate(0);
    // A target of 0 falls back to 60 frames a second instead of dividing by zero.
    EXPECT_DOUBLE_EQ(p.Period(), 1.0 / 60);
}

TEST(Pacer, RealClockSleepsInsteadOfSpinning) {
    TestApp outer;
    SteadyClock clock;
    auto inner = std::make_unique<Engine>(clock);
    Engine& e = *inner;
    EXPECT_EQ(Engine::Current(), &e);
    e.SetTargetFrameRate(50);
    auto cpu0 = std::clock();
    double t0 = clock.Now();
    for (int i = 0; i < 10; ++i) e.Step();
    double wall = clock.Now() - t0;
    double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    // Ten frames at 50 per second take about 0.2 s; the lower bound leaves room for a first frame
    // that hardly waits.
    EXPECT_GE(wall, 0.17);
    EXPECT_LT(cpu, wall * 0.5) << "the wait between frames must not burn the CPU";
    inner.reset();
    EXPECT_EQ(Engine::Current(), &outer.engine()) << "the previous engine is current again";
}

}  // namespace
}  // namespace ab::engine
