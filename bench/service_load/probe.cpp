// Load and latency probes for bench/service_load/load.sh, against a service on 127.0.0.1.
//   service_probe login PORT                 sign the demo parent in; print the session key
//   service_probe streams PORT KEY N          open N event streams, print "holding N", keep them
//                                             until stopped (SIGTERM)
//   service_probe flood PORT KEY SECONDS C    C clients send sign-ins (unknown accounts and
//                                             wrong passwords) while heartbeats are timed
//   service_probe slow PORT KEY SECONDS       200 silent and 200 dripping connections held while
//                                             100 heartbeats are timed
// Latencies are printed as "heartbeats N p50 X ms p99 Y ms max Z ms".
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "protocol/params.hpp"
#include "protocol/scrambler.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool SendAll(int fd, const std::string& s) {
    return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
}

// Reads one whole response (headers and Content-Length body) within `timeout`.
bool ReadResponse(int fd, std::string& buf, std::chrono::milliseconds timeout) {
    auto end = Clock::now() + timeout;
    for (;;) {
        size_t head = buf.find("\r\n\r\n");
        if (head != std::string::npos) {
            size_t cl = buf.find("Content-Length: ");
            size_t len = cl != std::string::npos && cl < head ? std::stoul(buf.substr(cl + 16)) : 0;
            if (buf.size() >= head + 4 + len) {
                buf.erase(0, head + 4 + len);
                return true;
            }
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char tmp[8192];
        ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0) return false;
        buf.append(tmp, static_cast<size_t>(n));
    }
}

std::string Heartbeat(const std::string& key) {
    return "GET /api/heartbeat?ed= HTTP/1.1\r\nHost: bench\r\nvelKey: " + key + "\r\n\r\n";
}

// Times heartbeats on one keep-alive connection (reconnecting when it closes).
class Beats {
  public:
    // `wait`: how long one answer may take before the heartbeat counts as failed.
    Beats(int port, std::string key, std::chrono::milliseconds wait = 30s)
        : port_(port), request_(Heartbeat(key)), wait_(wait) {}
    ~Beats() {
        if (fd_ >= 0) ::close(fd_);
    }
    void One() {
        auto t0 = Clock::now();
        bool ok = false;
        for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
            if (fd_ < 0) fd_ = Connect(port_);
            ok = fd_ >= 0 && SendAll(fd_, request_) && ReadResponse(fd_, buf_, wait_);
            if (!ok && fd_ >= 0) {
                ::close(fd_);
                fd_ = -1;
                buf_.clear();
            }
        }
        if (!ok) ++failed_;
        samples_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    void Print() {
        std::sort(samples_.begin(), samples_.end());
        auto at = [&](double q) {
            if (samples_.empty()) return 0.0;
            return samples_[std::min(
                samples_.size() - 1,
                static_cast<size_t>(q * static_cast<double>(samples_.size())))];
        };
        std::printf("heartbeats %zu failed %d p50 %.2f ms p99 %.2f ms max %.2f ms\n",
                    samples_.size(), failed_, at(0.5), at(0.99),
                    samples_.empty() ? 0.0 : samples_.back());
    }

  private:
    int port_;
    std::string request_;
    std::chrono::milliseconds wait_;
    int fd_ = -1;
    std::string buf_;
    std::vector<double> samples_;
    int failed_ = 0;
};

std::string LoginPath(const std::string& who, const std::string& password) {
    return "/api/yrdqr?ed=" + ab::protocol::Encode(ab::protocol::ParamBuilder()
                                                       .Add("a", 6)
                                                       .Add("b", who)
                                                       .Add("c", password)
                                                       .Add("e", "bench")
                                                       .Add("i", "1210")
                                                       .Str());
}

int Login(int port) {
    httplib::Client cli("127.0.0.1", port);
    auto res = cli.Get(LoginPath("demo@annebaba.test", "Demo1234").c_str());
    if (!res) return 1;
    auto text = ab::protocol::Decode(res->body);
    auto j = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!j.is_object() || !j.contains("velKey")) {
        std::cerr << "sign-in failed: " << (text ? *text : res->body) << "\n";
        return 1;
    }
    std::cout << j["velKey"].get<std::string>() << "\n";
    return 0;
}

int Streams(int port, const std::string& key, int n) {
    std::vector<int> fds;
    std::string req = "GET /events HTTP/1.1\r\nHost: bench\r\nvelKey: " + key + "\r\n\r\n";
    for (int i = 0; i < n; ++i) {
        int fd = Connect(port);
        if (fd < 0 || !SendAll(fd, req)) {
            std::cerr << "stream " << i << " could not open\n";
            return 1;
        }
        fds.push_back(fd);
    }
    // Every stream must be really open (its first comment line there).
    for (int fd : fds) {
        std::string got;
        auto end = Clock::now() + 30s;
        while (got.find(": open") == std::string::npos && Clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            char tmp[1024];
            ssize_t r = ::recv(fd, tmp, sizeof tmp, 0);
            if (r <= 0) break;
            got.append(tmp, static_cast<size_t>(r));
        }
        if (got.find(": open") == std::string::npos) {
            std::cerr << "a stream did not open: " << got.substr(0, 200) << "\n";
            return 1;
        }
    }
    std::printf("holding %d\n", n);
    std::fflush(stdout);
    // Read what comes (heartbeats) so the service never sees a slow reader.
    std::vector<pollfd> polls;
    for (int fd : fds) polls.push_back({fd, POLLIN, 0});
    for (;;) {
        if (::poll(polls.data(), polls.size(), 1000) < 0) continue;
        for (auto& p : polls) {
            if (!p.revents) continue;
            char tmp[4096];
            if (::recv(p.fd, tmp, sizeof tmp, 0) <= 0) {
                std::fprintf(stderr, "the service closed a stream\n");
                p.fd = -1;
            }
        }
    }
}

int Flood(int port, const std::string& key, int seconds, int clients) {
    std::atomic<bool> done{false};
    std::atomic<long> busy{0}, refused{0}, failed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client cli("127.0.0.1", port);
            cli.set_keep_alive(true);
            cli.set_read_timeout(30, 0);
            for (long i = 0; !done; ++i) {
                // Unknown accounts cost a full hash like known ones; every fourth goes to the
                // demo account with a wrong password.
                std::string who =
                    i % 4 == 0 ? "demo@annebaba.test"
                               : "x" + std::to_string(c) + "-" + std::to_string(i) + "@example.com";
                auto res = cli.Get(LoginPath(who, "guess-" + std::to_string(i)).c_str());
                if (!res) {
                    ++failed;
                } else if (res->get_header_value("STATUS") == "420") {
                    ++busy;
                } else {
                    ++refused;
                }
            }
        });
    }
    Beats beats(port, key);
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        beats.One();
        std::this_thread::sleep_for(10ms);
    }
    done = true;
    for (auto& t : threads) t.join();
    beats.Print();
    std::printf("sign-ins checked %ld busy %ld failed %ld\n", refused.load(), busy.load(),
                failed.load());
    return 0;
}

int Slow(int port, const std::string& key, int seconds) {
    std::vector<int> silent, drip;
    for (int i = 0; i < 200; ++i) silent.push_back(Connect(port));
    for (int i = 0; i < 200; ++i) {
        drip.push_back(Connect(port));
        SendAll(drip.back(), "GET /api/heartbeat HTTP/1.1\r\n");
    }
    std::atomic<bool> done{false};
    std::thread dripper([&] {
        for (int round = 0; !done; ++round) {
            for (int fd : drip) SendAll(fd, "X-Drip: " + std::to_string(round) + "\r\n");
            for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(10ms);
        }
    });
    // A server that the slow clients starve answers nothing: each heartbeat gives up after a
    // second (twenty times the goal) so that the run ends and says how many failed.
    Beats beats(port, key, 1s);
    auto interval = std::chrono::milliseconds(seconds * 1000 / 100);
    for (int i = 0; i < 100; ++i) {
        auto t0 = Clock::now();
        beats.One();
        std::this_thread::sleep_until(t0 + interval);
    }
    done = true;
    dripper.join();
    beats.Print();
    for (int fd : silent) ::close(fd);
    for (int fd : drip) ::close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    try {
        if (a.size() == 2 && a[0] == "login") return Login(std::stoi(a[1]));
        if (a.size() == 4 && a[0] == "streams")
            return Streams(std::stoi(a[1]), a[2], std::stoi(a[3]));
        if (a.size() == 5 && a[0] == "flood") {
            return Flood(std::stoi(a[1]), a[2], std::stoi(a[3]), std::stoi(a[4]));
        }
        if (a.size() == 4 && a[0] == "slow") return Slow(std::stoi(a[1]), a[2], std::stoi(a[3]));
    } catch (const std::exception& e) {
        std::cerr << "service_probe: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: see the top of bench/service_load/probe.cpp\n";
    return 2;
}
