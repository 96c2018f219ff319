#pragma once
// Cooperative tasks: C++20 coroutines resumed by the engine once per frame (or at the phase
// their awaiter names).
//
//   Task Blink(Ref<GameObject> dot) {
//       for (;;) {
//           co_await WaitSeconds(0.5);
//           dot.Do([](GameObject& g) { g.SetActive(!g.activeSelf()); });
//       }
//   }
//   TaskHandle h = StartTask(Blink(dot));   // inside a Component
//
// A Task is lazy: nothing runs until it is started with Component::StartTask (or
// Engine::StartTask), which runs it at once up to its first wait. A Task can also be awaited
// from another task (`co_await Child();`), which runs it as part of the awaiting task.
// A started task is destroyed (never resumed again) when it is stopped, when its owner's
// object is deactivated or destroyed, or when it ends. An exception that leaves a task is
// logged with the owner's name; it never reaches the frame loop.
//
// A ValueTask<T> is a task that ends with a value: `co_return value;` inside it, and
// `T v = co_await Make();` in the awaiting task. It is only ever awaited (never started on its
// own), so its waits belong to the task that awaits it and it is destroyed with that task.
//
//   ValueTask<int> Later(int n) { co_await WaitSeconds(n); co_return n * 2; }
//   Task Run() { int twice = co_await Later(3); ... }
//
// Only the awaiters below (and other tasks) may be awaited inside a task.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace ab::engine {

class Engine;
class Component;

namespace detail {
struct TaskRun;

// What every task's promise holds: the started task it runs in, the task awaiting it and an
// exception on its way to that task.
struct PromiseBase {
    TaskRun* run = nullptr;                // the started task this frame belongs to
    std::coroutine_handle<> continuation;  // the awaiting task, for a nested task
    std::exception_ptr error;

    std::suspend_always initial_suspend() const noexcept { return {}; }
    void unhandled_exception();
};

// Hands control back to the awaiting task, or marks the started task finished.
std::coroutine_handle<> FinishTask(PromiseBase& p) noexcept;
// Makes `child` run as part of the task that `parent` belongs to; returns what to resume.
std::coroutine_handle<> EnterChild(PromiseBase& child, std::coroutine_handle<> childHandle,
                                   PromiseBase& parent, std::coroutine_handle<> parentHandle);

struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
        return FinishTask(h.promise());
    }
    void await_resume() const noexcept {}
};

// Owns one coroutine frame: the part that Task and ValueTask share.
template <class Promise>
class TaskFrame {
  public:
    using Handle = std::coroutine_handle<Promise>;
    TaskFrame() = default;
    explicit TaskFrame(Handle h) : h_(h) {}
    TaskFrame(TaskFrame&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    TaskFrame& operator=(TaskFrame&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    TaskFrame(const TaskFrame&) = delete;
    TaskFrame& operator=(const TaskFrame&) = delete;
    ~TaskFrame() { Reset(); }

    Handle handle() const { return h_; }

  private:
    void Reset() {
        if (h_) std::exchange(h_, nullptr).destroy();
    }
    Handle h_;
};

// Awaiting a task runs it to its end as part of the awaiting task; its exception, if any, is
// rethrown in the awaiting task.
template <class Promise>
struct ChildAwaiter {
    std::coroutine_handle<Promise> h;
    bool await_ready() const noexcept { return !h || h.done(); }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
        return EnterChild(h.promise(), h, parent.promise(), parent);
    }
    void RethrowError() const {
        if (h && h.promise().error) std::rethrow_exception(h.promise().error);
    }
};

}  // namespace detail

class [[nodiscard]] Task {
  public:
    struct promise_type : detail::PromiseBase {
        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        detail::FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    bool valid() const { return static_cast<bool>(frame_.handle()); }
    bool done() const { return valid() && frame_.handle().done(); }

    struct Awaiter : detail::ChildAwaiter<promise_type> {
        void await_resume() const { RethrowError(); }
    };
    Awaiter operator co_await() & noexcept { return Awaiter{{frame_.handle()}}; }
    Awaiter operator co_await() && noexcept { return Awaiter{{frame_.handle()}}; }

  private:
    friend class Engine;
    explicit Task(Handle h) : frame_(h) {}
    detail::TaskFrame<promise_type> frame_;
};

template <class T>
class [[nodiscard]] ValueTask {
    static_assert(!std::is_void_v<T> && !std::is_reference_v<T>,
                  "a ValueTask ends with a value; a task without one is a Task");

  public:
    struct promise_type : detail::PromiseBase {
        std::optional<T> value;
        ValueTask get_return_object() { return ValueTask(Handle::from_promise(*this)); }
        detail::FinalAwaiter final_suspend() const noexcept { return {}; }
        template <class U>
        void return_value(U&& v) {
            value.emplace(std::forward<U>(v));
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    ValueTask() = default;
    bool valid() const { return static_cast<bool>(frame_.handle()); }
    bool done() const { return valid() && frame_.handle().done(); }

    // The value moves out to the awaiting task; an exception is rethrown there instead.
    struct Awaiter : detail::ChildAwaiter<promise_type> {
        T await_resume() const {
            this->RethrowError();
            if (!this->h || !this->h.promise().value)
                throw std::logic_error("a ValueTask ended without a value");
            return std::move(*this->h.promise().value);
        }
    };
    Awaiter operator co_await() & noexcept { return Awaiter{{frame_.handle()}}; }
    Awaiter operator co_await() && noexcept { return Awaiter{{frame_.handle()}}; }

  private:
    explicit ValueTask(Handle h) : frame_(h) {}
    detail::TaskFrame<promise_type> frame_;
};

// Identifies one started task; an empty handle (false) means no task was started.
struct TaskHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(TaskHandle, TaskHandle) = default;
};

namespace detail {

enum class WaitKind : uint8_t { None, NextFrame, Seconds, Realtime, EndOfFrame, FixedStep, Until };

// Scheduler record of one started task (owned by the Engine).
struct TaskRun {
    uint64_t id = 0;
    Engine* engine = nullptr;
    Component* owner = nullptr;  // may be none for engine-owned tasks
    Task root;
    std::coroutine_handle<> current;  // the innermost suspended coroutine to resume
    WaitKind wait = WaitKind::None;
    int64_t waitFrame = 0;  // frame (or fixed step) in which the wait began
    double deadline = 0;
    const std::function<bool()>* until = nullptr;
    bool untilValue = true;        // resume when until() == untilValue
    std::exception_ptr waitError;  // thrown by an until predicate; rethrown in the task
    bool running = false;
    bool stopRequested = false;
    bool finished = false;
    bool dead = false;
};

// Base of the awaiters: records the wait on the task's scheduler record.
struct WaitBase {
    detail::TaskRun* run = nullptr;
    bool await_ready() const noexcept { return false; }
    void Record(PromiseBase& p, std::coroutine_handle<> h, WaitKind kind);
    void await_resume() const {}
};

}  // namespace detail

// Resumes in the next frame, after Update.
struct NextFrame : detail::WaitBase {
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Record(h.promise(), h, detail::WaitKind::NextFrame);
    }
};

// Resumes in the first frame (after Update) whose scaled time is at least `seconds` later
// than the frame the wait began in; never in the same frame. Frozen while timeScale is 0.
struct WaitSeconds : detail::WaitBase {
    explicit WaitSeconds(double s) : seconds(s) {}
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Begin(h.promise(), h);
    }
    void Begin(detail::PromiseBase& p, std::coroutine_handle<> h);
    double seconds;
};

// Like WaitSeconds on unscaled time (keeps running while timeScale is 0).
struct WaitSecondsRealtime : detail::WaitBase {
    explicit WaitSecondsRealtime(double s) : seconds(s) {}
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Begin(h.promise(), h);
    }
    void Begin(detail::PromiseBase& p, std::coroutine_handle<> h);
    double seconds;
};

// Resumes after this frame's render (in the next frame's when awaited after that point).
struct EndOfFrame : detail::WaitBase {
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Record(h.promise(), h, detail::WaitKind::EndOfFrame);
    }
};

// Resumes right after the next fixed step of the fixed clock.
struct FixedStep : detail::WaitBase {
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Begin(h.promise(), h);
    }
    void Begin(detail::PromiseBase& p, std::coroutine_handle<> h);
};

// Goes on at once when pred() already holds, otherwise checks it once per frame after Update
// and resumes in the first frame where it holds. An exception thrown by pred is rethrown in
// the task. An empty predicate counts as holding.
//
// g++ 12 destroys a brace-initialised temporary that has a destructor wrongly when it sits in a
// co_await expression, and a lambda with captures is such a temporary. So a predicate written
// in place may capture only trivially destructible things (this, pointers, references, ints);
// for a by-value capture of a string, Ref<T> or shared_ptr, name the lambda first:
//     auto ready = [panel = Ref<GameObject>(p)] { return !panel; };
//     co_await WaitUntil(ready);
struct WaitUntil : detail::WaitBase {
    template <class F>
    explicit WaitUntil(F&& p, bool want = true) : pred(std::forward<F>(p)), value(want) {
        static_assert(std::is_lvalue_reference_v<F> ||
                          std::is_trivially_destructible_v<std::remove_cvref_t<F>>,
                      "a predicate temporary with a destructor breaks under g++ 12: capture only "
                      "this, pointers or references, or name the predicate first");
    }
    bool await_ready() const { return !pred || pred() == value; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Begin(h.promise(), h);
    }
    void Begin(detail::PromiseBase& p, std::coroutine_handle<> h);
    void await_resume() const;
    std::function<bool()> pred;
    bool value;
};

// Goes on when pred() is false; the mirror of WaitUntil.
struct WaitWhile : WaitUntil {
    template <class F>
    explicit WaitWhile(F&& p) : WaitUntil(std::forward<F>(p), false) {}
};

}  // namespace ab::engine
