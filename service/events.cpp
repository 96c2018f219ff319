/*
 * Routes server-sent event texts from publishers to the open streams subscribed under a key.
 * Publishing formats the event, then either hands the text to the remote publisher or waits for
 * the database commit and pushes it to the local streams. A stream buffers what it receives until
 * Attach supplies a sender, and afterwards passes texts straight on. Ending travels the same path
 * as a special marker text, so it keeps its place behind events published earlier. Hub and streams
 * share one State, guarded by its mutex; the lock order is hub first, then stream.
 */
#include "service/events.hpp"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/log.hpp"
#include "service/db.hpp"

namespace ab::service {
namespace {

// Kept for a stream that is not yet attached; beyond this the oldest events would pile up
// for a connection that never finishes opening.
constexpr size_t kMaxPending = 256 * 1024;
// What End publishes; never an event's wire form, which starts with "id:", "event:" or "data:".
const char* const kEndMarker = ":end of stream\n";

// Dropping line breaks keeps an id or event name from starting a field of its own: "a\nb" becomes
// "ab".
std::string OneLine(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c != '\n' && c != '\r') out += c;
    }
    return out;
}

}  // namespace

// Held by shared_ptr from the hub and from each stream, so a stream that outlives the hub can
// still unregister. The map holds raw pointers, which stay valid because a stream's destructor
// removes its entries under mu.
struct EventHub::State {
    mutable std::mutex mu;
    std::unordered_multimap<std::string, EventStream*> streams;
    RemotePublisher remote;
};

std::string ParentEventKey(int64_t parentId) {
    return "parent:" + std::to_string(parentId);
}

std::string SessionEventKey(int64_t sessionId) {
    return "session:" + std::to_string(sessionId);
}

// Data "a\r\nb" gives "data: a\ndata: b\n" and then the blank line that ends the event. Empty data
// still yields one empty data line, because the loop writes before it tests for the end.
std::string FormatEvent(const ServerEvent& ev) {
    std::string out;
    if (!ev.id.empty()) out += "id: " + OneLine(ev.id) + "\n";
    if (!ev.event.empty()) out += "event: " + OneLine(ev.event) + "\n";
    std::string_view data = ev.data;
    while (true) {
        size_t nl = data.find('\n');
        std::string_view line = data.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out += "data: ";
        out += line;
        out += '\n';
        if (nl == std::string_view::npos) break;
        data.remove_prefix(nl + 1);
    }
    out += '\n';
    return out;
}

EventHub::EventHub() : state_(std::make_shared<State>()) {}
EventHub::~EventHub() = default;

// A stream with an end key is registered twice, under both keys, so the end marker finds it by the
// same lookup as an event.
std::shared_ptr<EventStream> EventHub::Subscribe(std::string key, std::string endKey) {
    std::shared_ptr<EventStream> s(new EventStream(state_, std::move(key), std::move(endKey)));
    std::lock_guard lock(state_->mu);
    state_->streams.emplace(s->Key(), s.get());
    if (!s->endKey_.empty()) state_->streams.emplace(s->endKey_, s.get());
    return s;
}

void EventHub::SetRemotePublisher(RemotePublisher publisher) {
    std::lock_guard lock(state_->mu);
    state_->remote = std::move(publisher);
}

void EventHub::Publish(Db& db, const std::string& key, const ServerEvent& ev) {
    PublishText(db, key, FormatEvent(ev));
}

void EventHub::End(Db& db, const std::string& endKey) {
    PublishText(db, endKey, kEndMarker);
}

void EventHub::PublishText(Db& db, const std::string& key, std::string text) {
    // The key ends at a line break on its way between processes.
    if (key.find_first_of("\n\r") != std::string::npos) {
        throw std::invalid_argument("an event key holds a line break");
    }
    RemotePublisher remote;
    {
        // The publisher is copied out so that it runs without the hub's lock; it does database
        // work and may lead back into the hub.
        std::lock_guard lock(state_->mu);
        remote = state_->remote;
    }
    if (remote) {
        remote(db, key, text);
        return;
    }
    // The callback may run after the hub is gone, so it holds the state weakly and calls a static
    // function instead of capturing this.
    std::weak_ptr<State> weak = state_;
    db.AfterCommit([weak, key, text] {
        auto state = weak.lock();
        if (!state) return;
        EventHub::DeliverTo(*state, key, text);
    });
}

void EventHub::DeliverLocal(const std::string& key, const ServerEvent& ev) {
    DeliverTo(*state_, key, FormatEvent(ev));
}

void EventHub::DeliverLocalText(const std::string& key, const std::string& text) {
    DeliverTo(*state_, key, text);
}

// Pushing happens with the hub locked, so a sender must not publish, subscribe or destroy a stream
// from inside its callback; that would take the same mutex again.
void EventHub::DeliverTo(State& state, const std::string& key, const std::string& text) {
    std::lock_guard lock(state.mu);
    auto [begin, end] = state.streams.equal_range(key);
    for (auto it = begin; it != end; ++it) it->second->Push(text);
}

size_t EventHub::StreamCount() const {
    std::lock_guard lock(state_->mu);
    return state_->streams.size();
}

EventStream::EventStream(std::shared_ptr<EventHub::State> hub, std::string key, std::string endKey)
    : hub_(std::move(hub)), key_(std::move(key)), endKey_(std::move(endKey)) {}

EventStream::~EventStream() {
    // Delivery runs under the hub's lock, so once this returns nobody pushes here any more.
    std::lock_guard lock(hub_->mu);
    // Each pass removes one entry for this stream and then stops, since the iterator is invalid
    // after the erase. With equal keys the two passes remove the two entries.
    for (const std::string* k : {&key_, &endKey_}) {
        auto [begin, end] = hub_->streams.equal_range(*k);
        for (auto it = begin; it != end; ++it) {
            if (it->second == this) {
                hub_->streams.erase(it);
                break;
            }
        }
    }
}

// Holding mu_ while the backlog is flushed keeps a concurrent Push from overtaking older events.
// If the end arrived before the sender did, the backlog still goes out first and end_ follows.
void EventStream::Attach(std::function<void(std::string)> send, std::function<void()> end) {
    std::lock_guard lock(mu_);
    send_ = std::move(send);
    end_ = std::move(end);
    if (!pending_.empty()) send_(std::move(pending_));
    pending_.clear();
    if (ended_) end_();
}

// The marker is never forwarded as text. Once it has been seen, later events are discarded,
// attached or not.
void EventStream::Push(const std::string& text) {
    std::lock_guard lock(mu_);
    if (text == kEndMarker) {
        ended_ = true;
        if (end_) end_();
        return;
    }
    if (ended_) return;
    if (send_) {
        send_(text);
        return;
    }
    // The limit is 262,144 bytes: with 262,000 held, a text of 144 bytes still fits and one of 145
    // is dropped whole, so no event is ever cut in half.
    if (pending_.size() + text.size() > kMaxPending) {
        ab::log::Line("event stream not yet open is falling behind; an event was dropped");
        return;
    }
    pending_ += text;
}

}  // namespace ab::service
