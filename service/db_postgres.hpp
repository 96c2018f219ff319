#pragma once
// The PostgreSQL side of the storage layer (libpq), and the listener that carries events from
// other service processes on the same database (LISTEN/NOTIFY).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "service/db.hpp"

namespace ab::service {

std::unique_ptr<Db> OpenPostgres(const std::string& uri);

// The URI with any password taken out, for log lines and messages.
std::string RedactUri(const std::string& uri);

// The channel every service process on one database listens to for events.
inline constexpr const char* kEventChannel = "annebaba_events";
// NOTIFY carries at most this many bytes of payload.
inline constexpr size_t kMaxNotifyPayload = 7999;

// A connection of its own that listens on `channel` and hands every notification's payload to
// `onNotify` (on its own thread). It reconnects after a broken connection; what is sent while
// it is away is not seen.
class PgListener {
  public:
    PgListener(std::string uri, std::string channel, std::function<void(std::string)> onNotify);
    ~PgListener();
    PgListener(const PgListener&) = delete;
    PgListener& operator=(const PgListener&) = delete;
    // Connects and listens before returning (throws DbError when that fails), then runs.
    void Start();
    void Stop();

  private:
    void Run();
    std::string uri_, channel_;
    std::function<void(std::string)> onNotify_;
    int wake_[2] = {-1, -1};
    void* conn_ = nullptr;  // PGconn
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace ab::service
