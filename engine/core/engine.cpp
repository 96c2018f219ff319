/*
 * Runs the game's frames over a tree of objects, their components and a list of resumable tasks.
 * Changes that would upset a running loop are put off: destroys, scene loads, starts and
 * build-time wake-ups are queued and taken up at fixed points of the frame. Components and task
 * runs that die are only marked or nulled in their lists, and the sweeps at the end of RunFrame
 * compact them, so the loops in between can go by index while callbacks add or remove entries.
 * UpdateComponentState is the central place that turns object activity and the enabled flag into
 * callbacks, and callback errors are caught and logged so that a frame goes on.
 */
#include "engine/core/engine.hpp"

#include <algorithm>
#include <exception>

#include "common/log.hpp"

namespace ab::engine {

namespace {
// Live engines in order of making; the newest is the current one.
std::vector<Engine*>& Engines() {
    // Built on first use, so it exists even for an engine made during static initialisation.
    static std::vector<Engine*> list;
    return list;
}
// Waits and fixed steps compare sums of frame deltas; allow for rounding in those sums.
constexpr double kTimeEps = 1e-9;
// A huge frame delta (a suspended laptop) runs at most this many fixed steps; the fixed clock
// then jumps to the frame time instead of replaying every step.
constexpr int kMaxFixedStepsPerFrame = 50;
// Destroys that keep causing new destroys are finished in the next frame after this many rounds.
constexpr int kMaxDestroyRounds = 64;

// Lists an object before its children, in sibling order; DestroyNow depends on this to reach
// parents first.
void CollectSubtree(GameObject* g, std::vector<GameObject*>& out) {
    out.push_back(g);
    for (int i = 0; i < g->childCount(); ++i) CollectSubtree(g->GetChild(i), out);
}

std::string ExceptionText() {
    try {
        // Rethrows the exception being handled, so this may be called only from inside a catch
        // block; with none in flight a bare throw ends the program.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}
}  // namespace

Engine::Engine(Clock& clock) : clock_(&clock) {
    Engines().push_back(this);
    start_ = lastFrame_ = clock_->Now();
    screenSub_ = screen_.OnChanged([this] { RequestRedraw(); });
}

Engine::~Engine() {
    // Set first: StartTask then refuses, so OnDisable and OnDestroy callbacks cannot add runs
    // while everything is being taken down.
    tearingDown_ = true;
    destroyQueue_.clear();
    while (!roots_.empty()) DestroyNow(roots_.front().get());
    // What is left are tasks without a living owner. StopRun only marks entries, so the list keeps
    // its size during this loop.
    for (size_t i = 0; i < runs_.size(); ++i) StopRun(runs_[i].get());
    runs_.clear();
    runById_.clear();
    // Removed by value rather than popped, so engines may be destroyed in any order.
    std::erase(Engines(), this);
}

Engine* Engine::Current() {
    return Engines().empty() ? nullptr : Engines().back();
}

// ---------------------------------------------------------------- objects

GameObject* Engine::CreateObject(std::string name, GameObject* parent) {
    if (parent) return parent->AddChild(std::move(name));
    roots_.push_back(std::make_unique<GameObject>(GameObject::Key{}, *this, std::move(name)));
    RequestRedraw();
    return roots_.back().get();
}

GameObject* Engine::GetRoot(int i) const {
    if (i < 0 || i >= rootCount()) return nullptr;
    return roots_[static_cast<size_t>(i)].get();
}

namespace {
GameObject* FindActive(GameObject* g, std::string_view name) {
    // Stops at an inactive or doomed object without looking below it, so its whole subtree is
    // hidden from the search.
    if (!g->activeInHierarchy() || g->destroyPending()) return nullptr;
    if (g->name() == name) return g;
    for (int i = 0; i < g->childCount(); ++i)
        if (GameObject* f = FindActive(g->GetChild(i), name)) return f;
    return nullptr;
}
}  // namespace

GameObject* Engine::Find(std::string_view name) const {
    if (name.find('/') != std::string_view::npos) {
        GameObject* g = FindPath(name);
        // FindPath also yields inactive objects, so the activity test that FindActive makes on the
        // way is made here on the result.
        return g && g->activeInHierarchy() && !g->destroyPending() ? g : nullptr;
    }
    for (auto& r : roots_)
        if (GameObject* f = FindActive(r.get(), name)) return f;
    return nullptr;
}

// Splits off the root's name and leaves the rest to FindChild: "Canvas/Panel/Button" gives
// "Canvas" and "Panel/Button". Roots may share a name, so a failed lookup below one goes on to the
// next.
GameObject* Engine::FindPath(std::string_view path) const {
    auto slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? "" : path.substr(slash + 1);
    for (auto& r : roots_) {
        if (r->name() != head) continue;
        if (rest.empty()) return r.get();
        if (GameObject* g = r->FindChild(rest)) return g;
    }
    return nullptr;
}

void Engine::Destroy(GameObject* obj) {
    // The mark keeps an object from being queued twice, and one already inside DestroyNow needs no
    // second request.
    if (!obj || !obj->alive() || obj->destroyMarked_ || obj->destroying_) return;
    obj->destroyMarked_ = true;
    destroyQueue_.emplace_back(obj);
}

void Engine::RegisterComponent(Component* c) {
    // Remembering the slot lets DestroyNow clear it without a search; SweepComponents must renew
    // it whenever entries move.
    c->registryIndex_ = components_.size();
    components_.push_back(c);
}

// Must run inside Guard's catch block, since ExceptionText reads the exception in flight.
void Engine::ReportCallbackError(const char* what, Component* c) {
    std::string where = c && c->go_ ? c->go_->Path() : std::string("a component");
    log::Line(std::string(what) + " of " + where + " failed: " + ExceptionText());
}

void Engine::UpdateComponentState(Component* c) {
    if (c->destroyed_ || !c->go_) return;
    if (buildDepth_ > 0) {
        // A component may be queued several times in one batch; the later entries find its state
        // already settled and change nothing.
        deferredAwake_.emplace_back(c);
        return;
    }
    GameObject& g = *c->go_;
    // Evaluated afresh at each use, because Awake may itself deactivate the object.
    auto active = [&] { return g.activeInHierarchy_ && !g.destroying_ && !c->destroyed_; };
    if (active() && !c->awoken_) {
        // The flags here and below are set before their callback runs, so a callback that calls
        // SetEnabled comes back in here without triggering Awake or OnEnable again.
        c->awoken_ = true;
        Guard("Awake", c, [c] { c->Awake(); });
    }
    bool want = active() && c->enabled_;
    if (want && !c->live_) {
        c->live_ = true;
        // Switching a component off and on before its Start must not queue it twice.
        if (!c->started_ && !c->startQueued_) {
            c->startQueued_ = true;
            startQueue_.emplace_back(c);
        }
        Guard("OnEnable", c, [c] { c->OnEnable(); });
    } else if (!want && c->live_) {
        c->live_ = false;
        // Disabling a component alone leaves its tasks running; they stop only when the object is
        // no longer active.
        if (!active()) StopTasksOf(c);
        Guard("OnDisable", c, [c] { c->OnDisable(); });
    } else if (!active()) {
        // A disabled component gets no OnDisable here, but it can still own tasks, and these end
        // with the object's activity.
        StopTasksOf(c);
    }
}

void Engine::RefreshActive(GameObject* obj) {
    bool parentActive = obj->parent_ ? obj->parent_->activeInHierarchy_ : true;
    bool now = obj->activeSelf_ && parentActive;
    // An unchanged state ends the walk. If a child is switched off itself, switching its parent
    // off or on leaves that child's subtree untouched.
    if (now == obj->activeInHierarchy_) return;
    // Written before the components are visited, as UpdateComponentState and the children's own
    // refresh read it.
    obj->activeInHierarchy_ = now;
    // Callbacks may change the tree; walk snapshots and re-check membership.
    std::vector<Component*> comps;
    for (auto& c : obj->components_) comps.push_back(c.get());
    for (Component* c : comps) UpdateComponentState(c);
    std::vector<GameObject*> kids;
    for (auto& ch : obj->children_) kids.push_back(ch.get());
    for (GameObject* k : kids)
        if (k->parent_ == obj) RefreshActive(k);
}

void Engine::EndBuild() {
    if (--buildDepth_ > 0) return;
    // The list is taken out first because the Awake calls may open a batch of their own and queue
    // new entries.
    auto list = std::move(deferredAwake_);
    deferredAwake_.clear();
    for (auto& r : list)
        if (Component* c = r.get()) UpdateComponentState(c);
}

void Engine::DestroyNow(GameObject* obj) {
    std::vector<GameObject*> nodes;
    CollectSubtree(obj, nodes);
    // The whole subtree is flagged before any callback: from here UpdateComponentState counts
    // these objects as inactive, StartTask refuses them and Destroy ignores them.
    for (GameObject* n : nodes) n->destroying_ = true;
    // Parents before children, OnDisable of the whole subtree before any OnDestroy.
    for (GameObject* n : nodes)
        for (size_t i = 0; i < n->components_.size(); ++i) {
            // Looked up by index each time, since a callback may add a component and make the
            // vector reallocate.
            Component* c = n->components_[i].get();
            StopTasksOf(c);
            if (c->live_) {
                c->live_ = false;
                Guard("OnDisable", c, [c] { c->OnDisable(); });
            }
        }
    for (GameObject* n : nodes)
        for (size_t i = 0; i < n->components_.size(); ++i) {
            Component* c = n->components_[i].get();
            if (c->destroyed_) continue;
            c->destroyed_ = true;
            if (c->awoken_) Guard("OnDestroy", c, [c] { c->OnDestroy(); });
        }
    // Handles go dead before the memory goes; children added by the callbacks go too.
    nodes.clear();
    // Collected again because OnDisable and OnDestroy may have added or moved children since the
    // first walk.
    CollectSubtree(obj, nodes);
    for (GameObject* n : nodes) {
        n->destroying_ = true;
        for (size_t i = 0; i < n->components_.size(); ++i) {
            Component* c = n->components_[i].get();
            if (!c->destroyed_) {  // arrived during the callbacks above
                c->destroyed_ = true;
                if (c->live_) {
                    c->live_ = false;
                    Guard("OnDisable", c, [c] { c->OnDisable(); });
                }
                if (c->awoken_) Guard("OnDestroy", c, [c] { c->OnDestroy(); });
            }
            c->live_ = false;
            // A task that is running right now only gets a stop request, so taskCount_ can stay
            // above zero; its owner link is then cut below.
            StopTasksOf(c);
            if (c->taskCount_ > 0)  // a task of its own still running: it must not touch it
                for (auto& r : runs_)
                    if (r->owner == c) r->owner = nullptr;
            c->taskCount_ = 0;
            if (c->registryIndex_ < components_.size() && components_[c->registryIndex_] == c) {
                // Nulled instead of erased: ForEachStarted may be in the middle of this list, and
                // erasing would shift the slots it has yet to visit.
                components_[c->registryIndex_] = nullptr;
                ++deadComponents_;
            }
            c->registryIndex_ = static_cast<size_t>(-1);
            // From here each Ref to this component reads as none.
            c->token_->alive = false;
        }
        n->token_->alive = false;
    }
    GameObject* parent = obj->parent_;
    auto& sibs = obj->Siblings();
    // Searched only now, because the callbacks may have reordered the siblings.
    auto it = std::find_if(sibs.begin(), sibs.end(), [obj](auto& p) { return p.get() == obj; });
    if (it != sibs.end()) {
        // Taken out of the list before it is deleted, so destructors that look at the siblings
        // find no half-destroyed entry.
        std::unique_ptr<GameObject> doomed = std::move(*it);
        sibs.erase(it);
        doomed.reset();
    }
    if (parent && !parent->destroying_) parent->NotifyChildrenChanged();
    RequestRedraw();
}

void Engine::RunDestroys() {
    for (int round = 0; round < kMaxDestroyRounds && !destroyQueue_.empty(); ++round) {
        // Requests made by the callbacks of this round land in the emptied member queue and form
        // the next round. If a parent and then its child are queued, the parent takes the child
        // along and the child's handle reads as none.
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& r : queue)
            if (GameObject* g = r.get())
                if (!g->destroying_) DestroyNow(g);
    }
}

// ---------------------------------------------------------------- scenes

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
    scenes_[std::move(name)] = std::move(builder);
}

bool Engine::HasScene(std::string_view name) const {
    return scenes_.find(name) != scenes_.end();
}

void Engine::LoadScene(std::string name) {
    if (!HasScene(name)) {
        log::Line("Scene " + name + " is not registered; the load is ignored");
        return;
    }
    // Only the name is kept, so of several loads asked for before the boundary the last one wins.
    pendingScene_ = std::move(name);
}

namespace {
// Marked objects below a doomed root, topmost ones only.
void CollectSurvivors(GameObject* g, std::vector<GameObject*>& out) {
    for (int i = 0; i < g->childCount(); ++i) {
        GameObject* c = g->GetChild(i);
        if (c->dontDestroy())
            out.push_back(c);
        else
            CollectSurvivors(c, out);
    }
}
}  // namespace

void Engine::ApplySceneLoad() {
    // Emptied before anything runs, so a LoadScene call from the builder or a callback stays
    // pending for a later boundary instead of being wiped.
    std::string name = std::exchange(pendingScene_, std::string());
    auto it = scenes_.find(name);
    if (it == scenes_.end()) return;
    SceneBuilder build = it->second;  // the builder may re-register scenes

    // A snapshot, because both SetParent and DestroyNow change roots_; survivors that become roots
    // meanwhile are not visited.
    std::vector<GameObject*> roots;
    for (auto& r : roots_) roots.push_back(r.get());
    for (GameObject* r : roots) {
        if (r->dontDestroy_ || r->destroying_) continue;
        std::vector<GameObject*> keep;
        CollectSurvivors(r, keep);
        // Survivors must leave the tree before the next step, which deletes all that is still
        // below the root.
        for (GameObject* k : keep) k->SetParent(nullptr, true);
        DestroyNow(r);
    }

    // Switched before the builder runs, so the builder and the Awake callbacks already see the new
    // scene's name.
    std::string previous = std::exchange(activeScene_, name);
    {
        // The batch closes at the end of this block, after the try: objects built before a builder
        // failed still wake, and all of them wake before the listeners are told.
        BuildBatch batch(*this);
        try {
            build(*this);
        } catch (...) {
            log::Line("Building scene " + name + " failed: " + ExceptionText());
        }
    }
    log::Line("Loaded scene " + name);
    try {
        sceneChanged_.Emit(previous, name);
    } catch (...) {
        log::Line("A scene change listener failed: " + ExceptionText());
    }
    // Destroys asked for while the scene woke (a duplicate of a surviving holder) belong to
    // this boundary: such objects never get a Start.
    RunDestroys();
    RequestRedraw();
}

// ---------------------------------------------------------------- frame loop

Subscription Engine::AddPhaseHook(Phase phase, std::function<void()> fn) {
    return hooks_[static_cast<int>(phase)].Connect(std::move(fn));
}

namespace {
Signal<>* GlobalHooks() {
    // One set shared by all engines, sized from the last phase; a phase added after FrameEnd would
    // need both this and hooks_ resized.
    static Signal<> hooks[static_cast<int>(Phase::FrameEnd) + 1];
    return hooks;
}
void EmitHooks(Signal<>& sig) {
    if (sig.size() == 0) return;
    try {
        sig.Emit();
    } catch (...) {
        log::Line("A frame hook failed: " + ExceptionText());
    }
}
}  // namespace

Subscription Engine::AddGlobalPhaseHook(Phase phase, std::function<void()> fn) {
    return GlobalHooks()[static_cast<int>(phase)].Connect(std::move(fn));
}

void Engine::RunHooks(Phase p) {
    EmitHooks(GlobalHooks()[static_cast<int>(p)]);
    EmitHooks(hooks_[static_cast<int>(p)]);
}

// Reads the slot anew for each index, as an earlier callback may have nulled it or made the vector
// grow. Asking for started_ as well as live_ keeps Update from reaching a component whose Start
// has not run.
template <class F>
void Engine::ForEachStarted(F&& f) {
    size_t n = components_.size();  // components added meanwhile wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c && c->live_ && c->started_) f(c);
    }
}

void Engine::RunFrame() {
    if (inFrame_) {
        log::Line("RunFrame was called from inside a frame; ignored");
        return;
    }
    inFrame_ = true;
    if (!pendingScene_.empty()) ApplySceneLoad();  // requested between frames

    double now = clock_->Now();
    // Clamped so that a clock stepping back gives a zero delta and never a negative one.
    double udt = std::max(0.0, now - lastFrame_);
    lastFrame_ = now;
    ++time_.frameCount_;
    time_.unscaledDeltaTime_ = udt;
    // Fixed steps and WaitKind::Seconds follow the scaled time, WaitKind::Realtime the unscaled
    // one. With a scale of 0.5, a real delta of 0.02 advances time_ by 0.01.
    time_.deltaTime_ = udt * time_.timeScale_;
    time_.unscaledTime_ += udt;
    time_.time_ += time_.deltaTime_;

    // Comes before BeginFrame so that input queued by these hooks counts in this same frame.
    RunHooks(Phase::Poll);
    input_.BeginFrame();

    // Components enabled by a Start below go into the emptied queue and wait for the next frame,
    // for their Start and their first Update alike.
    auto starts = std::move(startQueue_);
    startQueue_.clear();
    for (auto& r : starts) {
        Component* c = r.get();
        if (!c) continue;
        // Cleared even when Start is skipped, so a component disabled in the meantime is queued
        // again once it is enabled.
        c->startQueued_ = false;
        if (c->live_ && !c->started_) {
            c->started_ = true;
            Guard("Start", c, [c] { c->Start(); });
        }
    }

    // Time left over is carried to later frames. With a step of 0.02, fixedTime_ at 0.10 and time_
    // at 0.145, steps run at 0.12 and 0.14; the next, 0.16, is not yet due.
    for (int steps = 0; time_.fixedTime_ + time_.fixedDeltaTime_ <= time_.time_ + kTimeEps;) {
        if (++steps > kMaxFixedStepsPerFrame) {
            time_.fixedTime_ = time_.time_;
            break;
        }
        time_.fixedTime_ += time_.fixedDeltaTime_;
        ++time_.fixedSteps_;
        ForEachStarted(
            [this](Component* c) { Guard("FixedUpdate", c, [c] { c->FixedUpdate(); }); });
        ResumeFixedWaits();
    }

    RunHooks(Phase::BeforeUpdate);
    ForEachStarted([this](Component* c) { Guard("Update", c, [c] { c->Update(); }); });
    ResumeFrameWaits();
    ForEachStarted([this](Component* c) { Guard("LateUpdate", c, [c] { c->LateUpdate(); }); });
    RunHooks(Phase::AfterUpdate);

    RunHooks(Phase::Layout);
    RunHooks(Phase::Render);
    // Cleared before the end-of-frame work, so a redraw requested from here on is kept for the
    // next frame.
    redraw_ = false;

    ResumeEndOfFrameWaits();
    RunHooks(Phase::EndOfFrame);

    // Runs ahead of the scene load, so objects already given up are gone before the old scene is
    // searched for survivors.
    RunDestroys();
    if (!pendingScene_.empty()) ApplySceneLoad();
    if (quitRequested_ && !quitDone_) {
        // Set before the broadcast, so it happens once even if RunFrame is called again.
        quitDone_ = true;
        log::Line("Quitting");
        // Handles are collected first: components added by a handler are left out, and one that
        // has died is skipped.
        std::vector<Ref<Component>> live;
        for (Component* c : components_)
            if (c && c->live_) live.emplace_back(c);
        for (auto& r : live)
            if (Component* c = r.get())
                Guard("OnApplicationQuit", c, [c] { c->OnApplicationQuit(); });
    }
    RunHooks(Phase::FrameEnd);
    // The sweeps shrink the lists, so they must come after every loop of the frame that goes by
    // index.
    SweepTasks();
    SweepComponents();
    inFrame_ = false;
}

bool Engine::Step() {
    if (quitDone_) return false;
    // Taken before the frame, so the pacer gets both its beginning and the moment its work was
    // done.
    double frameStart = clock_->Now();
    RunFrame();
    if (quitDone_) return false;
    double now = clock_->Now();
    double due = pacer_.NextDue(frameStart, now);
    if (idleWait_)
        idleWait_(due - now);
    else
        clock_->SleepUntil(due);
    return true;
}

void Engine::Run() {
    while (Step()) {
    }
}

void Engine::SweepComponents() {
    if (deadComponents_ == 0) return;
    size_t out = 0;
    for (Component* c : components_) {
        if (!c) continue;
        // Moves the living entries forward in order: with A, none, B the slots become A at 0 and B
        // at 1, and B's stored index follows.
        c->registryIndex_ = out;
        components_[out++] = c;
    }
    components_.resize(out);
    deadComponents_ = 0;
}

// ---------------------------------------------------------------- notifications

void Engine::SendPause(bool paused) {
    // Repeating the current state sends nothing, so components see pause and resume strictly in
    // turn.
    if (paused == paused_) return;
    paused_ = paused;
    log::Line(paused ? "Application paused" : "Application resumed");
    std::vector<Ref<Component>> live;
    for (Component* c : components_)
        if (c && c->live_) live.emplace_back(c);
    for (auto& r : live)
        if (Component* c = r.get())
            Guard("OnApplicationPause", c, [c, paused] { c->OnApplicationPause(paused); });
}

// ---------------------------------------------------------------- tasks

TaskHandle Engine::StartTask(Task task, Component* owner) {
    if (!task.valid()) return {};
    if (tearingDown_) return {};
    if (owner) {
        GameObject& g = owner->gameObject();
        // The owner's enabled flag is not asked for; a disabled component on an active object may
        // start tasks.
        if (!g.activeInHierarchy_ || g.destroying_ || owner->destroyed_) {
            log::Line("Could not start a task on " + g.Path() + ": the object is not active");
            return {};
        }
    }
    auto run = std::make_unique<detail::TaskRun>();
    detail::TaskRun* r = run.get();
    // Counts up and is not reused, so the handle of a finished task cannot match a later one.
    r->id = nextTaskId_++;
    r->engine = this;
    r->owner = owner;
    r->root = std::move(task);
    // The link back to the run has to be in place before the first resume below.
    r->root.frame_.handle().promise().run = r;
    r->current = r->root.frame_.handle();
    runs_.push_back(std::move(run));
    runById_[r->id] = r;
    // Paired with the decrement in StopRun; StopTasksOf relies on the count to skip its search.
    if (owner) ++owner->taskCount_;
    TaskHandle h{r->id};
    // If the task finishes before any wait, StopRun has already dropped its id, and the returned
    // handle reads as not running.
    Resume(r);
    return h;
}

void Engine::StopTask(TaskHandle h) {
    auto it = runById_.find(h.id);
    if (it != runById_.end()) StopRun(it->second);
}

bool Engine::IsTaskRunning(TaskHandle h) const {
    return runById_.count(h.id) != 0;
}

void Engine::Resume(detail::TaskRun* r) {
    auto h = r->current;
    // The old wait is wiped before resuming, since the task records its next one while it runs.
    r->wait = detail::WaitKind::None;
    r->until = nullptr;
    r->running = true;
    h.resume();
    r->running = false;
    // Must follow the reset of running; otherwise StopRun would only note another request and the
    // frame would stay.
    if (r->stopRequested || r->finished) StopRun(r);
}

void Engine::StopRun(detail::TaskRun* r) {
    if (r->dead) return;
    if (r->running) {  // stopping itself: destroyed as soon as it suspends
        r->stopRequested = true;
        return;
    }
    // Marked first, so a second stop arriving from the frame's destructors returns at the top. The
    // entry itself stays in runs_ until SweepTasks, which keeps pointers and indexes held by
    // callers valid.
    r->dead = true;
    ++deadRuns_;
    runById_.erase(r->id);
    if (r->owner && r->owner->taskCount_ > 0) --r->owner->taskCount_;
    r->current = nullptr;
    r->until = nullptr;
    r->wait = detail::WaitKind::None;
    Task doomed = std::move(r->root);  // the frame's destructors may stop other tasks
}

void Engine::StopTasksOf(Component* c) {
    if (c->taskCount_ == 0) return;
    for (size_t i = 0; i < runs_.size(); ++i) {
        detail::TaskRun* r = runs_[i].get();
        if (!r->dead && r->owner == c) StopRun(r);
    }
}

void Engine::SweepTasks() {
    if (deadRuns_ == 0) return;
    std::erase_if(runs_, [](const std::unique_ptr<detail::TaskRun>& r) { return r->dead; });
    deadRuns_ = 0;
}

void Engine::ResumeFrameWaits() {
    using detail::WaitKind;
    const int64_t frame = time_.frameCount_;
    // Tasks started by the ones resumed here lie beyond n and are not looked at in this pass.
    size_t n = runs_.size();
    for (size_t i = 0; i < n; ++i) {
        detail::TaskRun* r = runs_[i].get();
        // A wait with waitFrame 10 is passed over in frame 10 and considered from frame 11, so a
        // task resumed here that waits again is not resumed twice in one frame.
        if (r->dead || r->running || r->waitFrame >= frame) continue;
        bool ready = false;
        switch (r->wait) {
            case WaitKind::NextFrame:
                ready = true;
                break;
            case WaitKind::Seconds:
                ready = time_.time_ >= r->deadline - kTimeEps;
                break;
            case WaitKind::Realtime:
                ready = time_.unscaledTime_ >= r->deadline - kTimeEps;
                break;
            case WaitKind::Until:
                // The predicate lives in the task's frame: while it runs, a stop (by the
                // predicate itself, say) must wait, as it does for a running task.
                r->running = true;
                try {
                    // An empty predicate counts as met; untilValue lets the same test wait for
                    // either true or false.
                    ready = !r->until || (*r->until)() == r->untilValue;
                } catch (...) {
                    // The error is kept with the run and the task is resumed, so it does not
                    // escape into the frame loop.
                    r->waitError = std::current_exception();
                    ready = true;
                }
                r->running = false;
                if (r->stopRequested) {
                    StopRun(r);
                    // The run is dead now and its frame gone, so it must not be resumed below.
                    ready = false;
                }
                break;
            // Fixed-step and end-of-frame waits have passes of their own.
            default:
                break;
        }
        if (ready) Resume(r);
    }
}

void Engine::ResumeFixedWaits() {
    // Here waitFrame is compared with the count of fixed steps, not frames, so when three steps
    // fall into one frame a task can be resumed after each of them.
    const int64_t step = time_.fixedSteps_;
    size_t n = runs_.size();
    for (size_t i = 0; i < n; ++i) {
        detail::TaskRun* r = runs_[i].get();
        if (!r->dead && !r->running && r->wait == detail::WaitKind::FixedStep &&
            r->waitFrame < step)
            Resume(r);
    }
}

void Engine::ResumeEndOfFrameWaits() {
    size_t n = runs_.size();
    for (size_t i = 0; i < n; ++i) {
        detail::TaskRun* r = runs_[i].get();
        // No waitFrame test: a wait begun earlier in this frame ends in this same frame. Each run
        // is visited once, so one that waits again here stays put until the next frame.
        if (!r->dead && !r->running && r->wait == detail::WaitKind::EndOfFrame) Resume(r);
    }
}

}  // namespace ab::engine
