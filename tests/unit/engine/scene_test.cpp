#include <gtest/gtest.h>

#include "common/log.hpp"
#include "engine/core/test_app.hpp"
#include "tests/unit/engine/recorder.hpp"

namespace ab::engine {
namespace {

using testing::Journal;
using testing::Recorder;

// Listens for scene changes for as long as it lives.
struct SceneWatcher : Component {
    std::vector<std::string> changes;
    Subscription sub;
    void Awake() override {
        sub =
            engine().OnActiveSceneChanged([this](const std::string& prev, const std::string& next) {
                changes.push_back(prev + "->" + next);
            });
    }
};

struct Scenes : ::testing::Test {
    Journal j;  // outlives the app: teardown still reports
    TestApp app;
    void SetUp() override {
        app.engine().RegisterScene("Login", [this](Engine& e) {
            GameObject* canvas = e.CreateObject("Canvas");
            canvas->AddChild("Form")->AddComponent<Recorder>(&j, "form");
            GameObject* holder = e.CreateObject("Holder");
            holder->MarkDontDestroy();
            holder->AddComponent<SceneWatcher>();
            // A marked child of a scene object survives too (moved to the roots).
            GameObject* keep = canvas->AddChild("Keeper");
            keep->MarkDontDestroy();
        });
        app.engine().RegisterScene("MainMenu", [this](Engine& e) {
            e.CreateObject("Menu")->AddComponent<Recorder>(&j, "menu");
        });
    }
};

TEST_F(Scenes, LoadKeepsSurvivorsAndNotifies) {
    EXPECT_EQ(app.engine().ActiveSceneName(), "");
    app.LoadScene("Login");
    EXPECT_EQ(app.engine().ActiveSceneName(), "Login");
    GameObject* holder = app.FindPath("Holder");
    ASSERT_NE(holder, nullptr);
    auto* watcher = holder->GetComponent<SceneWatcher>();
    EXPECT_EQ(watcher->changes, (std::vector<std::string>{"->Login"}));
    Ref<GameObject> form = app.FindPath("Canvas/Form");
    ASSERT_TRUE(form);

    // Asked for inside a frame: that frame runs to its end on the old scene, then the old
    // scene is torn down and the new one wakes; its Start comes with the next frame.
    auto hook = app.engine().AddPhaseHook(Phase::AfterUpdate, [&] {
        app.engine().LoadScene("MainMenu");
        EXPECT_TRUE(form) << "the load waits for the frame boundary";
    });
    j.clear();
    app.Frame();
    hook.Reset();
    EXPECT_FALSE(form);
    EXPECT_EQ(app.engine().ActiveSceneName(), "MainMenu");
    EXPECT_EQ(watcher->changes, (std::vector<std::string>{"->Login", "Login->MainMenu"}));
    EXPECT_EQ(j, (Journal{"form:Update", "form:LateUpdate", "form:OnDisable", "form:OnDestroy",
                          "menu:Awake", "menu:OnEnable"}));
    EXPECT_EQ(app.FindPath("Holder"), holder);
    EXPECT_NE(app.FindPath("Keeper"), nullptr);
    EXPECT_EQ(app.FindPath("Canvas"), nullptr);
    EXPECT_NE(FindObject("Menu"), nullptr);

    // Asked for between frames: applied at the start of the next frame, before any Update.
    app.engine().LoadScene("Login");
    EXPECT_EQ(app.engine().ActiveSceneName(), "MainMenu");
    j.clear();
    app.Frame();
    EXPECT_EQ(j, (Journal{"menu:OnDisable", "menu:OnDestroy", "form:Awake", "form:OnEnable",
                          "form:Start", "form:Update", "form:LateUpdate"}));
    EXPECT_EQ(watcher->changes.back(), "MainMenu->Login");
    EXPECT_EQ(app.engine().rootCount(), 4)
        << "old Holder and Keeper, new Canvas and a second Holder";
}

TEST_F(Scenes, UnknownSceneIsIgnoredAndDestroyedListenerIsNotCalled) {
    app.LoadScene("Login");
    log::Capture cap;
    app.engine().LoadScene("Nowhere");
    app.Frame();
    EXPECT_TRUE(cap.Contains("Scene Nowhere is not registered"));
    EXPECT_EQ(app.engine().ActiveSceneName(), "Login");

    Destroy(app.FindPath("Holder"));
    app.Frame();
    app.LoadScene("MainMenu");  // the dead watcher's subscription went with it (ASan would see)
    EXPECT_EQ(app.engine().ActiveSceneName(), "MainMenu");
}

// Keeps the first instance; a later copy destroys itself as it wakes.
struct SingleHolder : Component {
    static inline Ref<SingleHolder> instance;
    Journal* j = nullptr;
    void Awake() override {
        if (!instance) {
            instance = this;
            gameObject().MarkDontDestroy();
        } else {
            Destroy(&gameObject());
        }
    }
    void Start() override { j->push_back("holder:Start"); }
};

TEST_F(Scenes, DuplicateDestroyedWhileWakingNeverStarts) {
    app.engine().RegisterScene("Single", [this](Engine& e) {
        e.CreateObject("Holder")->AddComponent<SingleHolder>()->j = &j;
    });
    app.LoadScene("Single");
    app.LoadScene("Single");
    app.Frame();
    EXPECT_EQ(j, (Journal{"holder:Start"}));
    int holders = 0;
    for (int i = 0; i < app.engine().rootCount(); ++i)
        holders += app.engine().GetRoot(i)->GetComponent<SingleHolder>() != nullptr;
    EXPECT_EQ(holders, 1);
    SingleHolder::instance.reset();
}

TEST_F(Scenes, PauseResumeAndQuitReachEnabledComponents) {
    app.LoadScene("MainMenu");
    j.clear();
    app.engine().SendPause(true);
    app.engine().SendPause(true);  // no change, no second broadcast
    app.engine().SendPause(false);
    EXPECT_EQ(j, (Journal{"menu:Pause", "menu:Resume"}));
    j.clear();
    app.engine().Quit();
    EXPECT_FALSE(app.engine().HasQuit());
    EXPECT_FALSE(app.engine().Step());  // that frame still runs, then the loop ends
    EXPECT_TRUE(app.engine().HasQuit());
    EXPECT_EQ(j, (Journal{"menu:Update", "menu:LateUpdate", "menu:Quit"}));
    EXPECT_FALSE(app.engine().Step());
    EXPECT_EQ(j.size(), 3u) << "no frame after the quit";
}

}  // namespace
}  // namespace ab::engine
