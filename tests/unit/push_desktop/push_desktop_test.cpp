// Pushes as desktop notifications: shown through the freedesktop notification service with a
// default action that opens the push in the app, and still delivered to the app when no
// notification service runs. The service is a small one of the test's own on a private bus.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <functional>
#include <mutex>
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

// A private session bus for this process; DBUS_SESSION_BUS_ADDRESS points at it.
class PrivateBus {
  public:
    PrivateBus() {
        FILE* p = ::popen(
            "dbus-daemon --config-file=/usr/share/dbus-1/session.conf --fork --print-address=1 "
            "--print-pid=1 2>/dev/null",
            "r");
        if (!p) return;
        char line[512];
        if (std::fgets(line, sizeof line, p)) address_ = line;
        if (std::fgets(line, sizeof line, p)) pid_ = std::atoi(line);
        ::pclose(p);
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
            address_.pop_back();
        if (!address_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateBus() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    const std::string& address() const { return address_; }

  private:
    std::string address_;
    int pid_ = 0;
};

constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)xml";

// The notification service's interface as the freedesktop specification describes it,
// recording what it is asked to show.
class FakeNotificationService {
  public:
    struct Shown {
        uint32_t id;
        std::string app, summary, body;
        std::vector<std::string> actions;
    };

    explicit FakeNotificationService(const std::string& address) {
        ctx_ = g_main_context_new();
        loop_ = g_main_loop_new(ctx_, FALSE);
        std::mutex m;
        std::condition_variable cv;
        bool ready = false;
        thread_ = std::thread([&, address] {
            g_main_context_push_thread_default(ctx_);
            conn_ = g_dbus_connection_new_for_address_sync(
                address.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            if (conn_) {
                GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
                static const GDBusInterfaceVTable vtable = {
                    &FakeNotificationService::OnCall, nullptr, nullptr, {}};
                g_dbus_connection_register_object(conn_, "/org/freedesktop/Notifications",
                                                  info->interfaces[0], &vtable, this, nullptr,
                                                  nullptr);
                g_dbus_node_info_unref(info);
                GVariant* r = g_dbus_connection_call_sync(
                    conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                    nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
                if (r) g_variant_unref(r);
            }
            {
                std::lock_guard lk(m);
                ready = true;
            }
            cv.notify_all();
            g_main_loop_run(loop_);
            if (conn_) {
                g_dbus_connection_close_sync(conn_, nullptr, nullptr);
                g_object_unref(conn_);
            }
            g_main_context_pop_thread_default(ctx_);
        });
        std::unique_lock lk(m);
        cv.wait(lk, [&] { return ready; });
    }
    ~FakeNotificationService() {
        GSource* src = g_idle_source_new();
        g_source_set_callback(
            src,
            [](gpointer l) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(l));
                return G_SOURCE_REMOVE;
            },
            loop_, nullptr);
        g_source_attach(src, ctx_);
        g_source_unref(src);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(ctx_);
    }

    std::vector<Shown> shown() {
        std::lock_guard lk(mu_);
        return shown_;
    }
    // The person clicks: the action, then the notification closes.
    void Invoke(uint32_t id, const char* action) {
        g_dbus_connection_emit_signal(conn_, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "ActionInvoked",
                                      g_variant_new("(us)", id, action), nullptr);
        g_dbus_connection_emit_signal(conn_, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "NotificationClosed",
                                      g_variant_new("(uu)", id, 2u), nullptr);
        g_dbus_connection_flush_sync(conn_, nullptr, nullptr);
    }

  private:
    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* params, GDBusMethodInvocation* inv,
                       gpointer self) {
        auto* s = static_cast<FakeNotificationService*>(self);
        std::string m = method;
        if (m == "GetCapabilities") {
            const gchar* caps[] = {"actions", "body", nullptr};
            g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", caps));
        } else if (m == "GetServerInformation") {
            g_dbus_method_invocation_return_value(
                inv, g_variant_new("(ssss)", "fake", "annebaba-tests", "1", "1.2"));
        } else if (m == "Notify") {
            const gchar *app, *icon, *summary, *body;
            guint32 replaces;
            GVariantIter* actions;
            GVariant* hints;
            gint32 timeout;
            g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                          &actions, &hints, &timeout);
            Shown shown{0, app, summary, body, {}};
            const gchar* a;
            while (g_variant_iter_next(actions, "&s", &a)) shown.actions.push_back(a);
            g_variant_iter_free(actions);
            g_variant_unref(hints);
            {
                std::lock_guard lk(s->mu_);
                shown.id = ++s->next_;
                s->shown_.push_back(shown);
            }
            g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", shown.id));
        } else {
            g_dbus_method_invocation_return_value(inv, nullptr);
        }
    }

    GMainContext* ctx_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* conn_ = nullptr;
    std::thread thread_;
    std::mutex mu_;
    uint32_t next_ = 0;
    std::vector<Shown> shown_;
};

class PushDesktopTest : public ::testing::Test {
  protected:
    PushDesktopTest() { SecureStore::SetApp(std::make_unique<MemorySecureStore>()); }
    ~PushDesktopTest() override {
        Push::SetBackend(nullptr);
        SecureStore::SetApp(nullptr);
    }
    void StartClient() {
        PushChannelOptions o;
        o.baseUrl = server.base();
        o.firstRetry = 20ms;
        Push::SetBackend(MakePushChannel(o));
        Push::StartInit("app-1")
            .HandleNotificationReceived(
                [this](const PushNotification& n) { received.push_back(n); })
            .HandleNotificationOpened(
                [this](const PushOpenedResult& r) { opened.push_back(r.notification); })
            .EndInit();
    }
    bool PollUntil(const std::function<bool()>& pred) {
        auto end = std::chrono::steady_clock::now() + 10s;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Push::Poll();
            std::this_thread::sleep_for(5ms);
        }
        return true;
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
