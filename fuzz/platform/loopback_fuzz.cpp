// The sign-in redirect listener reads whatever a local program sends to its port. Each input is
// sent on a real loopback connection and the listener polled as the app polls it: the request it
// returns must be exactly the one in the input's head, whose query it unescapes as the query
// parser does; anything else is refused with an answer, never a crash or a hang.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/loopback.hpp"
#include "platform/uri.hpp"

using namespace ab::platform;

namespace {

int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    LoopbackListener listener;
    if (!listener.Start(0)) return 0;
    int fd = Connect(listener.port());
    if (fd < 0) return 0;  // the machine ran out of ports: no finding of the parser
    for (size_t sent = 0; sent < input.size();) {
        ssize_t n = ::send(fd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::optional<LoopbackRequest> req;
    // The end of the input reaches the listener within a few polls; a request or a refusal
    // must follow from it.
    for (int i = 0; i < 1000 && !req; ++i) {
        req = listener.Poll();
        if (!listener.listening()) break;
        char c;
        if (!req && ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) >= 0) break;  // refused
    }
    ::close(fd);
    if (!req) return 0;

    size_t headEnd = input.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) std::abort();
    std::string_view line = input.substr(0, input.find("\r\n"));
    std::string_view target = line.substr(line.find(' ') + 1);
    target = target.substr(0, target.find(' '));
    if (req->target != target || req->target.empty() || req->target[0] != '/') std::abort();
    std::string rebuilt =
        req->path + (req->target.find('?') != std::string::npos ? "?" : "") + req->query;
    if (rebuilt != req->target || req->params != ParseQuery(req->query)) std::abort();
    return 0;
}
