#pragma once
// The push client. The app starts it once with its application id and the handler for opened
// notifications; it then reads the permission and subscription state, whose subscription
// status carries this installation's recipient id (what the app tells its service).
//
//   platform::Push::StartInit(appId)
//       .HandleNotificationOpened([](const platform::PushOpenedResult& r) { ... })
//       .EndInit();
//   std::string id = platform::Push::GetPermissionSubscriptionState().subscriptionStatus.userId;
//
// Where pushes come from is the backend's business (platform/push_channel.hpp: the reference
// service's event stream with desktop notifications). Handlers run only on the main thread,
// inside Push::Poll(), which the app calls once per frame. A notification opened before the
// client was started (the app launched from one) waits until the opened handler is set. Each
// notification is received once and opened once, however often its backend reports it.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ab::platform {

// One notification. `additionalData` is the sender's data: text values as they are; a value
// that is not text (a number, an object) as its JSON text.
struct PushPayload {
    std::string notificationID;
    std::string title;
    std::string body;
    std::map<std::string, std::string> additionalData;
};
struct PushNotification {
    PushPayload payload;
};
struct PushOpenedResult {
    PushNotification notification;
};

// A push event's data as the channel sends it (protocol/push_channel.hpp); none (with the
// reason) for anything else: not a JSON object, no id, a field of the wrong kind.
std::optional<PushNotification> ParsePushPayload(std::string_view json,
                                                 std::string* error = nullptr);
// The same object written back (tests, the automation driver).
std::string FormatPushPayload(const PushPayload& payload);

struct PushPermissionStatus {
    // Notifications can be shown on the desktop (false while no notification service answers;
    // pushes still reach the app then).
    bool enabled = false;
};
struct PushSubscriptionStatus {
    std::string userId;       // the recipient id; empty until the channel gave one
    bool subscribed = false;  // the stream is open now
};
struct PushState {
    PushPermissionStatus permissionStatus;
    PushSubscriptionStatus subscriptionStatus;
};

using PushOpenedHandler = std::function<void(const PushOpenedResult&)>;
using PushReceivedHandler = std::function<void(const PushNotification&)>;
using PushSubscriptionObserver = std::function<void(const PushSubscriptionStatus&)>;

// What a backend reports, from any thread; Push::Poll hands it to the handlers.
class PushInbox {
  public:
    virtual ~PushInbox() = default;
    virtual void Received(PushNotification n) = 0;
    virtual void Opened(PushNotification n) = 0;
    virtual void StateChanged(PushState state) = 0;
};

class PushBackend {
  public:
    virtual ~PushBackend() = default;
    // Main thread: starts receiving for `appId`, reporting to `inbox` until Stop.
    virtual void Start(const std::string& appId, PushInbox& inbox) = 0;
    // Main thread, once per frame.
    virtual void Poll() {}
    // Ends every thread and connection; idempotent. Nothing reaches the inbox afterwards.
    virtual void Stop() = 0;
};

class Push {
  public:
    class Builder {
      public:
        Builder& HandleNotificationOpened(PushOpenedHandler handler);
        // Each push as it arrives (also when no desktop notification could be shown).
        Builder& HandleNotificationReceived(PushReceivedHandler handler);
        // Called whenever the recipient id or the stream's state changes.
        Builder& HandleSubscriptionChanged(PushSubscriptionObserver observer);
        // Starts the backend (once per process; later calls only replace the handlers).
        void EndInit();

      private:
        friend class Push;
        std::string appId_;
        PushOpenedHandler opened_;
        PushReceivedHandler received_;
        PushSubscriptionObserver subscription_;
    };

    static Builder StartInit(std::string appId);
    static PushState GetPermissionSubscriptionState();
    static bool Started();

    // Main thread, once per frame: the backend's poll, then the handlers.
    static void Poll();
    // A notification the parent opened (the desktop's action, the automation driver).
    static void Open(PushNotification n);

    // The process's backend. Until one is set it is one without a channel: started, it
    // reports no recipient id and nothing arrives. The app sets the channel's backend.
    static void SetBackend(std::shared_ptr<PushBackend> backend);
    // Stops the backend and forgets handlers, state and pending notifications.
    static void Shutdown();
};

// A backend driven by hand (tests): what it is told arrives at the next Push::Poll.
class FakePush : public PushBackend {
  public:
    void Start(const std::string& appId, PushInbox& inbox) override;
    void Stop() override;

    // What the backend knows when it starts (a recipient id stored by an earlier run).
    PushState initial;
    void SetState(PushState state);
    void Receive(PushNotification n);
    void OpenFromDesktop(PushNotification n);

    int starts() const { return starts_; }
    const std::string& appId() const { return appId_; }

  private:
    PushInbox* inbox_ = nullptr;
    std::string appId_;
    int starts_ = 0;
};

}  // namespace ab::platform
