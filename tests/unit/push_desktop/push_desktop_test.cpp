// Pushes as desktop notifications: shown through the freedesktop notification service with a
// default action that opens the push in the app, and still delivered to the app when no
// notification service runs. The service is a small one of the test's own on a private bus.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/log.hpp"
#include "platform/push.hpp"
#include "platform/push_channel.hpp"
#include "platform/secure_store.hpp"
#include "tests/support/desktop_bus.hpp"
#include "tests/unit/platform/channel_server.hpp"

using namespace ab::platform;
using namespace std::chrono_literals;

namespace {

using ab::testing::FakeNotificationService;
using ab::testing::PrivateBus;

class PushDesktopTest : public ::testing::Test {
  protected:
    PushDesktopTest() { SecureStore::SetApp(std::make_unique<MemorySecureStore>()); }
    ~PushDesktopTest() override {
        Push::SetBackend(nullptr);
        SecureStore::SetApp(nullptr);
    }
    void StartClient() {
        ab::testing::StartPushClient(
            server.base(), true, [this](const PushNotification& n) { received.push_back(n); },
            [this](const PushOpenedResult& r) { opened.push_back(r.notification); });
    }
    static bool PollUntil(const std::function<bool()>& pred) {
        return ab::testing::PollPushUntil(pred);
    }
    bool Subscribed() {
        return Push::GetPermissionSubscriptionState().subscriptionStatus.subscribed;
    }
    bool Enabled() { return Push::GetPermissionSubscriptionState().permissionStatus.enabled; }

    ab::log::Capture logLines;
    PrivateBus bus;
    ab::testing::ChannelServer server;
    std::vector<PushNotification> received, opened;
};

TEST_F(PushDesktopTest, APushIsShownOnTheDesktopAndItsClickOpensItInTheApp) {
    ASSERT_FALSE(bus.address().empty()) << "no private session bus";
    FakeNotificationService service(bus.address());
    StartClient();
    ASSERT_TRUE(PollUntil([&] { return Subscribed(); }));
    server.Send(ab::testing::PushEvent(3, R"({"type":4,"data":{"inst":"a.png"}})"));
    ASSERT_TRUE(PollUntil([&] { return !service.shown().empty(); }));
    auto shown = service.shown();
    EXPECT_EQ(shown[0].app, "annebaba");
    EXPECT_EQ(shown[0].summary, "Yeni bildirim");
    EXPECT_EQ(shown[0].body, "Metin 3");
    EXPECT_EQ(shown[0].actions, (std::vector<std::string>{"default", "Aç"}));
    ASSERT_TRUE(PollUntil([&] { return received.size() == 1; }));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(Enabled());

    service.Invoke(shown[0].id, "default");
    ASSERT_TRUE(PollUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0].payload.notificationID, "3");
    EXPECT_EQ(opened[0].payload.additionalData.at("custom"),
              R"({"type":4,"data":{"inst":"a.png"}})");

    // The sender's text is text, never markup of the notification service.
    server.Send("id: 4\nevent: push\ndata: {\"id\":\"4\",\"body\":\"<b>Ali & Can</b>\"}\n\n");
    ASSERT_TRUE(PollUntil([&] { return service.shown().size() == 2; }));
    EXPECT_EQ(service.shown()[1].body, "&lt;b&gt;Ali &amp; Can&lt;/b&gt;");
    EXPECT_EQ(service.shown()[1].summary, "annebaba");  // no title: the app's name
}

TEST_F(PushDesktopTest, WithoutANotificationServicePushesStillReachTheApp) {
    ASSERT_FALSE(bus.address().empty()) << "no private session bus";
    StartClient();
    ASSERT_TRUE(PollUntil([&] { return Subscribed(); }));
    server.Send(ab::testing::PushEvent(8, R"({"type":1})"));
    ASSERT_TRUE(PollUntil([&] { return received.size() == 1 && !Enabled(); }));
    EXPECT_EQ(received[0].payload.notificationID, "8");
    EXPECT_TRUE(logLines.Contains("Desktop notifications: not available"));
    // The next one is tried again, and still arrives.
    server.Send(ab::testing::PushEvent(9, R"({"type":1})"));
    ASSERT_TRUE(PollUntil([&] { return received.size() == 2; }));
}

}  // namespace
