// Liveness under attack: heartbeats stay answered while thousands of idle, dripping and
// streaming connections are held, or while clients flood the sign-in route. These tests load
// the machine themselves, so CTest runs them with two processors to themselves.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "protocol/params.hpp"
#include "tests/service/core/raw_client.hpp"
#include "tests/service/core/service_client.hpp"

namespace ab::service::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sends `count` heartbeats one after another on one keep-alive connection, `pause` apart.
struct BeatTimes {
    int answered = 0;
    Clock::duration slowest{};
    long SlowestMs() const {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count());
    }
};
BeatTimes TimeHeartbeats(int port, const std::string& request, int count,
                         std::chrono::milliseconds pause) {
    Raw beat(port);
    BeatTimes t;
    for (int i = 0; i < count; ++i) {
        size_t from = beat.got.size();
        auto t0 = Clock::now();
        beat.Send(request);
        if (beat.ReadUntil("STATUS: 200", 10s, from)) ++t.answered;
        t.slowest = std::max(t.slowest, Clock::now() - t0);
        std::this_thread::sleep_for(pause);
    }
    return t;
}

TEST_F(ServiceTest, ThousandsOfIdleAndStreamingConnectionsLeaveHeartbeatsAnswered) {
    // 200 clients that never send a byte, 200 that drip one header line every 2 seconds and
    // 300 open event streams, against 4 worker threads. A server with a thread per connection
    // answers nothing for as long as they stay.
    cfg_.threads = 4;
    cfg_.maxConnectionsPerAddress = 0;
    server_ = std::make_unique<Server>(cfg_);
    server_->Registry().AddHttpRoute("GET", "/events", [](HttpContext& c) {
        c.OpenEventStream("all");
        return HttpResponse{};
    });
    server_->Start();
    std::string key = SignUp("yavas@example.com", "parola-123");
    ASSERT_FALSE(key.empty());

    // The streams first, and the timing only once every one is open: on a loaded machine the
    // 300 stream requests queued ahead of the first heartbeat would otherwise be what is
    // measured, and the silent and dripping clients could reach their time-out before it.
    std::vector<std::unique_ptr<Raw>> silent, drip, streams;
    for (int i = 0; i < 300; ++i) {
        streams.push_back(std::make_unique<Raw>(server_->Port()));
        streams.back()->Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    int open = 0;
    for (auto& s : streams) open += s->ReadUntil("text/event-stream", 30s);
    ASSERT_EQ(open, 300);
    ASSERT_EQ(server_->Events().StreamCount(), 300u);
    for (int i = 0; i < 200; ++i) {
        silent.push_back(std::make_unique<Raw>(server_->Port()));
        ASSERT_TRUE(silent.back()->Ok());
    }
    for (int i = 0; i < 200; ++i) {
        drip.push_back(std::make_unique<Raw>(server_->Port()));
        ASSERT_TRUE(drip.back()->Ok());
        drip.back()->Send("GET /api/heartbeat HTTP/1.1\r\n");
    }
    std::atomic<bool> done{false};
    std::thread dripper([&] {
        for (int round = 0; !done; ++round) {
            for (auto& d : drip) d->Send("X-Drip: " + std::to_string(round) + "\r\n");
            for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(10ms);
        }
    });

    BeatTimes beats =
        TimeHeartbeats(server_->Port(), HeartbeatRequest(key, cfg_.codecKey), 100, 20ms);
    done = true;
    dripper.join();
    EXPECT_EQ(beats.answered, 100);
    // Generous for a loaded test machine; the starved server takes seconds.
    EXPECT_LT(beats.slowest, 2000ms) << beats.SlowestMs() << " ms";

    // The streams are still there and still get what is published.
    EXPECT_EQ(server_->Events().StreamCount(), 300u);
    server_->Publish("all", {"", "to everyone", ""});
    int reached = 0;
    for (auto& s : streams) reached += s->ReadUntil("data: to everyone\n\n", 5s);
    EXPECT_EQ(reached, 300);
}

TEST_F(ServiceTest, SignInFloodLeavesHeartbeatsAnswered) {
    // Real password hashing (64 MiB and tens of milliseconds each): 16 clients send sign-ins,
    // wrong passwords for a known account and unknown accounts, as fast as they are answered.
    cfg_.fastHash = false;
    cfg_.signInThreads = 2;
    cfg_.threads = 4;
    // A sign-in may wait its turn behind the queued hashes for seconds on a loaded machine;
    // what counts is that each one gets an answer.
    readTimeoutSeconds_ = 60;
    StartServer();
    std::string key = SignUp("nabiz@example.com", "parola-123");
    ASSERT_FALSE(key.empty());
    std::atomic<bool> done{false};
    std::atomic<int> refused{0}, busy{0}, other{0};
    std::mutex firstOtherMutex;
    std::string firstOther;
    std::vector<std::thread> flood;
    for (int t = 0; t < 16; ++t) {
        flood.emplace_back([&, t] {
            for (int i = 0; !done; ++i) {
                std::string who = t % 2 ? "nabiz@example.com"
                                        : "kimse" + std::to_string(t * 1000 + i) + "@example.com";
                Reply r = Get("yrdqr", protocol::ParamBuilder()
                                           .Add("a", 6)
                                           .Add("b", who)
                                           .Add("c", "tahmin-" + std::to_string(i))
                                           .Str());
                if (r.status == "420") {
                    ++busy;
                } else if (r.status == "200" && r.HasErr()) {
                    ++refused;
                } else if (++other == 1) {
                    std::lock_guard lock(firstOtherMutex);
                    firstOther = (r.transportOk ? "status " + r.status.value_or("none") + " " +
                                                      r.body.substr(0, 80)
                                                : std::string("no answer"));
                }
            }
        });
    }
    BeatTimes beats =
        TimeHeartbeats(server_->Port(), HeartbeatRequest(key, cfg_.codecKey), 60, 30ms);
    done = true;
    for (auto& t : flood) t.join();
    EXPECT_EQ(beats.answered, 60);
    EXPECT_LT(beats.slowest, 2000ms) << beats.SlowestMs() << " ms";
    EXPECT_EQ(other, 0) << firstOther;
    EXPECT_GT(refused, 0);  // some were really checked ...
    EXPECT_GT(busy, 0);     // ... and the rest waited: hashing capacity, budget, account limit
    // Another parent signs up as usual, retrying while busy as the app does: the flood may
    // have spent this second's budget.
    Reply up;
    for (int i = 0; i < 50; ++i) {
        up = Get("yrdqr", protocol::ParamBuilder()
                              .Add("a", 6)
                              .Add("b", "baska-veli@example.com")
                              .Add("c", "parola-456")
                              .Add("j", "baska-veli@example.com")
                              .Add("k", "Veli")
                              .Str());
        if (up.status != "420") break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(up.status, "200");
    EXPECT_TRUE(up.json && up.json->contains("velKey")) << up.Err();
}

}  // namespace
}  // namespace ab::service::testing
