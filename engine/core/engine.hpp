#pragma once
// Engine: owns the object tree, the scene registry, the frame loop, time, input, screen and
// the task scheduler. One engine is current at a time (Engine::Current()); the Unity-style
// facades (Time::, Input::, Screen::, FindObject, Destroy) use it.
//
// Everything here is for the main thread only; I/O threads hand results over through a Poll hook.
//
// One frame (RunFrame), in this order:
//   1. time sampled from the clock
//   2. Poll hooks (window events, HTTP completions), then queued input is applied
//   3. Start of components that became enabled since the last frame
//   4. fixed steps due (FixedUpdate, then tasks waiting for a fixed step), each step
//   5. BeforeUpdate hooks, Update
//   6. tasks waiting for the next frame, for time, or for a predicate
//   7. LateUpdate, AfterUpdate hooks
//   8. Layout hooks, Render hooks (redraw flag cleared afterwards)
//   9. tasks waiting for the end of the frame, EndOfFrame hooks
//  10. deferred destroys
//  11. pending scene load, then the quit broadcast if Quit() was called, FrameEnd hooks
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/frame_pacer.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/input.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/signal.hpp"
#include "engine/core/task.hpp"
#include "engine/core/time.hpp"

namespace ab::engine {

enum class Phase { Poll, BeforeUpdate, AfterUpdate, Layout, Render, EndOfFrame, FrameEnd };

using SceneBuilder = std::function<void(Engine&)>;

class Engine {
  public:
    // The clock must outlive the engine. The new engine becomes the current one; when it goes,
    // the one before it (if still alive) is current again.
    explicit Engine(Clock& clock);
    ~Engine();  // destroys every object (OnDisable/OnDestroy run)
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Current();

    // ---- objects
    GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
    int rootCount() const { return static_cast<int>(roots_.size()); }
    GameObject* GetRoot(int i) const;
    // An active object by name, depth-first over the roots in order; a name with '/' is a
    // path whose first part is a root's name. None when nothing matches.
    GameObject* Find(std::string_view name) const;
    // A path from a root's name ("Canvas/Panel/Button"); inactive objects included.
    GameObject* FindPath(std::string_view path) const;
    // Deferred to the end of the frame (or to the next frame's end when called outside one).
    void Destroy(GameObject* obj);

    // While a batch is open, Awake/OnEnable of new components (and of objects activated
    // inside it) wait until the outermost batch ends; they then run in the order of adding.
    // Scene builders run inside one; use it when building a subtree from a template.
    class BuildBatch {
      public:
        explicit BuildBatch(Engine& e) : e_(&e) { ++e_->buildDepth_; }
        BuildBatch(BuildBatch&& o) noexcept : e_(std::exchange(o.e_, nullptr)) {}
        BuildBatch(const BuildBatch&) = delete;
        BuildBatch& operator=(const BuildBatch&) = delete;
        BuildBatch& operator=(BuildBatch&&) = delete;
        ~BuildBatch() {
            if (e_) e_->EndBuild();
        }

      private:
        Engine* e_;
    };
    [[nodiscard]] BuildBatch BeginBuild() { return BuildBatch(*this); }

    // ---- scenes
    void RegisterScene(std::string name, SceneBuilder builder);
    bool HasScene(std::string_view name) const;
    // Applied at the next frame boundary: every root without DontDestroy is destroyed, the
    // builder runs, then the active-scene-changed listeners get (previous name, new name).
    // Objects destroyed while the scene wakes go at the same boundary. An unknown name is
    // logged and ignored.
    void LoadScene(std::string name);
    const std::string& ActiveSceneName() const { return activeScene_; }
    bool SceneLoadPending() const { return !pendingScene_.empty(); }
    [[nodiscard]] Subscription OnActiveSceneChanged(
        std::function<void(const std::string& previous, const std::string& next)> fn) {
        return sceneChanged_.Connect(std::move(fn));
    }

    // ---- frame loop
    void RunFrame();
    // RunFrame, then wait (through the pacer) until the next frame is due. False after Quit.
    bool Step();
    void Run();  // Step until Quit
    // The next frame's delta counts from now (call it after a slow start-up, so the first frame
    // does not carry the loading time into every animation).
    void ResetFrameClock() { lastFrame_ = clock_->Now(); }
    [[nodiscard]] Subscription AddPhaseHook(Phase phase, std::function<void()> fn);
    // A hook that every engine (the app's, each TestApp's) runs in `phase`, before its own
    // hooks of that phase; for process-wide services such as the HTTP poll. Main thread only.
    [[nodiscard]] static Subscription AddGlobalPhaseHook(Phase phase, std::function<void()> fn);
    bool InFrame() const { return inFrame_; }

    // Waiting between frames goes to the clock's SleepUntil, unless a backend installs its own
    // wait (e.g. one that wakes early when a window event arrives). fn gets the seconds to wait.
    void SetIdleWait(std::function<void(double seconds)> fn) { idleWait_ = std::move(fn); }

    // Dirty tracking: anything that changes what is drawn calls RequestRedraw; the render hook
    // may skip drawing when NeedsRedraw() is false. Cleared after the Render phase.
    void RequestRedraw() { redraw_ = true; }
    bool NeedsRedraw() const { return redraw_; }

    // ---- app notifications
    // Broadcast OnApplicationPause(paused) now; paused=false is the resume.
    void SendPause(bool paused);
    bool paused() const { return paused_; }
    // At the end of the current frame: OnApplicationQuit to every enabled component, then
    // Step() returns false.
    void Quit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }
    bool HasQuit() const { return quitDone_; }

    // ---- time, input, screen, pacing
    Clock& clock() const { return *clock_; }
    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }
    InputState& input() { return input_; }
    const InputState& input() const { return input_; }
    ScreenState& screen() { return screen_; }
    const ScreenState& screen() const { return screen_; }
    FramePacer& pacer() { return pacer_; }
    double realtimeSinceStartup() const { return clock_->Now() - start_; }
    void SetTargetFrameRate(int fps) { pacer_.SetTargetFrameRate(fps); }
    int TargetFrameRate() const { return pacer_.targetFrameRate(); }
    void SetVSync(bool on) { pacer_.SetVSync(on); }
    bool VSync() const { return pacer_.vSync(); }

    // ---- tasks
    // Starts a task with an optional owning component (see Component::StartTask).
    TaskHandle StartTask(Task task, Component* owner = nullptr);
    void StopTask(TaskHandle h);
    bool IsTaskRunning(TaskHandle h) const;
    int RunningTaskCount() const { return static_cast<int>(runById_.size()); }

  private:
    friend class GameObject;
    friend class Component;
    friend struct detail::WaitBase;
    friend struct WaitSeconds;
    friend struct WaitSecondsRealtime;
    friend struct FixedStep;
    friend struct WaitUntil;

    std::vector<std::unique_ptr<GameObject>>& roots() { return roots_; }
    void RegisterComponent(Component* c);
    // Brings the component's Awake/OnEnable/OnDisable state in line with its object.
    void UpdateComponentState(Component* c);
    // Re-derives activeInHierarchy below (and including) obj after a change.
    void RefreshActive(GameObject* obj);
    void EndBuild();
    void DestroyNow(GameObject* obj);
    void RunHooks(Phase p);
    void RunDestroys();
    void ApplySceneLoad();
    void ResumeFrameWaits();
    void ResumeFixedWaits();
    void ResumeEndOfFrameWaits();
    void Resume(detail::TaskRun* run);
    void StopRun(detail::TaskRun* run);
    void StopTasksOf(Component* c);
    void SweepTasks();
    void SweepComponents();
    template <class F>
    void ForEachStarted(F&& f);
    // Runs one component callback; an exception is logged with the object's path.
    template <class F>
    void Guard(const char* what, Component* c, F&& fn) {
        try {
            fn();
        } catch (...) {
            ReportCallbackError(what, c);
        }
    }
    void ReportCallbackError(const char* what, Component* c);

    Clock* clock_;
    double start_ = 0;
    double lastFrame_ = 0;
    TimeState time_;
    InputState input_;
    ScreenState screen_;
    FramePacer pacer_;
    std::function<void(double)> idleWait_;
    Subscription screenSub_;

    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<Component*> components_;  // every live component, in order of adding
    size_t deadComponents_ = 0;
    std::vector<Ref<Component>> startQueue_;
    std::vector<Ref<Component>> deferredAwake_;
    int buildDepth_ = 0;
    std::vector<Ref<GameObject>> destroyQueue_;

    std::map<std::string, SceneBuilder, std::less<>> scenes_;
    std::string activeScene_;
    std::string pendingScene_;
    Signal<const std::string&, const std::string&> sceneChanged_;

    Signal<> hooks_[static_cast<int>(Phase::FrameEnd) + 1];

    std::vector<std::unique_ptr<detail::TaskRun>> runs_;
    std::unordered_map<uint64_t, detail::TaskRun*> runById_;
    uint64_t nextTaskId_ = 1;
    size_t deadRuns_ = 0;

    bool inFrame_ = false;
    bool redraw_ = true;
    bool paused_ = false;
    bool quitRequested_ = false;
    bool quitDone_ = false;
    bool tearingDown_ = false;
};

}  // namespace ab::engine
