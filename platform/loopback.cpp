#include "platform/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "common/log.hpp"
#include "platform/uri.hpp"

namespace ab::platform {
namespace {

constexpr size_t kMaxRequestBytes = 16 * 1024;
constexpr size_t kMaxConnections = 8;  // browsers open speculative connections

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Asks the system which port the socket got, which is how a request for port 0 learns its real
// number.
int BoundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

// Writes what fits now; false when the connection is gone.
bool WriteSome(int fd, std::string& out) {
    while (!out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // could end the process.
        ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            out.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket buffer is full: the connection is still good, and the unsent rest stays
            // in out for the next call.
            return true;
        } else {
            return false;
        }
    }
    return true;
}

std::string Reply(int status, std::string_view reason, std::string_view html) {
    std::string r = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    r += "Content-Type: text/html; charset=utf-8\r\n";
    r += "Content-Length: " + std::to_string(html.size()) + "\r\n";
    r += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    r += html;
    return r;
}

std::optional<LoopbackRequest> ParseHead(std::string_view head) {
    auto lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    auto sp1 = line.find(' ');
    if (sp1 == std::string_view::npos) return std::nullopt;
    auto sp2 = line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos) return std::nullopt;
    LoopbackRequest r;
    r.method = std::string(line.substr(0, sp1));
    // For "GET /?code=a HTTP/1.1" the spaces are at 3 and 12, so this takes 8 characters from 4:
    // "/?code=a". The path is then "/" and the query "code=a".
    r.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    if (!line.substr(sp2 + 1).starts_with("HTTP/") || r.target.empty() || r.target.front() != '/') {
        return std::nullopt;
    }
    auto q = r.target.find('?');
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) r.query = r.target.substr(q + 1);
    r.params = ParseQuery(r.query);
    return r;
}

}  // namespace

int FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a = Loopback(0);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) port = BoundPort(fd);
    ::close(fd);
    return port;
}

LoopbackListener::~LoopbackListener() {
    Stop();
}

bool LoopbackListener::Start(int port) {
    // A restart drops whatever an earlier run left behind, including an unanswered request.
    Stop();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        log::Line(std::string("Loopback listener: socket failed: ") + std::strerror(errno));
        return false;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Loopback(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
        log::Line("Loopback listener: cannot listen on port " + std::to_string(port) + ": " +
                  std::strerror(errno));
        ::close(fd);
        return false;
    }
    listenFd_ = fd;
    port_ = BoundPort(fd);
    gotRequest_ = false;
    return true;
}

std::optional<LoopbackRequest> LoopbackListener::Poll() {
    // Runs before the early return below, since answers may still need sending after the listener
    // has closed.
    FlushPending();
    if (listenFd_ < 0 || gotRequest_) return std::nullopt;
    for (;;) {
        int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0) break;
        // Accepted and closed at once, so that surplus connections do not sit in the listen queue.
        if (conns_.size() >= kMaxConnections) {
            ::close(c);
            continue;
        }
        conns_.push_back({c, {}, {}});
    }
    for (size_t i = 0; i < conns_.size();) {
        Conn& conn = conns_[i];
        bool closed = false;
        char buf[4096];
        for (;;) {
            ssize_t n = ::recv(conn.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                conn.in.append(buf, static_cast<size_t>(n));
                // Checked after each chunk, so the buffer can pass the limit by at most one
                // 4096-byte read.
                if (conn.in.size() > kMaxRequestBytes) break;
            } else if (n == 0) {
                closed = true;
                break;
            } else if (errno == EINTR) {
                continue;
            } else {
                // EAGAIN just means that nothing more has arrived yet; other errors count as a
                // lost connection.
                closed = errno != EAGAIN && errno != EWOULDBLOCK;
                break;
            }
        }
        auto headEnd = conn.in.find("\r\n\r\n");
        // Head incomplete, within the limit and still open: keep the connection for the next Poll.
        if (headEnd == std::string::npos && conn.in.size() <= kMaxRequestBytes && !closed) {
            ++i;
            continue;
        }
        std::optional<LoopbackRequest> req;
        if (headEnd != std::string::npos && headEnd <= kMaxRequestBytes) {
            req = ParseHead(std::string_view(conn.in).substr(0, headEnd));
        }
        if (req) {
            // Moved out before the loop below closes the remaining connections, so the one to be
            // answered stays open.
            answering_ = std::move(conn);
            conns_.erase(conns_.begin() + static_cast<long>(i));
            gotRequest_ = true;
            // One-shot: no further connections are taken.
            for (auto& other : conns_) ::close(other.fd);
            conns_.clear();
            ::close(listenFd_);
            listenFd_ = -1;
            return req;
        }
        // Oversized, malformed or closed early: answer what we can and keep listening.
        if (!closed) {
            Conn bad{
                conn.fd, {}, Reply(400, "Bad Request", "<html><body>Bad request</body></html>")};
            flushing_.push_back(std::move(bad));
        } else {
            ::close(conn.fd);
        }
        // The next connection slides into slot i, so i is not advanced.
        conns_.erase(conns_.begin() + static_cast<long>(i));
    }
    return std::nullopt;
}

void LoopbackListener::Respond(std::string_view html, int status) {
    // Does nothing before a request has arrived or after it has been answered.
    if (answering_.fd < 0) return;
    answering_.out = Reply(status, status == 200 ? "OK" : "Error", html);
    flushing_.push_back(std::move(answering_));
    // Moving a Conn leaves the old descriptor number in place; without this reset Stop would close
    // it a second time.
    answering_ = Conn{};
    FlushPending();
}

void LoopbackListener::FlushPending() {
    for (size_t i = 0; i < flushing_.size();) {
        Conn& c = flushing_[i];
        bool alive = WriteSome(c.fd, c.out);
        // Done when everything is sent or the peer is gone. Otherwise the entry stays for the next
        // call.
        if (!alive || c.out.empty()) {
            ::shutdown(c.fd, SHUT_WR);
            ::close(c.fd);
            flushing_.erase(flushing_.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

void LoopbackListener::Stop() {
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    for (auto& c : conns_) ::close(c.fd);
    conns_.clear();
    if (answering_.fd >= 0) ::close(answering_.fd);
    answering_ = Conn{};
    // Finish pending answers best-effort before closing.
    for (auto& c : flushing_) {
        // One attempt without waiting; bytes that do not fit now are lost.
        WriteSome(c.fd, c.out);
        ::close(c.fd);
    }
    flushing_.clear();
    // Lets Start use the same object again. port_ keeps its last value.
    gotRequest_ = false;
}

}  // namespace ab::platform
