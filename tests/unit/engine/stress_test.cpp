// Random tree surgery from inside callbacks and tasks, checked against the lifecycle rules.
#include <gtest/gtest.h>

#include <random>

#include "engine/core/test_app.hpp"

namespace ab::engine {
namespace {

struct World;

// Checks its own callback order and, when asked, performs a random change to the world.
struct Probe : Component {
    explicit Probe(World* world) : w(world) {}
    World* w;
    bool awoke = false, enabledNow = false, started = false, destroyed = false;
    int errors = 0;

    void Check(bool ok) { errors += ok ? 0 : 1; }
    void Awake() override {
        Check(!awoke && !destroyed);
        awoke = true;
    }
    void OnEnable() override;
    void OnDisable() override {
        Check(awoke && enabledNow && !destroyed);
        enabledNow = false;
    }
    void Start() override {
        Check(awoke && enabledNow && !started && !destroyed);
        started = true;
    }
    void Update() override;
    void OnDestroy() override;
};

struct World {
    TestApp* app;
    std::mt19937 rng{12345};
    std::vector<Ref<GameObject>> objects;
    std::vector<Ref<Probe>> probes;
    int taskResumes = 0;
    bool quiet = false;  // no more changes (teardown)

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    GameObject* AnyObject() {
        std::erase_if(objects, [](const Ref<GameObject>& r) { return !r; });
        return objects.empty()
                   ? nullptr
                   : objects[static_cast<size_t>(Pick(static_cast<int>(objects.size())))].get();
    }
    void Mutate();
};

Task Ticker(World* w, Probe* self) {
    for (;;) {
        switch (w->Pick(4)) {
            case 0:
                co_await NextFrame();
                break;
            case 1:
                co_await WaitSeconds(0.05);
                break;
            case 2:
                co_await EndOfFrame();
                break;
            default:
                co_await FixedStep();
                break;
        }
        // A resumed task's owner must be alive, awake and on an active object.
        self->Check(!self->destroyed && self->gameObject().activeInHierarchy());
        ++w->taskResumes;
        if (w->Pick(8) == 0) w->Mutate();
    }
}

void Probe::OnEnable() {
    Check(awoke && !enabledNow && !destroyed);
    enabledNow = true;
    if (w->Pick(3) == 0) StartTask(Ticker(w, this));
}

void Probe::Update() {
    Check(started && enabledNow && !destroyed);
    if (w->Pick(100) == 0) w->Mutate();
}

void Probe::OnDestroy() {
    Check(awoke && !enabledNow && !destroyed);
    destroyed = true;
    if (w->Pick(10) == 0) w->Mutate();  // changes from inside the destroy pass
}

void World::Mutate() {
    if (quiet) return;
    Engine& e = app->engine();
    GameObject* a = AnyObject();
    int op = Pick(7);
    if (op < 2 && objects.size() > 200) op = 3;  // keep the world small
    switch (op) {
        case 0:
        case 1: {  // new object, under a random one or at the root
            GameObject* g = e.CreateObject("o", Pick(2) && a && !a->destroyPending() ? a : nullptr);
            objects.emplace_back(g);
            if (!g->destroyPending()) {
                probes.emplace_back(g->AddComponent<Probe>(this));
            }
            break;
        }
        case 2:
            if (a) a->SetActive(!a->activeSelf());
            break;
        case 3:
            if (a) Destroy(a);
            break;
        case 4:
            if (a) a->SetParent(Pick(3) ? AnyObject() : nullptr);
            break;
        case 5:
            if (a) a->SetSiblingIndex(Pick(5));
            break;
        case 6:
            if (a)
                if (auto* p = a->GetComponent<Probe>()) p->SetEnabled(!p->enabled());
            break;
    }
}

TEST(Stress, RandomTreeChangesKeepTheLifecycleRules) {
    World w;  // outlives the app, whose teardown still calls the probes
    TestApp app;
    w.app = &app;
    for (int i = 0; i < 30; ++i) w.Mutate();
    for (int frame = 0; frame < 600; ++frame) {
        for (int i = 0; i < 3; ++i) w.Mutate();
        app.Frame(1.0 / 30);
        for (auto& r : w.probes) {
            Probe* p = r.get();
            if (!p) continue;
            ASSERT_EQ(p->errors, 0) << "frame " << frame;
            // The engine's view and the component's own record agree.
            ASSERT_EQ(p->isActiveAndEnabled(), p->enabledNow);
            ASSERT_EQ(p->isActiveAndEnabled(), p->enabled() && p->gameObject().activeInHierarchy());
        }
        std::erase_if(w.probes, [](const Ref<Probe>& r) { return !r; });
    }
    EXPECT_GT(w.taskResumes, 1000) << "the tasks did run";
    w.quiet = true;
}

}  // namespace
}  // namespace ab::engine
