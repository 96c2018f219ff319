/*
 * Checks the object model: callback order, deferred destruction, handles, the hierarchy, component
 * queries and phase hooks. Recorder components append "name:Callback" entries to a shared Journal,
 * and comparing the whole journal also proves which callbacks did not run. Activation changes call
 * back at once, while Destroy marks the object and leaves its removal to the end of the next
 * Frame. Within a Frame the order is Start, Update, LateUpdate, then teardown.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/log.hpp"
#include "engine/core/test_app.hpp"
#include "tests/unit/engine/recorder.hpp"

namespace ab::engine {
namespace {

using testing::Journal;
using testing::Recorder;

TEST(Lifecycle, OrderFromAddingToDestroy) {
    Journal j;  // outlives the app: teardown still reports
    TestApp app;
    GameObject* go = app.engine().CreateObject("A");
    go->AddComponent<Recorder>(&j, "a");
    // Outside a build batch Awake and OnEnable run at once; Start waits for the next frame.
    EXPECT_EQ(j, (Journal{"a:Awake", "a:OnEnable"}));
    // Start, Update and LateUpdate all fall in the first frame; the second repeats just the last
    // two. Toggling activity afterwards brings OnDisable and OnEnable immediately, without another
    // Awake or Start.
    app.Frame();
    app.Frame();
    go->SetActive(false);
    go->SetActive(true);
    Destroy(go);
    EXPECT_EQ(j.back(), "a:OnEnable") << "destroy must be deferred";
    // The object marked for destruction still gets a full Update and LateUpdate here, and
    // OnDisable comes before OnDestroy.
    app.Frame();
    EXPECT_EQ(j, (Journal{"a:Awake", "a:OnEnable", "a:Start", "a:Update", "a:LateUpdate",
                          "a:Update", "a:LateUpdate", "a:OnDisable", "a:OnEnable", "a:Update",
                          "a:LateUpdate", "a:OnDisable", "a:OnDestroy"}));
}

// Awake depends on the object being active in the hierarchy, not on the component being enabled.
// OnEnable, Start and Update need both. The child keeps activeSelf true throughout; its inactive
// parent is what holds Awake back.
TEST(Lifecycle, InactiveObjectWakesOnFirstActivationAndDisabledComponentStillAwakes) {
    Journal j;  // outlives the app: teardown still reports
    TestApp app;
    GameObject* parent = app.engine().CreateObject("P");
    parent->SetActive(false);
    GameObject* child = parent->AddChild("C");
    auto* r = child->AddComponent<Recorder>(&j, "c");
    r->SetEnabled(false);
    app.Frame();
    EXPECT_TRUE(j.empty());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ(j, (Journal{"c:Awake"}));
    app.Frame();
    EXPECT_EQ(j.size(), 1u) << "disabled: no Start/Update";
    // Start was still owed from the time the component was disabled, so it runs in the next frame,
    // ahead of the first Update.
    r->SetEnabled(true);
    app.Frame();
    EXPECT_EQ(j, (Journal{"c:Awake", "c:OnEnable", "c:Start", "c:Update", "c:LateUpdate"}));
}

TEST(Lifecycle, BuildBatchDefersAwakeUntilWiringIsDone) {
    struct Wired : Component {
        int* target = nullptr;
        int seenInAwake = -1;
        void Awake() override { seenInAwake = target ? *target : -1; }
    };
    int value = 7;
    TestApp app;
    Wired* w = nullptr;
    {
        // Awake is held until this batch object leaves its scope, which gives time to set target
        // first.
        auto batch = app.engine().BeginBuild();
        w = app.engine().CreateObject("W")->AddComponent<Wired>();
        w->target = &value;
        EXPECT_EQ(w->seenInAwake, -1);
    }
    // This value proves the order. An Awake before the wiring would have found a null target and
    // stored -1, which looks the same as not having run.
    EXPECT_EQ(w->seenInAwake, 7);
}

TEST(Lifecycle, DestroyOrderCoversChildrenAndHandlesDieTogether) {
    Journal j;  // outlives the app: teardown still reports
    TestApp app;
    GameObject* root = app.engine().CreateObject("Root");
    GameObject* kid = root->AddChild("Kid");
    root->AddComponent<Recorder>(&j, "root");
    kid->AddComponent<Recorder>(&j, "kid");
    Ref<GameObject> kidRef = kid;
    Ref<Recorder> kidComp = kid->GetComponent<Recorder>();
    // Gets Awake, OnEnable and Start out of the way, so that after the clear the journal holds
    // just the frame in which the tree dies.
    app.Frame();
    j.clear();
    Destroy(root);
    // Marking the root marks its descendants immediately, even though they stay alive until the
    // frame ends.
    EXPECT_TRUE(kid->destroyPending());
    EXPECT_TRUE(kidRef) << "alive until the end of the frame";
    app.Frame();
    // Callbacks go phase by phase over the whole tree, parent first: both objects are disabled
    // before either gets OnDestroy. An OnDestroy therefore never meets a relative that is still
    // enabled.
    EXPECT_EQ(j, (Journal{"root:Update", "kid:Update", "root:LateUpdate", "kid:LateUpdate",
                          "root:OnDisable", "kid:OnDisable", "root:OnDestroy", "kid:OnDestroy"}));
    EXPECT_FALSE(kidRef);
    EXPECT_EQ(kidRef.get(), nullptr);
    EXPECT_TRUE(kidRef.expired());
    EXPECT_FALSE(kidComp);
    EXPECT_EQ(app.engine().rootCount(), 0);
}

TEST(Handles, DeadHandleUseIsALoggedNoOp) {
    TestApp app;
    log::Capture cap;
    Ref<GameObject> ref = app.engine().CreateObject("X");
    Ref<GameObject> empty;
    int calls = 0;
    EXPECT_TRUE(ref.Do([&](GameObject&) { ++calls; }));
    Destroy(ref);
    app.Frame();
    // Do returns whether the callable ran. A handle whose object died and one that was never set
    // both return false, but log different messages, which tells the two mistakes apart.
    EXPECT_FALSE(ref.Do([&](GameObject&) { ++calls; }));
    EXPECT_FALSE(empty.Do([&](GameObject&) { ++calls; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(cap.Contains("handle to a destroyed object"));
    EXPECT_TRUE(cap.Contains("empty handle"));
    // A derived-type handle of the same object dies with it too.
    auto* go = app.engine().CreateObject("Y");
    Journal j;
    // The cast handle shares the lifetime of the object, so As gives an empty result after the
    // destroy instead of a stale pointer.
    Ref<Component> asBase = go->AddComponent<Recorder>(&j, "y");
    EXPECT_TRUE(asBase.As<Recorder>());
    Destroy(go);
    app.Frame();
    EXPECT_FALSE(asBase.As<Recorder>());
}

// Destroys its sibling and adds a new object while Update is being iterated.
struct Mutator : Component {
    // Assigned after AddComponent, which is early enough because Update is the first callback here
    // to read it. It must be set before the first Frame.
    Journal* j = nullptr;
    Ref<GameObject> victim;
    // Limits the spawning to the first Update, so the second frame has one new object to account
    // for.
    bool spawned = false;
    void Update() override {
        j->push_back(name());
        // In the second frame the victim is already gone and its handle dead, and this call adds
        // nothing to the journal.
        Destroy(victim);
        if (!spawned) {
            spawned = true;
            engine().CreateObject("Spawned")->AddComponent<Recorder>(j, "spawned");
        }
    }
};

// M is created before V, so its Update runs first and the victim's Update comes after the Destroy
// call. The new object gets Awake and OnEnable inside M's Update, but is not started, so it has no
// Update in that frame.
TEST(Lifecycle, DestroyAndCreateDuringIteration) {
    Journal j;  // outlives the app: teardown still reports
    TestApp app;
    auto* m = app.engine().CreateObject("M")->AddComponent<Mutator>();
    auto* victimObj = app.engine().CreateObject("V");
    victimObj->AddComponent<Recorder>(&j, "v")->recordUpdates = true;
    m->j = &j;
    m->victim = victimObj;
    app.Frame();
    // The victim still gets this frame's Update (destroy is deferred); the spawned object waits
    // for the next frame's Start.
    EXPECT_EQ(j,
              (Journal{"v:Awake", "v:OnEnable", "v:Start", "M", "spawned:Awake", "spawned:OnEnable",
                       "v:Update", "v:LateUpdate", "v:OnDisable", "v:OnDestroy"}));
    j.clear();
    app.Frame();
    EXPECT_EQ(j, (Journal{"spawned:Start", "M", "spawned:Update", "spawned:LateUpdate"}));
}

TEST(Lifecycle, ChangesMadeDuringTheLoopApplyToLaterComponentsAndDestroyCascades) {
    // A's Update hides B (so B gets no Update this frame) and destroys a parent and its child;
    // the child's OnDestroy destroys C, which goes in the same pass.
    struct Chain : Component {
        Journal* j;
        Ref<GameObject> next;
        explicit Chain(Journal* jj) : j(jj) {}
        void OnDestroy() override {
            j->push_back(name() + ":OnDestroy");
            // The next handle of Q points to C. C's own handle is empty, which ends the chain.
            Destroy(next);
        }
    };
    struct Boss : Component {
        Ref<GameObject> hide, parent, child;
        void Update() override {
            if (auto* h = hide.get()) h->SetActive(false);
            // The child is destroyed by name and again through its parent, yet its OnDestroy
            // appears once in the journal.
            Destroy(child);
            Destroy(parent);
        }
    };
    Journal j;  // outlives the app: teardown still reports
    TestApp app;
    Engine& e = app.engine();
    auto* boss = e.CreateObject("A")->AddComponent<Boss>();
    GameObject* b = e.CreateObject("B");
    b->AddComponent<Recorder>(&j, "b");
    GameObject* parent = e.CreateObject("P");
    GameObject* child = parent->AddChild("Q");
    GameObject* c = e.CreateObject("C");
    child->AddComponent<Chain>(&j)->next = c;
    c->AddComponent<Chain>(&j);
    boss->hide = b;
    boss->parent = parent;
    boss->child = child;
    j.clear();
    app.Frame();
    // B starts before A's Update hides it, then gets neither Update nor LateUpdate. P has no
    // component that records, so it leaves no entry. A and the hidden B are the two roots left.
    EXPECT_EQ(j, (Journal{"b:Start", "b:OnDisable", "Q:OnDestroy", "C:OnDestroy"}));
    EXPECT_EQ(e.rootCount(), 2);
}

TEST(Hierarchy, ParentingSiblingOrderAndActivity) {
    Journal j;  // outlives the app: teardown still reports
    TestApp app;
    Engine& e = app.engine();
    GameObject* a = e.CreateObject("A");
    GameObject* b = e.CreateObject("B");
    GameObject* x = a->AddChild("X");
    GameObject* y = a->AddChild("Y");
    GameObject* z = a->AddChild("Z");
    y->AddComponent<Recorder>(&j, "y");
    ASSERT_EQ(a->childCount(), 3);
    // The order goes from X, Y, Z to Z, X, Y. Index 99 then clamps to the last place, 2, giving Z,
    // Y, X.
    z->SetAsFirstSibling();
    EXPECT_EQ(a->GetChild(0), z);
    EXPECT_EQ(x->GetSiblingIndex(), 1);
    x->SetSiblingIndex(99);  // clamped
    EXPECT_EQ(a->GetChild(2), x);
    EXPECT_EQ(a->GetChild(3), nullptr);

    b->SetActive(false);
    j.clear();
    // Moving an active object below an inactive parent disables it at once, without waiting for a
    // frame.
    y->SetParent(b);
    EXPECT_EQ(j, (Journal{"y:OnDisable"}));
    EXPECT_EQ(y->parent(), b);
    EXPECT_EQ(a->childCount(), 2);
    EXPECT_EQ(y->Path(), "B/Y");
    EXPECT_FALSE(y->activeInHierarchy());

    log::Capture cap;
    // B is already the parent of Y, so accepting this would make a cycle. The call is refused with
    // a log line and B stays a root.
    b->SetParent(y);  // under its own subtree
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_TRUE(cap.Contains("own subtree"));

    // A null parent makes Y the last root. Its own active flag was never cleared, so leaving the
    // inactive B enables it again.
    y->SetParent(nullptr);
    EXPECT_EQ(j.back(), "y:OnEnable");
    EXPECT_EQ(e.GetRoot(e.rootCount() - 1), y);
    EXPECT_EQ(a->FindChild("Z"), z);
    EXPECT_EQ(e.FindPath("A/Z"), z);
    EXPECT_EQ(e.FindPath("A/Q"), nullptr);
}

TEST(Hierarchy, FindSeesOnlyActiveObjectsFindPathSeesAll) {
    TestApp app;
    Engine& e = app.engine();
    GameObject* canvas = e.CreateObject("Canvas");
    GameObject* panel = canvas->AddChild("Panel");
    GameObject* button = panel->AddChild("Button");
    // FindObject takes a bare name or a full path, and in both forms an inactive ancestor is
    // enough to hide the object. Use FindPath to reach hidden panels.
    EXPECT_EQ(FindObject("Button"), button);
    EXPECT_EQ(FindObject("Canvas/Panel/Button"), button);
    panel->SetActive(false);
    EXPECT_EQ(FindObject("Button"), nullptr);
    EXPECT_EQ(FindObject("Canvas/Panel/Button"), nullptr);
    EXPECT_EQ(app.FindPath("Canvas/Panel/Button"), button);
    panel->SetActive(true);
    Destroy(button);
    EXPECT_EQ(FindObject("Button"), nullptr) << "an object being destroyed is not found";
}

TEST(Hierarchy, ComponentQueries) {
    struct Tag : Component {};
    struct Other : Component {};
    TestApp app;
    GameObject* root = app.engine().CreateObject("R");
    GameObject* mid = root->AddChild("M");
    GameObject* leaf = mid->AddChild("L");
    auto* t1 = mid->AddComponent<Tag>();
    auto* t2 = leaf->AddComponent<Tag>();
    leaf->AddComponent<Other>();
    // GetComponent looks at the object itself and not below it. The children and parent searches
    // include their starting object, so leaf finds its own tag t2 before the t1 of its parent.
    EXPECT_EQ(root->GetComponent<Tag>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Tag>(), t1);
    EXPECT_EQ(root->GetComponentsInChildren<Tag>(), (std::vector<Tag*>{t1, t2}));
    EXPECT_EQ(leaf->GetComponentInParent<Tag>(), t2);
    mid->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Tag>(), nullptr);
    // Passing true includes inactive objects; without it the inactive mid hides its whole branch.
    EXPECT_EQ(root->GetComponentInChildren<Tag>(true), t1);
    EXPECT_EQ(t2->GetComponent<Other>(), leaf->GetComponent<Other>());
}

// Answers are remembered per object and type: a miss must not outlive the component added
// after it, and a query by a base or a second base gets that base's own address.
TEST(Hierarchy, RememberedComponentAnswersFollowAddedComponents) {
    struct Base : Component {};
    struct Derived : Base {};
    // Mixin is not a Component. As the second base of WithMixin it sits at a different address
    // from the Component part, which the pointer check below relies on.
    struct Mixin {
        virtual ~Mixin() = default;
        int marker = 7;
    };
    struct WithMixin : Component, Mixin {};
    struct AddsOnAwake : Component {
        // Adds a component while the outer AddComponent call is still in progress, so remembered
        // answers must be dropped for nested adds as well.
        void Awake() override { gameObject().AddComponent<Derived>(); }
    };
    TestApp app;
    GameObject* go = app.engine().CreateObject("G");
    // These two misses are asked for first on purpose: they put "none" into the remembered answers
    // that later adds have to replace.
    EXPECT_EQ(go->GetComponent<Base>(), nullptr);
    EXPECT_EQ(go->GetComponent<Mixin>(), nullptr);
    go->AddComponent<AddsOnAwake>();
    auto* d = go->GetComponent<Derived>();
    ASSERT_NE(d, nullptr) << "the miss before the add is forgotten";
    EXPECT_EQ(go->GetComponent<Base>(), d);
    EXPECT_EQ(go->GetComponent<Mixin>(), nullptr);
    auto* w = go->AddComponent<WithMixin>();
    Mixin* m = go->GetComponent<Mixin>();
    // The static_cast applies the base offset. A remembered Component address returned as Mixin
    // would fail here, and marker would be read from the wrong place.
    ASSERT_EQ(m, static_cast<Mixin*>(w));
    EXPECT_EQ(m->marker, 7);
    EXPECT_EQ(go->GetComponent<Mixin>(), m) << "remembered hit";
    EXPECT_EQ(go->GetComponent<Base>(), d) << "the first match in order stays the answer";
    GameObject* other = app.engine().CreateObject("O");
    EXPECT_EQ(other->GetComponent<Derived>(), nullptr) << "answers are per object";
}

TEST(Lifecycle, ThrowingCallbackIsLoggedAndOthersStillRun) {
    struct Thrower : Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    Journal j;  // outlives the app: teardown still reports
    TestApp app;
    log::Capture cap;
    // Created first so that its exception comes before the recorder's Update. The failure is
    // caught per callback, and the log names the callback, the object and the message.
    app.engine().CreateObject("Bad")->AddComponent<Thrower>();
    app.engine().CreateObject("Good")->AddComponent<Recorder>(&j, "g");
    app.Frame();
    EXPECT_TRUE(cap.Contains("Update of Bad failed: boom"));
    EXPECT_EQ(j.back(), "g:LateUpdate");
}

TEST(Lifecycle, RedrawFlagIsRaisedByTreeChangesAndClearedByRender) {
    TestApp app;
    bool sawRedraw = false;
    // The hook samples the flag during Render, before the frame clears it; a check after Frame
    // would come too late.
    auto hook =
        app.engine().AddPhaseHook(Phase::Render, [&] { sawRedraw = app.engine().NeedsRedraw(); });
    app.Frame();
    EXPECT_TRUE(sawRedraw);
    app.Frame();
    EXPECT_FALSE(sawRedraw) << "nothing changed";
    GameObject* g = app.engine().CreateObject("G");
    app.Frame();
    EXPECT_TRUE(sawRedraw);
    // A quiet frame lowers the flag again, so the next true comes from SetActive and not from
    // creating the object.
    app.Frame();
    g->SetActive(false);
    app.Frame();
    EXPECT_TRUE(sawRedraw);
    hook.Reset();
    sawRedraw = false;
    // This raises the flag, so a hook that was still registered would set sawRedraw to true.
    app.engine().RequestRedraw();
    app.Frame();
    EXPECT_FALSE(sawRedraw) << "a reset hook is not called";
}

TEST(Hooks, GlobalHooksRunInEveryEngineBeforeItsOwn) {
    std::vector<std::string> order;
    // Registered before any engine exists, one global hook serves both engines of the loop and
    // runs ahead of their own hooks in the same phase. After Reset, the third engine adds no
    // entry, so four remain.
    auto global = Engine::AddGlobalPhaseHook(Phase::Poll, [&] { order.push_back("global"); });
    for (int i = 0; i < 2; ++i) {
        TestApp app;
        auto own = app.engine().AddPhaseHook(Phase::Poll, [&] { order.push_back("own"); });
        app.Frame();
    }
    global.Reset();
    TestApp after;
    after.Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"global", "own", "global", "own"}));
}

}  // namespace
}  // namespace ab::engine
