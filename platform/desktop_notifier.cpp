/*
 * Runs libnotify on one thread with a private GLib context. Show and the destructor merely post
 * closures to that context, and the thread runs them one at a time, so the set of shown
 * notifications needs no lock. ShowNow creates a notification, whose signals come back on the same
 * thread through OnAction and OnClosed. A Shown record ties these together and lives until the
 * notification closes, fails to show or the thread ends.
 */
#include "platform/desktop_notifier.hpp"

#include <glib.h>
#include <libnotify/notify.h>

#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "common/log.hpp"

namespace ab::platform {

namespace {

// The action a click on the notification itself runs.
constexpr const char* kDefaultAction = "default";
constexpr const char* kIconName = "annebaba";

}  // namespace

struct DesktopNotifier::Impl {
    // The data pointer behind one notification's callbacks. It owns a reference to note and
    // borrows impl. To drop it, disconnect the handlers first, then release note, then delete the
    // record.
    struct Shown {
        Impl* impl;
        NotifyNotification* note;
        PushNotification push;
    };

    std::string appName;
    Activated activated;
    Availability availability;
    GMainContext* ctx = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    // Notifier thread only.
    std::set<Shown*> shown;
    // Empty until the first attempt, so the first outcome is reported whether it is good or bad.
    std::optional<bool> available;

    void Run() {
        // Makes D-Bus objects created on this thread deliver their signals to ctx; otherwise they
        // would go to the default context, which this loop does not run.
        g_main_context_push_thread_default(ctx);
        g_main_loop_run(loop);
        for (Shown* s : shown) {
            // Disconnected first, so a late "closed" signal cannot reach a deleted record.
            g_signal_handlers_disconnect_by_data(s->note, s);
            g_object_unref(s->note);
            delete s;
        }
        shown.clear();
        if (notify_is_initted()) notify_uninit();
        g_main_context_pop_thread_default(ctx);
    }

    // Runs `fn` on the notifier's thread.
    template <class Fn>
    void Post(Fn fn) {
        // The closure moves to the heap because it outlives this call. GLib calls the deleter when
        // the source is destroyed, so the closure is freed even if the context goes away before
        // running it.
        auto* heap = new Fn(std::move(fn));
        GSource* src = g_idle_source_new();
        g_source_set_callback(
            src,
            [](gpointer p) -> gboolean {
                (*static_cast<Fn*>(p))();
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer p) { delete static_cast<Fn*>(p); });
        g_source_attach(src, ctx);
        g_source_unref(src);
    }

    void Report(bool now, const std::string& why) {
        if (available == now) return;
        available = now;
        if (now) {
            log::Line("Desktop notifications: shown through the notification service");
        } else {
            log::Line("Desktop notifications: not available (" + why +
                      "); pushes still reach the app");
        }
        if (availability) availability(now, why);
    }

    static void OnAction(NotifyNotification*, char* action, gpointer data) {
        auto* s = static_cast<Shown*>(data);
        if (action && std::string_view(action) == kDefaultAction && s->impl->activated)
            s->impl->activated(s->push);
    }

    static void OnClosed(NotifyNotification*, gpointer data) {
        auto* s = static_cast<Shown*>(data);
        Impl* impl = s->impl;
        // Frees just records that ShowNow has entered in the set, so a signal that arrives during
        // the show call leaves the record to ShowNow.
        if (!impl->shown.erase(s)) return;
        g_signal_handlers_disconnect_by_data(s->note, s);
        g_object_unref(s->note);
        delete s;
    }

    void ShowNow(PushNotification n) {
        if (!notify_is_initted() && !notify_init(appName.c_str())) {
            Report(false, "libnotify could not start");
            return;
        }
        // This may refer into n, so n is moved into the record only after the notification has
        // been created from it.
        const std::string& title = n.payload.title.empty() ? appName : n.payload.title;
        // Notification services may read the body as markup: the sender's text stays text.
        gchar* body = g_markup_escape_text(n.payload.body.c_str(), -1);
        NotifyNotification* note = notify_notification_new(title.c_str(), body, kIconName);
        g_free(body);
        auto* s = new Shown{this, note, std::move(n)};
        notify_notification_add_action(note, kDefaultAction, "Aç", &Impl::OnAction, s, nullptr);
        g_signal_connect(note, "closed", G_CALLBACK(&Impl::OnClosed), s);
        GError* error = nullptr;
        if (!notify_notification_show(note, &error)) {
            std::string why = error && error->message ? error->message : "no answer";
            if (error) g_error_free(error);
            // The record is not in shown yet, so neither OnClosed nor Run would free it and it is
            // released here.
            g_signal_handlers_disconnect_by_data(note, s);
            g_object_unref(note);
            delete s;
            // The library keeps a broken connection; the next notification starts afresh.
            notify_uninit();
            Report(false, why);
            return;
        }
        shown.insert(s);
        Report(true, {});
    }
};

DesktopNotifier::DesktopNotifier(std::string appName, Activated activated,
                                 Availability availability)
    : impl_(std::make_unique<Impl>()) {
    impl_->appName = std::move(appName);
    impl_->activated = std::move(activated);
    impl_->availability = std::move(availability);
    impl_->ctx = g_main_context_new();
    impl_->loop = g_main_loop_new(impl_->ctx, FALSE);
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

DesktopNotifier::~DesktopNotifier() {
    GMainLoop* loop = impl_->loop;
    // Quitting from inside the loop lets closures queued earlier run first. A direct call could
    // come before Run has entered the loop and be lost, and join would then wait forever.
    impl_->Post([loop] { g_main_loop_quit(loop); });
    // After this the thread no longer uses impl_, the loop or the context, so they can be
    // released.
    impl_->thread.join();
    g_main_loop_unref(impl_->loop);
    g_main_context_unref(impl_->ctx);
}

void DesktopNotifier::Show(PushNotification n) {
    Impl* impl = impl_.get();
    impl->Post([impl, n = std::move(n)]() mutable { impl->ShowNow(std::move(n)); });
}

}  // namespace ab::platform
