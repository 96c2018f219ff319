/*
 * Runs coroutine tasks on components of a TestApp, stepping frames by hand, and checks in which
 * frame and phase each wait ends, what stops a task and when its coroutine frame is destroyed. A
 * test starts a task, advances time, then reads counters or lists the coroutine writes through
 * pointers. Those pointers are passed as parameters because parameters are copied into the
 * coroutine frame, while the captures of a temporary lambda are gone before the first resume. The
 * targets are locals of the test, so they must stay in scope while a task can still run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "common/log.hpp"
#include "engine/core/test_app.hpp"

namespace ab::engine {
namespace {

// A component that only hosts tasks.
struct Host : Component {};

Host* MakeHost(TestApp& app, const char* name = "Host") {
    return app.engine().CreateObject(name)->AddComponent<Host>();
}

Task WaitThenMark(double seconds, double* doneAt) {
    co_await WaitSeconds(seconds);
    *doneAt = Time::time();
}

TEST(Tasks, OneSecondWaitTakesOneSecondAtAnyFrameRate) {
    // At 5 fps four frames reach 0.8 s and the fifth reaches 1.0 s. At 60 fps the sum of sixty
    // steps of 1/60 need not be exactly 1.0, so the wait has to tolerate rounding to end on the
    // last frame and not one later.
    for (int fps : {5, 60}) {
        TestApp app;
        double doneAt = -1;
        auto h = MakeHost(app)->StartTask(WaitThenMark(1.0, &doneAt));
        ASSERT_TRUE(h);
        for (int i = 1; i < fps; ++i) app.Frame(1.0 / fps);
        EXPECT_EQ(doneAt, -1) << fps << " fps: one frame early";
        app.Frame(1.0 / fps);
        EXPECT_NEAR(doneAt, 1.0, 1e-6) << fps << " fps";
    }
}

TEST(Tasks, TimeScaleZeroFreezesScaledWaitsButNotRealtime) {
    TestApp app;
    double scaledDone = -1, realDone = -1;
    Host* h = MakeHost(app);
    h->StartTask(WaitThenMark(0.5, &scaledDone));
    h->StartTask([](double* out) -> Task {
        co_await WaitSecondsRealtime(0.5);
        *out = Time::unscaledTime();
    }(&realDone));
    app.RunFor(0.25);
    Time::SetTimeScale(0);
    // Scaled time stays at 0.25 s through these ten seconds, while unscaled time passes 0.5 s and
    // ends the realtime wait.
    app.RunFor(10);
    EXPECT_EQ(scaledDone, -1);
    EXPECT_NEAR(Time::time(), 0.25, 1e-9);
    EXPECT_NEAR(realDone, 0.5, 1e-6);
    Time::SetTimeScale(2);
    // At double speed the 0.25 scaled seconds still missing take 0.125 real ones. Stopping 1e-6
    // short leaves scaled time near 0.499998, so the wait must still be pending; the next short
    // run carries it over.
    app.RunFor(0.125 - 1e-6);
    EXPECT_EQ(scaledDone, -1);
    app.RunFor(1.0 / 60);
    EXPECT_GE(scaledDone, 0.5 - 1e-9);
}

TEST(Tasks, NextFrameAndEndOfFrameRunAtTheirPhases) {
    TestApp app;
    std::vector<std::string> seen;
    auto render = app.engine().AddPhaseHook(Phase::Render, [&] { seen.push_back("render"); });
    struct Updater : Component {
        std::vector<std::string>* seen;
        void Update() override { seen->push_back("update"); }
        void LateUpdate() override { seen->push_back("late"); }
    };
    GameObject* go = app.engine().CreateObject("U");
    go->AddComponent<Updater>()->seen = &seen;
    // Gets the component's first frame out of the way; the list is then cleared so that it begins
    // with what StartTask itself records.
    app.Frame();
    seen.clear();
    go->AddComponent<Host>()->StartTask([](std::vector<std::string>* s) -> Task {
        s->push_back("started");
        co_await EndOfFrame();
        s->push_back("end of frame");
        co_await NextFrame();
        s->push_back("next frame");
        co_await EndOfFrame();
        s->push_back("end of frame 2");
    }(&seen));
    app.Frame();
    app.Frame();
    // "started" comes before any phase because StartTask runs the body up to its first wait. A
    // NextFrame wait resumes between Update and LateUpdate, and an EndOfFrame wait resumes after
    // the Render phase.
    EXPECT_EQ(seen, (std::vector<std::string>{"started", "update", "late", "render", "end of frame",
                                              "update", "next frame", "late", "render",
                                              "end of frame 2"}));

    // Waiting for the end of the frame again from there means the next frame's end.
    int ends = 0;
    go->GetComponent<Host>()->StartTask([](int* n) -> Task {
        // Each resume starts a new wait while end-of-frame tasks are being resumed. If that wait
        // were served in the same pass, this loop would never let the frame finish; three frames
        // must give exactly three counts.
        for (;;) {
            co_await EndOfFrame();
            ++*n;
        }
    }(&ends));
    app.RunFrames(3);
    EXPECT_EQ(ends, 3);
}

TEST(Tasks, DeactivatedOrDestroyedOwnerNeverResumes) {
    TestApp app;
    int ticks = 0;
    bool cleaned = false;
    // The loop below never returns, so this destructor can run only when the coroutine frame is
    // destroyed. That makes the flag proof of destruction and not merely of a task that stopped
    // ticking.
    struct Cleanup {
        bool* flag;
        ~Cleanup() { *flag = true; }
    };
    auto loop = [](int* n, bool* cleanedFlag) -> Task {
        Cleanup c{cleanedFlag};
        for (;;) {
            co_await NextFrame();
            ++*n;
        }
    };
    GameObject* parent = app.engine().CreateObject("Parent");
    Host* h = parent->AddChild("Child")->AddComponent<Host>();
    auto handle = h->StartTask(loop(&ticks, &cleaned));
    app.Frame();
    EXPECT_EQ(ticks, 1);
    parent->SetActive(false);  // an ancestor going inactive stops the task
    EXPECT_TRUE(cleaned) << "the coroutine frame is destroyed at once";
    EXPECT_FALSE(h->IsTaskRunning(handle));
    // Reactivating the parent does not revive the stopped task, so the count stays at 1.
    parent->SetActive(true);
    app.RunFor(0.5);
    EXPECT_EQ(ticks, 1);

    log::Capture cap;
    parent->SetActive(false);
    EXPECT_FALSE(h->StartTask(loop(&ticks, &cleaned))) << "refused on an inactive object";
    EXPECT_TRUE(cap.Contains("Could not start a task on Parent/Child"));
    parent->SetActive(true);

    // The first task already set the flag, so it must be cleared before it can say anything about
    // this one.
    cleaned = false;
    h->StartTask(loop(&ticks, &cleaned));
    Destroy(parent);
    app.Frame();  // Update-phase resume still happens in the frame of the Destroy call
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(cleaned);
    app.RunFor(0.5);
    EXPECT_EQ(ticks, 2);
}

TEST(Tasks, DisablingOnlyTheComponentKeepsItsTasks) {
    TestApp app;
    int ticks = 0;
    Host* h = MakeHost(app);
    h->StartTask([](int* n) -> Task {
        for (;;) {
            co_await NextFrame();
            ++*n;
        }
    }(&ticks));
    // Unlike deactivating the object, this leaves the object active in the hierarchy, which is
    // what a task depends on; the component's own enabled flag does not stop it.
    h->SetEnabled(false);
    app.RunFor(0.1);
    EXPECT_GT(ticks, 0);
}

TEST(Tasks, StopByHandleStopAllAndSelfStop) {
    TestApp app;
    Host* h = MakeHost(app);
    int a = 0, b = 0, c = 0;
    auto counter = [](int* n) -> Task {
        for (;;) {
            ++*n;
            co_await NextFrame();
        }
    };
    TaskHandle ha = h->StartTask(counter(&a));
    TaskHandle hb = h->StartTask(counter(&b));
    EXPECT_EQ(a, 1) << "runs at once up to its first wait";
    // Both counters go from 1 to 2 here. Only b moves in the following frame, to 3, because ha is
    // stopped in between.
    app.Frame();
    h->StopTask(ha);
    EXPECT_FALSE(h->IsTaskRunning(ha));
    EXPECT_TRUE(h->IsTaskRunning(hb));
    app.Frame();
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);

    // A task that stops a later task waiting for the same phase: that one must not resume.
    int victimRuns = 0;
    // Declared ahead of the stopping task so its address can be passed before the handle exists.
    // The stopper reads it only after its first wait, by which time the second StartTask has
    // filled it in.
    TaskHandle victim;
    h->StartTask([](Host* host, TaskHandle* v) -> Task {
        co_await NextFrame();
        host->StopTask(*v);
    }(h, &victim));
    victim = h->StartTask([](int* n) -> Task {
        co_await NextFrame();
        ++*n;
    }(&victimRuns));
    app.Frame();
    EXPECT_EQ(victimRuns, 0);
    EXPECT_FALSE(h->IsTaskRunning(victim));

    // A task that stops every task of its owner, itself included, then keeps going until it
    // waits: it must never be resumed again.
    TaskHandle hc = h->StartTask([](Host* host, int* n) -> Task {
        co_await NextFrame();
        ++*n;
        // The body is still executing, so its frame cannot be freed inside this call: the next
        // increment reads `n` from it. The count goes 1, then 2, and the third increment is never
        // reached.
        host->StopAllTasks();
        ++*n;
        co_await NextFrame();
        ++*n;
    }(h, &c));
    app.RunFor(0.2);
    EXPECT_EQ(c, 2);
    EXPECT_FALSE(h->IsTaskRunning(hc));
    EXPECT_FALSE(h->IsTaskRunning(hb));
    EXPECT_EQ(app.engine().RunningTaskCount(), 0);
    // Stopping a finished or foreign handle is harmless.
    h->StopTask(hc);
    // hb was issued by h, so this passes a handle to a component that never owned the task.
    MakeHost(app, "Other")->StopTask(hb);
}

TEST(Tasks, TaskMayDestroyOrDeactivateItsOwner) {
    TestApp app;
    int after = 0;
    GameObject* go = app.engine().CreateObject("Self");
    Host* h = go->AddComponent<Host>();
    h->StartTask([](GameObject* self, int* n) -> Task {
        co_await NextFrame();
        Destroy(self);
        ++*n;  // still runs: destroy is deferred
        co_await NextFrame();
        ++*n;
    }(go, &after));
    // Taken before any frame runs, while the object is certainly alive. The Ref turns false when
    // the object is destroyed, whereas the raw pointer would dangle.
    Ref<GameObject> ref = go;
    app.RunFor(0.2);
    EXPECT_FALSE(ref);
    EXPECT_EQ(after, 1);

    GameObject* go2 = app.engine().CreateObject("Self2");
    go2->AddComponent<Host>()->StartTask([](GameObject* self, int* n) -> Task {
        // Runs inside StartTask, before that call has returned, so the task is stopped while its
        // body is on the stack. The body carries on to its next wait, taking the shared count from
        // 1 to 2.
        self->SetActive(false);
        ++*n;
        co_await NextFrame();
        ++*n;
    }(go2, &after));
    // With the object active again, only the earlier stop can explain why the last increment never
    // happens.
    go2->SetActive(true);
    app.RunFor(0.2);
    EXPECT_EQ(after, 2);
}

// Pushes `tag` as soon as it is run and `tag + 1` one frame later, so the numbers show which side
// of the wait was reached.
Task Child(std::vector<int>* out, int tag) {
    out->push_back(tag);
    co_await NextFrame();
    out->push_back(tag + 1);
}

Task Failing() {
    co_await NextFrame();
    throw std::runtime_error("child broke");
}

TEST(Tasks, NestedTasksRunInlineAndPassExceptionsUp) {
    TestApp app;
    std::vector<int> out;
    bool caught = false;
    Host* h = MakeHost(app, "Nest");
    h->StartTask([](std::vector<int>* o, bool* c) -> Task {
        co_await Child(o, 10);
        o->push_back(20);
        Task stored = Child(o, 30);
        co_await stored;
        co_await stored;  // already done: goes straight on
        o->push_back(40);
        try {
            co_await Failing();
        } catch (const std::runtime_error&) {
            *c = true;
        }
    }(&out, &caught));
    EXPECT_EQ(out, (std::vector<int>{10}));
    app.Frame();
    EXPECT_EQ(out, (std::vector<int>{10, 11, 20, 30}));
    // One frame covers 31, the second await of the finished task, 40 and the start of Failing,
    // because none of the steps between them waits. Failing throws in the frame after, and the
    // exception surfaces at the outer co_await.
    app.Frame();
    EXPECT_EQ(out, (std::vector<int>{10, 11, 20, 30, 31, 40}));
    app.Frame();
    EXPECT_TRUE(caught);

    // Stopping the outer task destroys the inner one too.
    out.clear();
    auto handle = h->StartTask([](std::vector<int>* o) -> Task {
        co_await Child(o, 1);
        o->push_back(99);
    }(&out));
    // Child has pushed 1 and is suspended. Had either task survived, the following frames would
    // add 2 and then 99.
    h->StopTask(handle);
    app.RunFor(0.1);
    EXPECT_EQ(out, (std::vector<int>{1}));
}

// Counts its live copies, so a test sees every frame that holds one go away.
struct Tracked {
    static inline int alive = 0;
    std::string text;
    explicit Tracked(std::string t) : text(std::move(t)) { ++alive; }
    Tracked(const Tracked& o) : text(o.text) { ++alive; }
    // A moved-from object is still destroyed later, so moves count too; otherwise the destructor
    // would bring the total below zero.
    Tracked(Tracked&& o) noexcept : text(std::move(o.text)) { ++alive; }
    ~Tracked() { --alive; }
};

// While it waits, `local` is the one live Tracked of this call; once it is done, the only one left
// is the result, owned by the caller.
ValueTask<std::unique_ptr<Tracked>> Make(std::string text, int frames) {
    Tracked local("local");  // lives in the frame until the task ends or is destroyed
    for (int i = 0; i < frames; ++i) co_await NextFrame();
    co_return std::make_unique<Tracked>(text + "!");
}

ValueTask<std::string> Joined(std::string a, std::string b) {
    // Temporaries with destructors inside the co_await expression, and a nested value task.
    std::unique_ptr<Tracked> first = co_await Make(a + "-" + std::string(b), 2);
    co_await WaitSeconds(0.5);
    // `first` has to survive this nested wait. For "a" and "b" it holds "a-b!", the inner call
    // yields "x!", and the result is "a-b!x!".
    co_return first->text + (co_await Make(std::string("x"), 1))->text;
}

ValueTask<int> FailingValue() {
    co_await NextFrame();
    throw std::runtime_error("no value");
}

TEST(Tasks, ValueTasksHandTheirResultToTheAwaitingTask) {
    TestApp app;
    std::string got;
    bool caught = false;
    Host* h = MakeHost(app, "Values");
    h->StartTask([](std::string* out, bool* c) -> Task {
        *out = co_await Joined(std::string("a"), std::string("b"));
        try {
            (void)co_await FailingValue();
        } catch (const std::runtime_error&) {
            *c = true;
        }
    }(&got, &caught));
    EXPECT_EQ(Tracked::alive, 1);  // the first Make's local
    // Covers Joined from end to end: two frames, the 0.5 s wait and one more frame, with 0.1 s to
    // spare for the frames.
    app.RunFor(0.6);
    EXPECT_EQ(got, "a-b!x!");
    app.RunFor(0.1);
    EXPECT_TRUE(caught);
    EXPECT_EQ(Tracked::alive, 0);

    // A value task waiting when its owner goes is destroyed with it, locals and all.
    h->StartTask([](std::string* out) -> Task { *out = co_await Joined("c", "d"); }(&got));
    app.Frame();
    EXPECT_GT(Tracked::alive, 0);
    engine::Destroy(&h->gameObject());
    // Long enough for Joined to finish if it had survived, which would have changed `got` to
    // "c-d!x!".
    app.RunFor(1);
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_EQ(got, "a-b!x!");
}

TEST(Tasks, UncaughtExceptionIsLoggedWithOwnerAndLoopGoesOn) {
    TestApp app;
    log::Capture cap;
    GameObject* panel = app.engine().CreateObject("Canvas")->AddChild("Panel");
    Host* h = panel->AddComponent<Host>();
    h->StartTask([]() -> Task {
        co_await NextFrame();
        throw std::runtime_error("bad answer");
    }());
    h->StartTask([]() -> Task {
        // WaitUntil makes its first check at once, so this throws while StartTask is still
        // running. The error must end up in the log and not reach the caller of StartTask.
        co_await WaitUntil([]() -> bool { throw std::logic_error("bad predicate"); });
    }());
    EXPECT_NO_THROW(app.RunFor(0.1));
    EXPECT_TRUE(cap.Contains("A task of Canvas/Panel failed: bad answer"));
    EXPECT_TRUE(cap.Contains("A task of Canvas/Panel failed: bad predicate"));
    EXPECT_EQ(app.engine().RunningTaskCount(), 0);
}

TEST(Tasks, WaitUntilAndFixedStep) {
    TestApp app;
    bool flag = false;
    int stage = 0;
    Host* h = MakeHost(app);
    h->StartTask([](bool* f, int* s) -> Task {
        co_await WaitUntil([] { return true; });  // already true: no frame passes
        *s = 1;
        co_await WaitUntil([f] { return *f; });
        *s = 2;
        co_await WaitWhile([f] { return *f; });
        *s = 3;
    }(&flag, &stage));
    EXPECT_EQ(stage, 1);
    app.RunFor(0.5);
    EXPECT_EQ(stage, 1);
    // Seen only when the predicate is polled in the next frame. WaitWhile then starts with the
    // flag still true, so the stage stops at 2 until the flag is cleared.
    flag = true;
    app.Frame();
    EXPECT_EQ(stage, 2);
    flag = false;
    app.Frame();
    EXPECT_EQ(stage, 3);

    // Fixed steps follow scaled time in 0.02 s steps, however frames fall.
    int steps = 0;
    h->StartTask([](int* n) -> Task {
        for (;;) {
            co_await FixedStep();
            ++*n;
        }
    }(&steps));
    app.RunFor(1.0, 7);
    // One scaled second holds 1 / 0.02 = 50 steps. The margin of one allows for time already run
    // above, which need not end on a step boundary.
    EXPECT_NEAR(steps, 50, 1);
    Time::SetTimeScale(0);
    int frozen = steps;
    app.RunFor(1.0);
    EXPECT_EQ(steps, frozen);
}

TEST(Tasks, PredicateMayStopItsOwnTask) {
    TestApp app;
    GameObject* go = app.engine().CreateObject("P");
    Host* h = go->AddComponent<Host>();
    bool resumed = false;
    h->StartTask([](GameObject* self, bool* r) -> Task {
        int calls = 0;
        // The captured string lives in the task's frame and must outlive the predicate call.
        auto pred = [self, big = std::string(64, 'x'), &calls] {
            if (++calls == 1) return false;  // the first check is made inside the task
            // The first check returned false, so the task is suspended and this second call comes
            // from the engine. Returning true afterwards must not resume the task: the stop wins
            // over a condition that is met.
            self->SetActive(false);          // stops this very task from inside its predicate
            return big.size() == 64;
        };
        co_await WaitUntil(pred);
        *r = true;
    }(go, &resumed));
    app.RunFor(0.1);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(app.engine().RunningTaskCount(), 0);
}

TEST(Tasks, WaitsBeganInAFrameNeverEndInTheSameFrame) {
    TestApp app;
    struct Starter : Component {
        int resumed = 0;
        bool once = false;
        // Tasks begun here are already waiting when this frame's NextFrame resumes come, right
        // after Update, so the engine must tell new waits from those of earlier frames.
        void Update() override {
            if (once) return;
            once = true;
            StartTask([](int* r) -> Task {
                // The deadline is reached the moment the wait begins, yet it still has to last
                // until the next frame.
                co_await WaitSeconds(0);
                ++*r;
            }(&resumed));
            StartTask([](int* r) -> Task {
                co_await NextFrame();
                ++*r;
            }(&resumed));
        }
    };
    auto* s = app.engine().CreateObject("S")->AddComponent<Starter>();
    app.Frame();
    EXPECT_EQ(s->resumed, 0);
    app.Frame();
    EXPECT_EQ(s->resumed, 2);
}

}  // namespace
}  // namespace ab::engine
