#include "engine/core/task.hpp"

#include <string>

#include "common/log.hpp"
#include "engine/core/engine.hpp"

namespace ab::engine {

namespace detail {
void LogDeadHandleUse(bool wasEverSet) {
    log::Line(wasEverSet ? "Ignored a call through a handle to a destroyed object"
                         : "Ignored a call through an empty handle");
}

std::string OwnerName(const TaskRun* run) {
    if (!run || !run->owner) return "the engine";
    return run->owner->gameObject().Path();
}
}  // namespace detail

void Task::promise_type::unhandled_exception() {
    error = std::current_exception();
    if (continuation) return;  // rethrown in the awaiting task
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    log::Line("A task of " + detail::OwnerName(run) + " failed: " + what);
    error = nullptr;
}

std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (p.continuation) return p.continuation;
    if (p.run) p.run->finished = true;
    return std::noop_coroutine();
}

std::coroutine_handle<> Task::Awaiter::await_suspend(Handle parent) noexcept {
    auto& child = h.promise();
    child.continuation = parent;
    child.run = parent.promise().run;
    return h;
}

void Task::Awaiter::await_resume() const {
    if (h && h.promise().error) std::rethrow_exception(h.promise().error);
}

namespace detail {
void WaitBase::Record(Task::Handle h, WaitKind kind) {
    run = h.promise().run;
    if (!run) return;  // not started by the engine: it can never be resumed
    run->current = h;
    run->wait = kind;
    run->waitFrame = run->engine->time().frameCount();
}
}  // namespace detail

void WaitSeconds::await_suspend(Task::Handle h) {
    Record(h, detail::WaitKind::Seconds);
    if (run) run->deadline = run->engine->time().time() + seconds;
}

void WaitSecondsRealtime::await_suspend(Task::Handle h) {
    Record(h, detail::WaitKind::Realtime);
    if (run) run->deadline = run->engine->time().unscaledTime() + seconds;
}

void FixedStep::await_suspend(Task::Handle h) {
    Record(h, detail::WaitKind::FixedStep);
    if (run) run->waitFrame = run->engine->time().fixedStepCount();
}

void WaitUntil::await_suspend(Task::Handle h) {
    Record(h, detail::WaitKind::Until);
    if (run) {
        run->until = &pred;
        run->untilValue = value;
        run->waitError = nullptr;
    }
}

void WaitUntil::await_resume() const {
    if (run && run->waitError) std::rethrow_exception(std::exchange(run->waitError, nullptr));
}

}  // namespace ab::engine
