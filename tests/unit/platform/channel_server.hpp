/*
 * Runs a small push service inside the test process, with helpers that drive the push client
 * against it. A client first posts to the recipients route and gets an id with a matching secret,
 * then opens the stream route with both. That request stays inside Feed, which takes texts from
 * the queue and writes them out until the server stops or a write fails. Handlers run on the
 * server's threads, so the records and the queue share one mutex, while the stop flag and stream
 * count are atomic. The queue and the registration count outlive a Stop and Start.
 */
#pragma once
// A stand-in for the push channel's two routes on a loopback port (cpp-httplib), restartable
// on the same port, that sends the event text a test gives it to every open stream.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/push.hpp"
#include "platform/push_channel.hpp"

namespace ab::testing {

using namespace std::chrono_literals;

class ChannelServer {
  public:
    ChannelServer() { Start(0); }
    ~ChannelServer() { Stop(); }

    // Port 0 picks a free port. To come back where a client expects the server, call Stop first
    // and then pass the earlier port().
    void Start(int port) {
        stopping_ = false;
        server_ = std::make_unique<httplib::Server>();
        server_->Post(
            "/push/recipients", [this](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lk(mu_);
                appIds.push_back(req.get_param_value("app_id"));
                ++registrations;
                // The count is raised first, so the first client gets "r1" with "s1" and the next
                // "r2" with "s2".
                std::string n = std::to_string(registrations);
                res.status = 201;
                res.set_content(nlohmann::json{{"id", "r" + n}, {"secret", "s" + n}}.dump(),
                                "application/json");
            });
        server_->Get("/push/stream", [this](const httplib::Request& req, httplib::Response& res) {
            std::string id = req.get_header_value("X-Push-Recipient");
            {
                std::lock_guard lk(mu_);
                // Noted before the credentials are checked, so refused attempts leave an entry
                // too, and a client that sends no Last-Event-ID leaves an empty one.
                resumedAfter.push_back(req.get_header_value("Last-Event-ID"));
                // The secret is worked out from the id, so "r2" must come with "Bearer s2". No
                // list is consulted, which lets credentials handed out before a restart keep
                // working.
                bool known = id.size() > 1 && id[0] == 'r' &&
                             req.get_header_value("Authorization") == "Bearer s" + id.substr(1);
                if (!known) {
                    res.status = 401;
                    return;
                }
            }
            res.set_chunked_content_provider(
                "text/event-stream",
                [this](size_t, httplib::DataSink& sink) { return Feed(sink); });
        });
        if (port == 0) {
            port_ = server_->bind_to_any_port("127.0.0.1");
        } else {
            // The old socket may linger a moment.
            for (int i = 0; i < 100 && !server_->bind_to_port("127.0.0.1", port); ++i)
                std::this_thread::sleep_for(20ms);
            port_ = port;
        }
        // listen_after_bind blocks for as long as the server runs, so it gets its own thread.
        // Start then waits until the server is running before it returns.
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(1ms);
    }
    void Stop() {
        // The flag goes up before the wake-up so that waiting streams see it and leave Feed. The
        // thread must be joined before the server it uses is destroyed. Both checks let the
        // destructor run after an explicit Stop.
        stopping_ = true;
        cv_.notify_all();
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
    }
    // Sends raw event text to every open stream.
    void Send(const std::string& text) {
        std::lock_guard lk(mu_);
        queue_.push_back(text);
        cv_.notify_all();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/push/"; }
    int port() const { return port_; }
    int streams() const { return streams_; }

    // Guards the three records below as well as the queue; a test should hold it while it reads
    // them with streams active.
    std::mutex mu_;
    int registrations = 0;
    std::vector<std::string> appIds;
    std::vector<std::string> resumedAfter;

  private:
    bool Feed(httplib::DataSink& sink) {
        ++streams_;
        // A line that starts with a colon is a comment in an event stream, so the client receives
        // bytes at once but no event.
        std::string open = ": open\n\n";
        bool ok = sink.write(open.data(), open.size());
        while (ok && !stopping_) {
            std::unique_lock lk(mu_);
            // The 50 ms limit bounds the delay if a wake-up falls between the check and the wait,
            // since Stop sets its flag without taking the mutex.
            cv_.wait_for(lk, 50ms, [&] { return !queue_.empty() || stopping_.load(); });
            while (ok && !queue_.empty()) {
                std::string t = queue_.front();
                queue_.pop_front();
                // The mutex is released during the write so that a slow client doesn't block Send
                // or the route handlers.
                lk.unlock();
                ok = sink.write(t.data(), t.size());
                lk.lock();
            }
        }
        --streams_;
        // One call serves the whole stream, and false tells cpp-httplib not to ask for more.
        return false;
    }

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> streams_{0};
    std::condition_variable cv_;
    std::deque<std::string> queue_;
};

// One push event as the channel writes it.
inline std::string PushEvent(int id, const std::string& custom) {
    nlohmann::json data{{"id", std::to_string(id)},
                        {"title", "Yeni bildirim"},
                        {"body", "Metin " + std::to_string(id)},
                        {"data", {{"custom", custom}}}};
    // dump() without indentation stays on one line, as a single data field requires, and the blank
    // line ends the event. The id field is what a client sends back as Last-Event-ID when it
    // reconnects.
    return "id: " + std::to_string(id) + "\nevent: push\ndata: " + data.dump() + "\n\n";
}

// Polls the push client as the app's frames do until `pred` holds; false after 10 s.
inline bool PollPushUntil(const std::function<bool()>& pred) {
    auto end = std::chrono::steady_clock::now() + 10s;
    while (!pred()) {
        // A timeout is only reported through the result, so the caller has to check it.
        if (std::chrono::steady_clock::now() > end) return false;
        platform::Push::Poll();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Starts the push client on `base` with short pauses between attempts.
inline void StartPushClient(const std::string& base, bool desktop,
                            platform::PushReceivedHandler received,
                            platform::PushOpenedHandler opened = {}) {
    platform::PushChannelOptions o;
    o.baseUrl = base;
    o.firstRetry = 20ms;
    o.maxRetry = 200ms;
    o.desktopNotifications = desktop;
    // The backend is set before StartInit so that the initialisation runs against this server.
    platform::Push::SetBackend(platform::MakePushChannel(o));
    platform::Push::StartInit("app-1")
        .HandleNotificationReceived(std::move(received))
        .HandleNotificationOpened(std::move(opened))
        .EndInit();
}

}  // namespace ab::testing
