#pragma once
// Server-sent event streams by key (for example one key per push recipient). A stream is a
// subscription of one open connection; publishing sends an event to every stream of its key.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ab::service {

class Db;

// One event. `data` may hold several lines; `event` and `id` are optional one-line fields.
struct ServerEvent {
    std::string event;
    std::string data;
    std::string id;
};

// The stream of one signed-in parent (what GET /events opens for the session's parent).
std::string ParentEventKey(int64_t parentId);
// What ends the streams a session opened (its logout publishes an end to it).
std::string SessionEventKey(int64_t sessionId);

// The wire form: "id: ..", "event: ..", one "data: .." line per line of data, a blank line.
std::string FormatEvent(const ServerEvent& ev);

class EventStream;

class EventHub {
  public:
    EventHub();
    ~EventHub();
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    // A subscription to `key`. Events published from now on are kept until a sender is
    // attached (EventStream::Attach). Leaving: drop the pointer. An End published to `endKey`
    // (when given) ends the stream.
    std::shared_ptr<EventStream> Subscribe(std::string key, std::string endKey = {});

    // Sends the event to every process that shares the database: after the current
    // transaction of `db` commits (at once outside one; never when it rolls back). With a
    // shared database this goes through the database, so other processes see it too.
    void Publish(Db& db, const std::string& key, const ServerEvent& ev);

    // Ends every stream subscribed with this end key, in every process, as Publish sends.
    void End(Db& db, const std::string& endKey);

    // Sends to the streams of this process only (what Publish ends in).
    void DeliverLocal(const std::string& key, const ServerEvent& ev);
    void DeliverLocalText(const std::string& key, const std::string& text);

    size_t StreamCount() const;

    // Set by the service when the database is shared by several processes: sends one event
    // through it (on `db`'s connection, inside its transaction).
    using RemotePublisher =
        std::function<void(Db& db, const std::string& key, const std::string& text)>;
    void SetRemotePublisher(RemotePublisher publisher);

    struct State;

  private:
    static void DeliverTo(State& state, const std::string& key, const std::string& text);
    void PublishText(Db& db, const std::string& key, std::string text);
    std::shared_ptr<State> state_;
};

class EventStream {
  public:
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    const std::string& Key() const { return key_; }
    // From now on every event text goes to `send` (from any thread), first the ones kept since
    // the subscription began; `end` is called when the stream is ended.
    void Attach(std::function<void(std::string)> send, std::function<void()> end);

  private:
    friend class EventHub;
    EventStream(std::shared_ptr<EventHub::State> hub, std::string key, std::string endKey);
    void Push(const std::string& text);
    std::shared_ptr<EventHub::State> hub_;
    std::string key_, endKey_;
    std::mutex mu_;
    std::function<void(std::string)> send_;
    std::function<void()> end_;
    std::string pending_;
    bool ended_ = false;
};

}  // namespace ab::service
