#pragma once
// Clocks and the frame time of the engine.
//
// All times are seconds as double. `time` is scaled app time (it stops while timeScale is 0),
// `unscaledTime` is not scaled; both are sampled once at the start of each frame, so every
// reader in one frame sees the same value.
#include <cstdint>

namespace ab::engine {

// Where frames get their time from. SleepUntil is used by the frame pacer between frames.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;
    virtual void SleepUntil(double t) = 0;
};

// Real monotonic time since the clock was made; SleepUntil really sleeps.
class SteadyClock final : public Clock {
  public:
    SteadyClock();
    double Now() const override;
    void SleepUntil(double t) override;

  private:
    int64_t startNs_;
};

// Time that moves only when told to; SleepUntil jumps there. Tests and headless runs use it,
// so a 600 s wait costs no real time.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(double start = 0) : now_(start) {}
    double Now() const override { return now_; }
    void SleepUntil(double t) override {
        if (t > now_) now_ = t;
    }
    void Advance(double dt) {
        if (dt > 0) now_ += dt;
    }
    void Set(double t) { now_ = t; }

  private:
    double now_;
};

// The engine's frame time (one per Engine; read it through Time:: or engine.time()).
class TimeState {
  public:
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    double deltaTime() const { return deltaTime_; }
    double unscaledDeltaTime() const { return unscaledDeltaTime_; }
    double timeScale() const { return timeScale_; }
    void SetTimeScale(double s) { timeScale_ = s < 0 ? 0 : s; }
    double fixedDeltaTime() const { return fixedDeltaTime_; }
    void SetFixedDeltaTime(double dt) {
        if (dt > 0) fixedDeltaTime_ = dt;
    }
    // Scaled time of the last fixed step that ran.
    double fixedTime() const { return fixedTime_; }
    int64_t fixedStepCount() const { return fixedSteps_; }
    int64_t frameCount() const { return frameCount_; }

  private:
    friend class Engine;
    double time_ = 0;
    double unscaledTime_ = 0;
    double deltaTime_ = 0;
    double unscaledDeltaTime_ = 0;
    double timeScale_ = 1;
    double fixedDeltaTime_ = 0.02;
    double fixedTime_ = 0;
    int64_t fixedSteps_ = 0;
    int64_t frameCount_ = 0;
};

// Unity-style access to the current engine's time. Without a current engine every value is 0
// (time scale 1).
struct Time {
    static double time();
    static double unscaledTime();
    static double deltaTime();
    static double unscaledDeltaTime();
    static double timeScale();
    static void SetTimeScale(double scale);
    static double fixedDeltaTime();
    static void SetFixedDeltaTime(double dt);
    static double fixedTime();
    // Read from the clock at the moment of the call (not frame-sampled).
    static double realtimeSinceStartup();
    static int64_t frameCount();
};

}  // namespace ab::engine
