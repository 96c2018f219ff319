/*
 * Ties coroutine tasks to the scheduler record of the started task they run in. Awaiting a child
 * hands it that record and moves control into it; when it ends, control returns through its
 * continuation. Each awaiter writes into the record what to resume and under which condition.
 */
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

void detail::PromiseBase::unhandled_exception() {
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

namespace detail {

std::coroutine_handle<> FinishTask(PromiseBase& p) noexcept {
    if (p.continuation) return p.continuation;
    if (p.run) p.run->finished = true;
    // A root task has no awaiting task, so control goes back to whoever resumed it, while its
    // frame stays suspended until its owner destroys it.
    return std::noop_coroutine();
}

std::coroutine_handle<> EnterChild(PromiseBase& child, std::coroutine_handle<> childHandle,
                                   PromiseBase& parent, std::coroutine_handle<> parentHandle) {
    child.continuation = parentHandle;
    child.run = parent.run;
    return childHandle;
}

void WaitBase::Record(PromiseBase& p, std::coroutine_handle<> h, WaitKind kind) {
    run = p.run;
    if (!run) return;  // not started by the engine: it can never be resumed
    // In a nested task this is the child's own frame, so resuming continues at the innermost wait
    // and not at the root.
    run->current = h;
    run->wait = kind;
    run->waitFrame = run->engine->time().frameCount();
}
}  // namespace detail

void WaitSeconds::Begin(detail::PromiseBase& p, std::coroutine_handle<> h) {
    Record(p, h, detail::WaitKind::Seconds);
    if (run) run->deadline = run->engine->time().time() + seconds;
}

void WaitSecondsRealtime::Begin(detail::PromiseBase& p, std::coroutine_handle<> h) {
    Record(p, h, detail::WaitKind::Realtime);
    if (run) run->deadline = run->engine->time().unscaledTime() + seconds;
}

void FixedStep::Begin(detail::PromiseBase& p, std::coroutine_handle<> h) {
    Record(p, h, detail::WaitKind::FixedStep);
    // Must follow Record, which stored the frame count: this wait is measured in fixed steps
    // instead.
    if (run) run->waitFrame = run->engine->time().fixedStepCount();
}

void WaitUntil::Begin(detail::PromiseBase& p, std::coroutine_handle<> h) {
    Record(p, h, detail::WaitKind::Until);
    if (run) {
        // Points into the awaiter, which lives in the suspended coroutine's frame, so it is valid
        // only until that coroutine resumes or is destroyed.
        run->until = &pred;
        run->untilValue = value;
        run->waitError = nullptr;
    }
}

void WaitUntil::await_resume() const {
    if (run && run->waitError) std::rethrow_exception(std::exchange(run->waitError, nullptr));
}

}  // namespace ab::engine
