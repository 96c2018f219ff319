/*
 * Provides a monotonic clock that counts from its own construction, and static getters that
 * forward to the current engine's frame time. The getters look the engine up on each call and keep
 * nothing, so without one they return fixed defaults and the setters do nothing.
 */
#include "engine/core/time.hpp"

#include <chrono>
#include <thread>

#include "engine/core/engine.hpp"

namespace ab::engine {

namespace {
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
const TimeState* T() {
    Engine* e = Engine::Current();
    return e ? &e->time() : nullptr;
}
}  // namespace

SteadyClock::SteadyClock() : startNs_(NowNs()) {}

// The subtraction is done on integer nanoseconds before converting, so precision is not lost to a
// large epoch value: 1500000000 ns gives 1.5.
double SteadyClock::Now() const {
    return static_cast<double>(NowNs() - startNs_) * 1e-9;
}

// A time already reached returns at once; sleep_for may wake late, so Now() can be past t
// afterwards.
void SteadyClock::SleepUntil(double t) {
    double wait = t - Now();
    if (wait <= 0) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

double Time::time() {
    return T() ? T()->time() : 0;
}
double Time::unscaledTime() {
    return T() ? T()->unscaledTime() : 0;
}
double Time::deltaTime() {
    return T() ? T()->deltaTime() : 0;
}
double Time::unscaledDeltaTime() {
    return T() ? T()->unscaledDeltaTime() : 0;
}
double Time::timeScale() {
    return T() ? T()->timeScale() : 1;
}
void Time::SetTimeScale(double scale) {
    if (Engine* e = Engine::Current()) e->time().SetTimeScale(scale);
}
double Time::fixedDeltaTime() {
    return T() ? T()->fixedDeltaTime() : 0.02;
}
void Time::SetFixedDeltaTime(double dt) {
    if (Engine* e = Engine::Current()) e->time().SetFixedDeltaTime(dt);
}
double Time::fixedTime() {
    return T() ? T()->fixedTime() : 0;
}
double Time::realtimeSinceStartup() {
    Engine* e = Engine::Current();
    return e ? e->realtimeSinceStartup() : 0;
}
int64_t Time::frameCount() {
    return T() ? T()->frameCount() : 0;
}

}  // namespace ab::engine
