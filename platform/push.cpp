/*
 * Carries notifications and subscription state from a push backend to the app's handlers. The
 * backend calls Core through PushInbox, which merely queues under a mutex; Push::Poll empties the
 * queue on the main thread, drops repeated ids and calls the handlers. EndInit installs the
 * handlers and starts the backend once, and Shutdown undoes both. Apart from the queue, Core's
 * state is unlocked, so the other Push calls belong on the main thread.
 */
#include "platform/push.hpp"

#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

#include "common/log.hpp"

namespace ab::platform {

namespace {

constexpr size_t kRememberedIds = 512;

// The ids of the last notifications seen, so a repeated one is recognised.
class RecentIds {
  public:
    // False when `id` was seen already. An empty id is never remembered.
    bool Insert(const std::string& id) {
        if (id.empty()) return true;
        if (!set_.insert(id).second) return false;
        order_.push_back(id);
        // The set answers lookups and the deque remembers arrival order, so both must hold the
        // same ids. With 512 held, a new one makes 513 and the oldest leaves both; should that id
        // come again, it counts as new. The set is erased first, while front() is still valid.
        if (order_.size() > kRememberedIds) {
            set_.erase(order_.front());
            order_.pop_front();
        }
        return true;
    }
    void Clear() {
        set_.clear();
        order_.clear();
    }

  private:
    std::set<std::string> set_;
    std::deque<std::string> order_;
};

// Used when no backend was set, so that starting, polling and stopping need no null checks. It
// reports an empty state and delivers no notifications.
class NoChannel : public PushBackend {
  public:
    void Start(const std::string&, PushInbox& inbox) override {
        log::Line("Push: no channel in this process, so no recipient id");
        inbox.StateChanged({});
    }
    void Stop() override {}
};

// `kind` says which member counts: `state` for State, `notification` for the other two. The unused
// one stays default.
struct Item {
    enum Kind { Received, Opened, State } kind;
    PushNotification notification;
    PushState state;
};

class Core : public PushInbox {
  public:
    void Received(PushNotification n) override { Put({Item::Received, std::move(n), {}}); }
    void Opened(PushNotification n) override { Put({Item::Opened, std::move(n), {}}); }
    void StateChanged(PushState s) override { Put({Item::State, {}, std::move(s)}); }

    void Put(Item item) {
        std::lock_guard lk(mu_);
        items_.push_back(std::move(item));
    }
    // Empties the queue in one step and releases the lock before any handler runs. A handler can
    // therefore call Push::Open without a deadlock, and its item waits for the next Poll.
    std::vector<Item> Take() {
        std::lock_guard lk(mu_);
        std::vector<Item> out(std::make_move_iterator(items_.begin()),
                              std::make_move_iterator(items_.end()));
        items_.clear();
        return out;
    }
    void Forget() {
        std::lock_guard lk(mu_);
        items_.clear();
    }

    // Main thread only from here on.
    std::shared_ptr<PushBackend> backend;
    bool started = false;
    PushState state;
    PushOpenedHandler opened;
    PushReceivedHandler received;
    PushSubscriptionObserver subscription;
    RecentIds receivedIds, openedIds;
    std::vector<PushNotification> waiting;  // opened before there was a handler

  private:
    std::mutex mu_;
    std::deque<Item> items_;
};

Core& C() {
    static Core core;
    return core;
}

// Returns a shared_ptr by value, so the backend outlives the call made on it even if c.backend is
// replaced meanwhile.
std::shared_ptr<PushBackend> BackendOf(Core& c) {
    if (!c.backend) c.backend = std::make_shared<NoChannel>();
    return c.backend;
}

void ApplyState(Core& c, PushState s) {
    // Compared before the move below overwrites the old state. Changes in other fields are stored
    // without telling the observer.
    bool changed = s.subscriptionStatus.userId != c.state.subscriptionStatus.userId ||
                   s.subscriptionStatus.subscribed != c.state.subscriptionStatus.subscribed;
    // Stored before the observer runs, so an observer that asks for the current state gets the new
    // one.
    c.state = std::move(s);
    if (changed && c.subscription) c.subscription(c.state.subscriptionStatus);
}

void DeliverWaiting(Core& c) {
    if (!c.opened) return;
    // The list is taken out before the loop, so a handler that polls again cannot deliver an entry
    // twice or alter the vector being walked.
    auto waiting = std::exchange(c.waiting, {});
    for (const auto& n : waiting) c.opened(PushOpenedResult{n});
}

}  // namespace

std::optional<PushNotification> ParsePushPayload(std::string_view json, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<PushNotification> {
        if (error) *error = why;
        return std::nullopt;
    };
    nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
    PushNotification n;
    auto id = j.find("id");
    if (id == j.end()) return fail("no id");
    if (id->is_string()) {
        n.payload.notificationID = id->get<std::string>();
    } else if (id->is_number_integer()) {
        // The number 42 becomes the text "42", so both spellings of an id count as the same
        // notification.
        n.payload.notificationID = id->dump();
    } else {
        return fail("the id is neither text nor a whole number");
    }
    // RecentIds lets an empty id through each time, so accepting one here would defeat the check
    // for repeats.
    if (n.payload.notificationID.empty()) return fail("an empty id");
    for (auto [key, out] : {std::pair{"title", &n.payload.title}, {"body", &n.payload.body}}) {
        auto it = j.find(key);
        // A missing or null title or body is allowed and leaves the field at its default.
        if (it == j.end() || it->is_null()) continue;
        if (!it->is_string()) return fail("a title or body that is not text");
        *out = it->get<std::string>();
    }
    auto data = j.find("data");
    if (data != j.end() && !data->is_null()) {
        if (!data->is_object()) return fail("data that is not an object");
        for (auto it = data->begin(); it != data->end(); ++it) {
            // Text is taken without its quotes and other values keep their JSON form: 5 becomes
            // "5", and {"a":1} becomes the text {"a":1}.
            n.payload.additionalData[it.key()] =
                it->is_string()
                    ? it->get<std::string>()
                    : it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    }
    return n;
}

// Writes the shape ParsePushPayload reads. Additional values go out as JSON text, so a number that
// was parsed from a payload comes back as a string; an empty id is written too, though the parser
// would refuse it.
std::string FormatPushPayload(const PushPayload& p) {
    nlohmann::json j{{"id", p.notificationID}, {"title", p.title}, {"body", p.body}};
    nlohmann::json data = nlohmann::json::object();
    for (const auto& [k, v] : p.additionalData) data[k] = v;
    j["data"] = std::move(data);
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Push::Builder& Push::Builder::HandleNotificationOpened(PushOpenedHandler handler) {
    opened_ = std::move(handler);
    return *this;
}
Push::Builder& Push::Builder::HandleNotificationReceived(PushReceivedHandler handler) {
    received_ = std::move(handler);
    return *this;
}
Push::Builder& Push::Builder::HandleSubscriptionChanged(PushSubscriptionObserver observer) {
    subscription_ = std::move(observer);
    return *this;
}

void Push::Builder::EndInit() {
    Core& c = C();
    // Handlers are replaced on each call, so one this builder was not given is cleared. The
    // backend is started only the first time, until Shutdown.
    c.opened = std::move(opened_);
    c.received = std::move(received_);
    c.subscription = std::move(subscription_);
    if (!c.started) {
        c.started = true;
        BackendOf(c)->Start(appId_, c);
        // What the backend knows at once (a stored recipient id) is readable right after the
        // start; notifications wait for Poll.
        for (Item& item : c.Take()) {
            if (item.kind == Item::State) {
                // The observer is told only of later changes.
                c.state = std::move(item.state);
            } else {
                // Goes back into the queue in its old order. Take returned a separate vector, so
                // this does not lengthen the loop.
                c.Put(std::move(item));
            }
        }
    }
}

Push::Builder Push::StartInit(std::string appId) {
    Builder b;
    b.appId_ = std::move(appId);
    return b;
}

PushState Push::GetPermissionSubscriptionState() {
    return C().state;
}

bool Push::Started() {
    return C().started;
}

void Push::Poll() {
    Core& c = C();
    // The backend is polled first, so what it queues now is delivered in this same call.
    if (c.started) BackendOf(c)->Poll();
    for (Item& item : c.Take()) {
        switch (item.kind) {
            case Item::Received:
                // Received and opened ids are remembered apart, since one notification normally
                // goes through both. The break leaves the switch, not the loop.
                if (!c.receivedIds.Insert(item.notification.payload.notificationID)) break;
                if (c.received) c.received(item.notification);
                break;
            case Item::Opened:
                if (!c.openedIds.Insert(item.notification.payload.notificationID)) {
                    log::Line("Push: notification " + item.notification.payload.notificationID +
                              " was opened already");
                    break;
                }
                // Goes through the waiting list even when a handler is set, so opened
                // notifications are delivered after the other items of this round and survive
                // until a handler exists.
                c.waiting.push_back(std::move(item.notification));
                break;
            case Item::State:
                ApplyState(c, std::move(item.state));
                break;
        }
    }
    DeliverWaiting(c);
}

void Push::Open(PushNotification n) {
    // Takes the same queued path as a backend's event, so the handler runs in a later Poll and
    // repeats are dropped.
    C().Opened(std::move(n));
}

void Push::SetBackend(std::shared_ptr<PushBackend> backend) {
    // Stops the old backend while it is still held. This also clears the handlers, so StartInit
    // and EndInit are needed again.
    Shutdown();
    C().backend = std::move(backend);
}

void Push::Shutdown() {
    Core& c = C();
    // Stopping comes before Forget, so anything the backend queues while it stops is discarded
    // too. The backend itself is kept, and the next EndInit starts it again.
    if (c.backend) c.backend->Stop();
    c.Forget();
    c.started = false;
    c.state = {};
    c.opened = nullptr;
    c.received = nullptr;
    c.subscription = nullptr;
    c.receivedIds.Clear();
    c.openedIds.Clear();
    c.waiting.clear();
}

void FakePush::Start(const std::string& appId, PushInbox& inbox) {
    appId_ = appId;
    // The inbox is borrowed, not owned, and is dropped in Stop; outside a start and stop the calls
    // below do nothing.
    inbox_ = &inbox;
    ++starts_;
    // Reported during the start, so EndInit stores it without telling the observer.
    inbox.StateChanged(initial);
}
void FakePush::Stop() {
    inbox_ = nullptr;
}
void FakePush::SetState(PushState state) {
    if (inbox_) inbox_->StateChanged(std::move(state));
}
void FakePush::Receive(PushNotification n) {
    if (inbox_) inbox_->Received(std::move(n));
}
void FakePush::OpenFromDesktop(PushNotification n) {
    if (inbox_) inbox_->Opened(std::move(n));
}

}  // namespace ab::platform
