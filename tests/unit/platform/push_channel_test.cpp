// The push channel's backend against a local event stream: registration, pushes, a broken
// event, the stream coming back after the server restarts (resuming after the last push), and
// a recipient the channel no longer knows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "common/log.hpp"
#include "platform/push.hpp"
#include "platform/push_channel.hpp"
#include "platform/secure_store.hpp"
#include "tests/unit/platform/channel_server.hpp"

using namespace ab::platform;
using namespace std::chrono_literals;

namespace {

using ab::testing::ChannelServer;
using ab::testing::PushEvent;

class PushChannelTest : public ::testing::Test {
  protected:
    PushChannelTest() { SecureStore::SetApp(std::make_unique<MemorySecureStore>()); }
    ~PushChannelTest() override {
        Push::SetBackend(nullptr);
        SecureStore::SetApp(nullptr);
    }

    void StartClient() {
        ab::testing::StartPushClient(server.base(), false,
                                     [this](const PushNotification& n) { received.push_back(n); });
    }
    static bool PollUntil(const std::function<bool()>& pred) {
        return ab::testing::PollPushUntil(pred);
    }
    PushSubscriptionStatus Status() {
        return Push::GetPermissionSubscriptionState().subscriptionStatus;
    }
    bool Open(const std::string& id) {
        return PollUntil([&] { return Status().userId == id && Status().subscribed; });
    }
    nlohmann::json Stored() {
        auto text = SecureStore::App().Get("pushRecipient");
        return text ? nlohmann::json::parse(*text) : nlohmann::json();
    }

    ab::log::Capture logLines;
    ChannelServer server;
    std::vector<PushNotification> received;
};

TEST_F(PushChannelTest, RegistersReceivesSkipsABrokenEventAndResumesAfterARestart) {
    StartClient();
    ASSERT_TRUE(Open("r1"));
    EXPECT_EQ(server.appIds, std::vector<std::string>{"app-1"});
    // The registration is kept, secret included, for the next run.
    EXPECT_EQ(Stored()["id"], "r1");
    EXPECT_EQ(Stored()["secret"], "s1");
    EXPECT_EQ(Stored()["channel"], server.base());

    server.Send(PushEvent(5, R"({"type":4,"data":{"inst":"a.png"}})"));
    ASSERT_TRUE(PollUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].payload.notificationID, "5");
    EXPECT_EQ(received[0].payload.body, "Metin 5");
    EXPECT_EQ(received[0].payload.additionalData.at("custom"),
              R"({"type":4,"data":{"inst":"a.png"}})");

    // A broken event is skipped; the stream goes on.
    server.Send("event: push\ndata: {\"id\": \n\n");
    server.Send(PushEvent(6, R"({"type":1})"));
    ASSERT_TRUE(PollUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1].payload.notificationID, "6");
    EXPECT_TRUE(logLines.Contains("an event that is not a notification was skipped"));

    // The service restarts: the client comes back by itself, after the last push it got.
    int port = server.port();
    server.Stop();
    ASSERT_TRUE(PollUntil([&] { return !Status().subscribed; }));
    std::this_thread::sleep_for(300ms);  // a few failed attempts while it is down
    server.Start(port);
    ASSERT_TRUE(Open("r1"));
    {
        std::lock_guard lk(server.mu_);
        EXPECT_EQ(server.resumedAfter.back(), "6");
        EXPECT_EQ(server.registrations, 1);  // the same recipient, not registered again
    }
    server.Send(PushEvent(7, R"({"type":1})"));
    ASSERT_TRUE(PollUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received[2].payload.notificationID, "7");
    EXPECT_FALSE(logLines.Contains("s1"));  // the secret never reaches the log
}

TEST_F(PushChannelTest, AStoredRecipientIsKnownAtOnceAndAnUnknownOneRegistersAgain) {
    SecureStore::App().Set(
        "pushRecipient",
        nlohmann::json{
            {"channel", server.base()}, {"app", "app-1"}, {"id", "gone"}, {"secret", "old"}}
            .dump());
    StartClient();
    // Readable right after the start, before any network.
    EXPECT_EQ(Status().userId, "gone");
    ASSERT_TRUE(Open("r1"));
    EXPECT_EQ(server.registrations, 1);
    EXPECT_EQ(Stored()["id"], "r1");
    EXPECT_TRUE(logLines.Contains("no longer knows this recipient"));

    // A registration for another channel or app is not used.
    Push::SetBackend(nullptr);
    SecureStore::App().Set("pushRecipient", nlohmann::json{{"channel", "http://127.0.0.1:1/push/"},
                                                           {"app", "app-1"},
                                                           {"id", "r1"},
                                                           {"secret", "s1"}}
                                                .dump());
    StartClient();
    EXPECT_EQ(Status().userId, "");
    ASSERT_TRUE(Open("r2"));
}

TEST_F(PushChannelTest, AChannelThatIsNotThereIsRetriedWithoutEndingTheApp) {
    int port = server.port();
    server.Stop();
    StartClient();
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 10; ++i) Push::Poll();
    EXPECT_EQ(Status().userId, "");
    EXPECT_TRUE(logLines.Contains("the channel could not be reached"));
    server.Start(port);
    ASSERT_TRUE(Open("r1"));
}

}  // namespace
