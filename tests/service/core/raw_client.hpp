#pragma once
// A bare TCP client for service tests: what a slow client, an attacker or an event stream reader
// does with a connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "protocol/scrambler.hpp"

namespace ab::service::testing {

class Raw {
  public:
    explicit Raw(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Raw() { Close(); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool Ok() const { return ok_; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool Send(std::string_view s) {
        return fd_ >= 0 &&
               ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }
    // Reads until `until` has arrived (counting from `from` in everything read so far), the
    // peer closes, or `timeout` passes. True when `until` came.
    bool ReadUntil(std::string_view until, std::chrono::milliseconds timeout, size_t from = 0) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (got.find(until, from) == std::string::npos) {
            if (!ReadSome(end)) return false;
        }
        return true;
    }
    // True when the server closes the connection within `timeout`.
    bool ClosedWithin(std::chrono::milliseconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (ReadSome(end)) {
        }
        return closed_;
    }

    std::string got;

  private:
    bool ReadSome(std::chrono::steady_clock::time_point end) {
        if (fd_ < 0 || closed_) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        left = std::max(left, std::chrono::milliseconds(0));  // 0: only what has already arrived
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        got.append(buf, static_cast<size_t>(n));
        return true;
    }
    int fd_ = -1;
    bool ok_ = false;
    bool closed_ = false;
};

// A heartbeat of the protocol with the session key, as raw request text.
std::string HeartbeatRequest(const std::string& key, const protocol::CodecKey& codec) {
    return "GET /api/heartbeat?ed=" + protocol::Encode("", codec) +
           " HTTP/1.1\r\nHost: x\r\nvelKey: " + key + "\r\n\r\n";
}

}  // namespace ab::service::testing
