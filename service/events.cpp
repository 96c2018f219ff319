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

std::string OneLine(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c != '\n' && c != '\r') out += c;
    }
    return out;
}

}  // namespace

struct EventHub::State {
    mutable std::mutex mu;
    std::unordered_multimap<std::string, EventStream*> streams;
    RemotePublisher remote;
};

std::string ParentEventKey(int64_t parentId) {
    return "parent:" + std::to_string(parentId);
}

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

std::shared_ptr<EventStream> EventHub::Subscribe(std::string key) {
    std::shared_ptr<EventStream> s(new EventStream(state_, std::move(key)));
    std::lock_guard lock(state_->mu);
    state_->streams.emplace(s->Key(), s.get());
    return s;
}

void EventHub::SetRemotePublisher(RemotePublisher publisher) {
    std::lock_guard lock(state_->mu);
    state_->remote = std::move(publisher);
}

void EventHub::Publish(Db& db, const std::string& key, const ServerEvent& ev) {
    // The key ends at a line break on its way between processes.
    if (key.find_first_of("\n\r") != std::string::npos) {
        throw std::invalid_argument("an event key holds a line break");
    }
    std::string text = FormatEvent(ev);
    RemotePublisher remote;
    {
        std::lock_guard lock(state_->mu);
        remote = state_->remote;
    }
    if (remote) {
        remote(db, key, text);
        return;
    }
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

void EventHub::DeliverTo(State& state, const std::string& key, const std::string& text) {
    std::lock_guard lock(state.mu);
    auto [begin, end] = state.streams.equal_range(key);
    for (auto it = begin; it != end; ++it) it->second->Push(text);
}

size_t EventHub::StreamCount() const {
    std::lock_guard lock(state_->mu);
    return state_->streams.size();
}

EventStream::EventStream(std::shared_ptr<EventHub::State> hub, std::string key)
    : hub_(std::move(hub)), key_(std::move(key)) {}

EventStream::~EventStream() {
    // Delivery runs under the hub's lock, so once this returns nobody pushes here any more.
    std::lock_guard lock(hub_->mu);
    auto [begin, end] = hub_->streams.equal_range(key_);
    for (auto it = begin; it != end; ++it) {
        if (it->second == this) {
            hub_->streams.erase(it);
            break;
        }
    }
}

void EventStream::Attach(std::function<void(std::string)> send) {
    std::string pending;
    {
        std::lock_guard lock(mu_);
        send_ = std::move(send);
        pending.swap(pending_);
        if (!pending.empty()) send_(std::move(pending));
    }
}

void EventStream::Push(const std::string& text) {
    std::lock_guard lock(mu_);
    if (send_) {
        send_(text);
        return;
    }
    if (pending_.size() + text.size() > kMaxPending) {
        ab::log::Line("event stream not yet open is falling behind; an event was dropped");
        return;
    }
    pending_ += text;
}

}  // namespace ab::service
