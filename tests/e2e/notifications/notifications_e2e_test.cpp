// The notifications end to end: the reference service over HTTPS with its own test CA and an
// admin token, the app signed in as the demo parent with the real push client, and a
// notification service on a private session bus. A notification made through the admin route
// arrives as a push (the badge rises at once, its desktop notification shows), stands first in
// the feed, and clicking a screenshot push opens the notification page and the picture.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "activities/screenshot_viewer.hpp"
#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_proxy.hpp"
#include "notifications/notification_card_behavior.hpp"
#include "notifications/notification_card_manager.hpp"
#include "notifications/ntf_checker.hpp"
#include "notifications/parent_notification_manager.hpp"
#include "platform/http.hpp"
#include "platform/push.hpp"
#include "platform/push_channel.hpp"
#include "platform/settings.hpp"
#include "platform/uri.hpp"
#include "scenes/main_menu_scene.hpp"
#include "shell/navigation.hpp"
#include "tests/support/desktop_bus.hpp"
#include "tests/support/e2e_app.hpp"
#include "tests/support/service_env.hpp"
#include "tests/unit/platform/test_certs.hpp"

namespace ab {
namespace {

constexpr const char* kAdminToken = "e2e-admin-token";

class NotificationsE2e : public ::testing::Test {
  protected:
    NotificationsE2e() {
        log::SetEnabled(true);
        pki.emplace(env.dir() / "pki");
        tls = pki->Good();
        env.Start({"--tls-cert", tls.cert, "--tls-key", tls.key, "--admin-token", kAdminToken});
        settings = env.settings();
        settings.caFile = pki->CaFile();
        http.emplace(platform::MakeCurlBackend({.caFile = pki->CaFile(), .systemBundle = {}}));
        StartApp();
    }
    // The app from its start, with the push client of the real app: the service's channel on
    // the origin of hostUrl, over the same verified TLS.
    void StartApp() {
        app.reset();
        app = std::make_unique<e2e::E2eApp>(settings, &scene);
        platform::Push::SetBackend(
            platform::MakePushChannel(platform::PushChannelOptionsFromSettings()));
    }
    ~NotificationsE2e() override {
        app.reset();
        platform::Push::SetBackend(nullptr);
        http.reset();
    }
    bool RunUntil(const std::function<bool()>& pred, double seconds = 30) {
        return app->RunUntil(pred, seconds, 1.0 / 30);
    }
    bool Shown(engine::GameObject* g) { return g && g->activeInHierarchy(); }
    void SignIn() {
        ASSERT_EQ(env.url().rfind("https://", 0), 0u) << env.url();
        ASSERT_EQ(app->SignInByEmail("demo@annebaba.test", "Demo1234"), "");
        parentId = GameInstanceInformation::currentUser->id;
    }
    // A notification for the demo parent through the admin route; the HTTP status.
    int Notify(int kind, const std::string& text, const std::string& arg = "") {
        std::string origin = env.url().substr(0, env.url().size() - 5);  // no "/api/"
        httplib::Client admin(origin);
        admin.set_ca_cert_path(pki->CaFile());
        admin.enable_server_certificate_verification(true);
        std::string parent = std::to_string(parentId);
        auto r = admin.Post(("/admin/notify?parent=" + parent + "&kind=" + std::to_string(kind) +
                             "&text=" + platform::EscapeDataString(text) +
                             "&arg=" + platform::EscapeDataString(arg))
                                .c_str(),
                            httplib::Headers{{"X-Admin-Token", kAdminToken}}, "", "text/plain");
        return r ? r->status : -1;
    }
    // Taps a tab once the pages stand still (a tab pressed while they slide is ignored) and
    // waits for the slide to `page` to end.
    bool TapTab(const std::string& tab, int page) {
        Navigation* n = scene.shell.navigation;
        return RunUntil([&] { return !n->isAnimating(); }) &&
               (*app)->TapPath("MainMenu/MainPanel/TabBar/Tabs/" + tab) == "" &&
               RunUntil([&] { return n->canvasIndex() == page && !n->isAnimating(); });
    }
    std::string BadgeText() { return scene.notifications.badgeCount->text(); }

    e2e::ServiceEnv env{"notifications-e2e", "notifications-e2e-device"};
    platform::Settings settings;
    int64_t parentId = 0;
    std::optional<testing::TestPki> pki;
    testing::CertFiles tls;
    testing::PrivateBus bus;  // before the app: its bus is the session bus of this process
    std::optional<platform::ScopedHttpBackend> http;
    MainMenuScene scene;
    std::unique_ptr<e2e::E2eApp> app;
};

TEST_F(NotificationsE2e, ANotificationMadeByTheServiceArrivesAsAPushAndItsScreenshotOpens) {
    ASSERT_FALSE(env.url().empty()) << "the service did not start";
    ASSERT_FALSE(bus.address().empty()) << "no private session bus";
    testing::FakeNotificationService desktop(bus.address());
    SignIn();
    // The first run registers with the channel, holds its stream and tells the service its id.
    ASSERT_TRUE(RunUntil([] {
        return platform::Push::GetPermissionSubscriptionState().subscriptionStatus.subscribed;
    })) << "the push stream did not open";
    const std::string id =
        platform::Push::GetPermissionSubscriptionState().subscriptionStatus.userId;
    EXPECT_EQ(id.size(), 32u);
    ASSERT_TRUE(RunUntil([&] { return GameInstanceInformation::oneSignalUserID == id; }));
    // The upload has been answered, so the service pushes to this id.
    ASSERT_TRUE(RunUntil([] {
        ParentNotificationManager* m = ParentNotificationManager::instance.get();
        return m && m->nProxy() && m->nProxy()->Over();
    }));

    // The demo parent has three it has not seen.
    EXPECT_EQ(BadgeText(), "3");
    ASSERT_EQ(Notify(1, "Ali bugün yeni bir oyuna başladı."), 200);
    // A push: the badge asks at once, and the desktop shows it.
    ASSERT_TRUE(RunUntil([&] { return BadgeText() == "4"; }, 20)) << BadgeText();
    ASSERT_TRUE(RunUntil([&] { return !desktop.shown().empty(); }, 10));
    EXPECT_EQ(desktop.shown()[0].summary, "Yeni bildirim");
    EXPECT_EQ(desktop.shown()[0].body, "Ali bugün yeni bir oyuna başladı.");

    // In the feed, first.
    ASSERT_TRUE(TapTab("NTFButton", 2));
    NotificationCardManager* list = scene.notifications.cardManager;
    ASSERT_TRUE(RunUntil([&] { return !list->waitForResponse() && list->cards().size() == 6; }));
    auto* first = list->cards()[0].get()->GetComponent<NotificationCardBehavior>();
    EXPECT_EQ(first->view().ntfText.get()->text(), "Ali bugün yeni bir oyuna başladı.");
    EXPECT_FALSE(Shown(scene.notifications.badge));

    // A screenshot push, clicked on the desktop while the dashboard shows.
    ASSERT_TRUE(TapTab("DashButton", 0));
    ASSERT_EQ(Notify(3, "Zeynep'in oyun ekranından bir görüntü geldi.", "screenshots/zeynep-1.png"),
              200);
    ASSERT_TRUE(RunUntil([&] { return desktop.shown().size() == 2; }, 20));
    EXPECT_EQ(desktop.shown()[1].summary, "Yeni ekran görüntüsü");
    desktop.Invoke(desktop.shown()[1].id, "default");
    ScreenshotViewer* viewer = scene.media.viewer;
    ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(viewer->currentTexture()); }));
    EXPECT_TRUE(Shown(scene.media.viewerPanel));
    EXPECT_EQ(scene.shell.navigation->canvasIndex(), 2);
    EXPECT_EQ(viewer->currentTexture().Width(), 270);
    EXPECT_EQ(viewer->currentTexture().Height(), 480);

    // With the app closed nothing reaches it, and the next start finds it in the feed.
    app.reset();
    platform::Push::SetBackend(nullptr);
    ASSERT_EQ(Notify(1, "Uygulama kapalıyken gelen bildirim."), 200);
    StartApp();
    SignIn();
    // Unseen: only this one (opening the screenshot push showed the feed, which marks what it
    // delivers as seen).
    EXPECT_EQ(BadgeText(), "1");
    ASSERT_TRUE(TapTab("NTFButton", 2));
    list = scene.notifications.cardManager;
    ASSERT_TRUE(RunUntil([&] { return !list->waitForResponse() && list->cards().size() == 6; }));
    auto text = [&](size_t i) {
        return list->cards()[i]
            .get()
            ->GetComponent<NotificationCardBehavior>()
            ->view()
            .ntfText.get()
            ->text();
    };
    EXPECT_EQ(text(0), "Uygulama kapalıyken gelen bildirim.");
    EXPECT_EQ(text(1), "Zeynep'in oyun ekranından bir görüntü geldi.");
    EXPECT_EQ(text(2), "Ali bugün yeni bir oyuna başladı.");
}

}  // namespace
}  // namespace ab
