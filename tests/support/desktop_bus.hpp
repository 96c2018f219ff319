#pragma once
// A private session bus for one test process and a notification service on it, for tests of
// desktop notifications: nothing reaches the bus of the person running the tests.
#include <gio/gio.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ab::testing {

// A private session bus for this process; DBUS_SESSION_BUS_ADDRESS points at it.
class PrivateBus {
  public:
    // --fork puts the daemon in the background, so the pipe ends after its two lines and pclose
    // does not wait for the daemon's whole life. If it cannot start, nothing is printed, address()
    // stays empty and the environment variable keeps its earlier value.
    PrivateBus() {
        FILE* p = ::popen(
            "dbus-daemon --config-file=/usr/share/dbus-1/session.conf --fork --print-address=1 "
            "--print-pid=1 2>/dev/null",
            "r");
        if (!p) return;
        char line[512];
        // The order of the reads matters: the daemon prints its address first, then its process
        // id.
        if (std::fgets(line, sizeof line, p)) address_ = line;
        if (std::fgets(line, sizeof line, p)) pid_ = std::atoi(line);
        ::pclose(p);
        // fgets keeps the line ending, which would otherwise become part of the address.
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
            address_.pop_back();
        if (!address_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateBus() {
        // The check matters because kill with pid 0 would signal the test's own process group.
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    const std::string& address() const { return address_; }

  private:
    std::string address_;
    int pid_ = 0;
};

// GDBus checks incoming calls against this description, so a method or argument list that is not
// in it is refused before OnCall runs. The types here must therefore match the formats OnCall
// unpacks and returns.
inline constexpr const char* kNotificationsIntrospection = R"xml(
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
        // The flat list as sent; the specification alternates key and label, so one button takes
        // two entries.
        std::vector<std::string> actions;
    };

    // Returns only once the service thread has finished its set-up, so a test can send
    // notifications straight away.
    explicit FakeNotificationService(const std::string& address) {
        ctx_ = g_main_context_new();
        loop_ = g_main_loop_new(ctx_, FALSE);
        std::mutex m;
        std::condition_variable cv;
        bool ready = false;
        thread_ = std::thread([&, address] {
            // Object calls are delivered to the context that is the thread's default at
            // registration, so this has to come before the object is registered.
            g_main_context_push_thread_default(ctx_);
            // A connection of its own, not the shared one from g_bus_get, so the service and the
            // code being tested are separate peers on the bus.
            conn_ = g_dbus_connection_new_for_address_sync(
                address.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            if (conn_) {
                GDBusNodeInfo* info =
                    g_dbus_node_info_new_for_xml(kNotificationsIntrospection, nullptr);
                static const GDBusInterfaceVTable vtable = {
                    &FakeNotificationService::OnCall, nullptr, nullptr, {}};
                // The object is registered before the name is requested, so whoever sees the name
                // finds the methods in place. Passing this is how the static OnCall gets back to
                // the instance.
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
                // Set even when the connection failed; otherwise the constructor would wait
                // forever.
                ready = true;
            }
            cv.notify_all();
            // Runs until the destructor quits it. Calls that arrived since registration wait in
            // the context and are handled now.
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
        // The quit is queued as a source instead of being called directly: a quit that came before
        // g_main_loop_run would be lost and the join would hang, whereas a queued source waits
        // until the loop runs.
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
        // The thread uses both the loop and the context until it ends, so they are released only
        // after the join.
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(ctx_);
    }

    std::vector<Shown> shown() {
        // Returns a copy made under the lock, since the service thread may append at any moment.
        std::lock_guard lk(mu_);
        return shown_;
    }
    // The person clicks: the action, then the notification closes.
    void Invoke(uint32_t id, const char* action) {
        g_dbus_connection_emit_signal(conn_, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "ActionInvoked",
                                      g_variant_new("(us)", id, action), nullptr);
        // In the specification reason 2 means the user dismissed the notification.
        g_dbus_connection_emit_signal(conn_, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "NotificationClosed",
                                      g_variant_new("(uu)", id, 2u), nullptr);
        // Pushes both signals out to the bus before returning; the receiver still has to run its
        // own loop to see them.
        g_dbus_connection_flush_sync(conn_, nullptr, nullptr);
    }

  private:
    // Runs on the service thread. Returning a value uses up the invocation, so each branch answers
    // exactly once.
    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* params, GDBusMethodInvocation* inv,
                       gpointer self) {
        auto* s = static_cast<FakeNotificationService*>(self);
        std::string m = method;
        if (m == "GetCapabilities") {
            // Announcing "actions" tells clients that buttons are supported; the "^as" format
            // needs the closing nullptr.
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
            // The "&s" strings point into params and are copied into Shown below. The iterator and
            // the hints are the caller's to release, hence the free and unref that follow.
            g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                          &actions, &hints, &timeout);
            Shown shown{0, app, summary, body, {}};
            const gchar* a;
            while (g_variant_iter_next(actions, "&s", &a)) shown.actions.push_back(a);
            g_variant_iter_free(actions);
            g_variant_unref(hints);
            {
                std::lock_guard lk(s->mu_);
                // Incremented before use, so the first id is 1; the specification does not allow
                // 0. Each Notify gets a fresh id and entry, whatever its replaces value.
                shown.id = ++s->next_;
                s->shown_.push_back(shown);
            }
            g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", shown.id));
        } else {
            // CloseNotification ends here with an empty reply; the record keeps the entry and no
            // signal is sent.
            g_dbus_method_invocation_return_value(inv, nullptr);
        }
    }

    GMainContext* ctx_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* conn_ = nullptr;
    std::thread thread_;
    // Guards next_ and shown_, which the service thread writes and the test reads through shown().
    std::mutex mu_;
    uint32_t next_ = 0;
    std::vector<Shown> shown_;
};

}  // namespace ab::testing
