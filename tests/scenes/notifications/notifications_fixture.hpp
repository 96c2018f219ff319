#pragma once
// The app from its Login scene, headless on the manual clock, with the scripted HTTP backend,
// a push client driven by hand and memory stores. Start() signs in and lands in the main menu;
// every request without a queued answer gets an empty record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "activities/screenshot_viewer.hpp"
#include "common/log.hpp"
#include "core/error_dialog_manager.hpp"
#include "core/game_instance_information.hpp"
#include "core/login_manager.hpp"
#include "core/network_constants.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "notifications/notification_card_behavior.hpp"
#include "notifications/notification_card_manager.hpp"
#include "notifications/ntf_checker.hpp"
#include "notifications/parent_notification_manager.hpp"
#include "platform/fake_http.hpp"
#include "platform/http.hpp"
#include "platform/push.hpp"
#include "platform/settings.hpp"
#include "protocol/routes.hpp"
#include "scenes/login_scene.hpp"
#include "scenes/main_menu_scene.hpp"
#include "shell/navigation.hpp"
#include "tests/support/app_state.hpp"
#include "tests/support/test_png.hpp"

namespace ab::test_support {

inline const std::string kLogin(protocol::apiKey_LOGIN);
inline const std::string kFeed(protocol::apiKey_GETFEEDPARENTLIST);
inline const std::string kCount(protocol::apiKey_GETPARENTNEWFEEDCOUNT);
inline const std::string kPushToken(protocol::apiKey_SETPARENTDEVICENTFTOKEN);
inline const std::string kDebugInfo(protocol::apiKey_GETDEBUGINFO);
inline const std::string kImages = "https://svc.test/img/";

inline const std::string kFeedView =
    "MainMenu/MainPanel/Pages/NtfPanel/Scroll/Viewport/Content/FeedView";
inline const std::string kBadge = "MainMenu/MainPanel/TabBar/Tabs/NTFButton/Badge";

// An accepted login with `feed` new notifications.
inline std::string Accepted(int feed = 0) {
    return R"({"apiUri":"https://svc.test/api/","staticUri":"https://svc.test/","velKey":"k-1",)"
           R"("id":7,"curVer":1210,"hasKid":true,"imageUri":")" +
           kImages + R"(","feed":)" + std::to_string(feed) + R"(,"aR":false})";
}

// One notification of the feed.
struct Note {
    Note(int f, int o, std::string t, std::string a = "")
        : F(f), O(o), T(std::move(t)), A(std::move(a)) {}
    int F;
    int O;
    std::string T;
    std::string A;
    std::string D = "12.03.2026 15:00";
};
inline std::string FeedPage(const std::vector<Note>& notes) {
    nlohmann::json c = nlohmann::json::array();
    for (const auto& n : notes)
        c.push_back({{"F", n.F}, {"O", n.O}, {"T", n.T}, {"A", n.A}, {"D", n.D}});
    return nlohmann::json{{"c", c}}.dump();
}
// `n` text notifications with keys from `firstKey` down.
inline std::string Page(int n, int firstKey) {
    std::vector<Note> notes;
    for (int i = 0; i < n; ++i)
        notes.push_back({1, firstKey - i, "Bildirim " + std::to_string(firstKey - i)});
    return FeedPage(notes);
}

using ab::testing::Png;

// A push whose additional data carries `custom` under "custom".
inline platform::PushNotification PushWith(const std::string& id, const std::string& custom) {
    platform::PushNotification n;
    n.payload.notificationID = id;
    n.payload.title = "Yeni bildirim";
    n.payload.body = "Metin";
    n.payload.additionalData["custom"] = custom;
    return n;
}

class NotificationsFixture : public ::testing::Test {
  protected:
    NotificationsFixture() {
        log::SetEnabled(true);
        log::SetStderr(false);
        LoginManager::pushStarted = false;
        platform::Settings s;
        s.deviceId = "device-7";
        platform::Settings::Set(s);
        NetworkConstants::GetInstance().hostUrl = "https://svc.test/api/";
        fake->SetFallback(platform::FakeAnswer::Service("{}"));
        platform::Push::SetBackend(push);
        RegisterLoginScene(app.engine());
        RegisterMainMenuScene(app.engine(), &scene);
    }
    ~NotificationsFixture() override {
        log::SetStderr(true);
        LoginManager::pushStarted = false;
    }

    // Opens Login and runs the frame in which its controllers start.
    void OpenLogin() {
        app.LoadScene("Login");
        app.Frame();
    }
    // Signs in from Login (opening it first unless it is open) and waits for the main menu's
    // first frame.
    void SignIn(int feed = 0) {
        if (app.engine().ActiveSceneName() != "Login") OpenLogin();
        fake->Queue(kLogin, platform::FakeAnswer::Service(Accepted(feed)));
        ASSERT_NE(LoginManager::instance.get(), nullptr);
        LoginManager::instance.get()->Login(LoginService::Email, "anne@example.com", "Sifre-123");
        ASSERT_TRUE(app.RunUntil([&] { return app.engine().ActiveSceneName() == "MainMenu"; }, 5));
        app.Frame();
        ASSERT_NE(list(), nullptr);
    }
    // Shows the notification page (its first page answered with `firstPage`) and waits until
    // the list has loaded.
    void OpenFeed(const std::string& firstPage) {
        fake->Queue(kFeed, platform::FakeAnswer::Service(firstPage));
        scene.shell.navigation->SwitchToCanvas(2);
        Settle();
    }
    void Settle() {
        ASSERT_TRUE(app.RunUntil([&] { return !list()->waitForResponse(); }, 5));
        app.RunFor(0.6);  // the page's slide and the cards, one fixed step each
    }

    NotificationCardManager* list() { return scene.notifications.cardManager; }
    NTFChecker* checker() { return scene.notifications.checker; }
    std::vector<NotificationCardBehavior*> Cards() {
        std::vector<NotificationCardBehavior*> out;
        for (const auto& c : list()->cards())
            if (auto* go = c.get()) out.push_back(go->GetComponent<NotificationCardBehavior>());
        return out;
    }
    bool Shown(engine::GameObject* g) { return g && g->activeInHierarchy(); }
    bool Shown(const std::string& path) { return Shown(app.FindPath(path)); }
    std::vector<std::string> SentParams(const std::string& route) {
        std::vector<std::string> out;
        for (const auto& r : fake->RequestsTo(route))
            out.push_back(platform::FakeHttp::ServiceParams(r).value_or("<bad>"));
        return out;
    }
    // The open dialog boxes: their object names and texts.
    std::vector<std::pair<std::string, std::string>> Dialogs() {
        std::vector<std::pair<std::string, std::string>> out;
        if (auto* m = ErrorDialogManager::instance.get())
            for (auto& d : m->dialogs())
                if (auto* go = d.get())
                    if (auto* b = go->GetComponent<ErrorDialogBehavior>())
                        out.emplace_back(go->name(), b->view().errorText
                                                         ? b->view().errorText.get()->text()
                                                         : "");
        return out;
    }
    ScreenshotViewer* viewer() { return scene.media.viewer; }
    bool ViewerOpen() { return Shown(scene.media.viewerPanel); }

    test_support::ScopedAppState state;
    platform::ScopedSettings settings{platform::Settings{}};
    std::shared_ptr<platform::FakeHttp> fake = std::make_shared<platform::FakeHttp>();
    platform::ScopedHttpBackend useFake{fake};
    std::shared_ptr<platform::FakePush> push = std::make_shared<platform::FakePush>();
    struct PushBackendReset {
        ~PushBackendReset() { platform::Push::SetBackend(nullptr); }
    } pushReset;
    log::Capture logLines;
    ui::UiTestApp app;
    engine::Subscription poll =
        app.engine().AddPhaseHook(engine::Phase::Poll, [] { platform::Http::PollCompleted(); });
    MainMenuScene scene;
};

}  // namespace ab::test_support
