#pragma once
// Plays the browser's last step of a sign-in for tests: reads the redirect address and the
// state from an authorization address the app opened, sends the redirect to the app's loopback
// listener and reads the page it answers with. The app answers from its own frame loop, so the
// test runs frames between Send() and ReadPage().
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/uri.hpp"

namespace ab::testing {

class LoopbackBrowser {
  public:
    // The query values of the authorization address (redirect_uri, state, code_challenge ...).
    explicit LoopbackBrowser(const std::string& authorizationRequest) {
        auto q = authorizationRequest.find('?');
        if (q != std::string::npos) params = platform::ParseQuery(authorizationRequest.substr(q));
    }
    ~LoopbackBrowser() {
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackBrowser(const LoopbackBrowser&) = delete;
    LoopbackBrowser& operator=(const LoopbackBrowser&) = delete;

    std::string Param(const std::string& name) const {
        auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    }
    std::string state() const { return Param("state"); }

    // The port of "http://127.0.0.1:PORT/", or 0.
    int Port() const {
        std::string uri = Param("redirect_uri");
        const std::string prefix = "http://127.0.0.1:";
        if (uri.rfind(prefix, 0) != 0) return 0;
        return std::atoi(uri.c_str() + prefix.size());
    }

    // Sends "GET /?<query>" to the listener; false when nothing listens there.
    bool Send(const std::string& query) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(Port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
        timeval tv{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string req = "GET /?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        return ::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(req.size());
    }

    // The whole answer (status line, headers, page); call once the app has answered.
    std::string ReadPage() {
        std::string out;
        char buf[2048];
        ssize_t n;
        while (fd_ >= 0 && (n = ::recv(fd_, buf, sizeof buf, 0)) > 0) {
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

    std::map<std::string, std::string> params;

  private:
    int fd_ = -1;
};

}  // namespace ab::testing
