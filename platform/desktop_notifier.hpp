#pragma once
// Desktop notifications through the freedesktop notification service (libnotify). Each shown
// notification carries a default action; when the person clicks it, `activated` gets the
// notification back. Everything that talks to the session bus runs on a thread of its own with
// its own GLib main context, so the app's main loop never waits on D-Bus. Without a session bus
// or without a notification service nothing is shown; `availability` says so (once per change)
// and the notifier tries again with the next notification.
#include <functional>
#include <memory>
#include <string>

#include "platform/push.hpp"

namespace ab::platform {

class DesktopNotifier {
  public:
    // Both callbacks run on the notifier's thread.
    using Activated = std::function<void(PushNotification)>;
    using Availability = std::function<void(bool available, const std::string& why)>;

    DesktopNotifier(std::string appName, Activated activated, Availability availability = {});
    // Ends the thread; notifications already on the desktop stay there.
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // Any thread. Title and body come from the payload; an empty title shows the app's name.
    void Show(PushNotification n);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ab::platform
