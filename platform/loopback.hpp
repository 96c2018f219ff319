#pragma once
// Loopback helpers for the browser sign-in redirect: a free-port probe and a one-shot HTTP
// listener on 127.0.0.1 that is polled once per frame and never blocks.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ab::platform {

// A TCP port that is free on 127.0.0.1 right now (bind to port 0, read it, close); 0 on failure.
int FreeLoopbackPort();

struct LoopbackRequest {
    std::string method;
    std::string target;                         // as sent: "/?code=...&state=..."
    std::string path;                           // "/"
    std::string query;                          // "code=...&state=..." (without '?'), still escaped
    std::map<std::string, std::string> params;  // the query, unescaped
};

class LoopbackListener {
  public:
    LoopbackListener() = default;
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Listens on 127.0.0.1:port (0 = any free port). False (logged) on failure.
    bool Start(int port);
    int port() const { return port_; }
    bool listening() const { return listenFd_ >= 0; }

    // Call once per frame. Accepts connections and reads without blocking; returns the first
    // complete request (request line and headers, at most 16 KiB). After that the listener
    // stops accepting; answer with Respond().
    std::optional<LoopbackRequest> Poll();

    // Answers the request that Poll returned with a UTF-8 HTML page (its byte count as the
    // content length) and closes the connection. Writes that do not fit at once continue in
    // later Poll() calls.
    void Respond(std::string_view html, int status = 200);

    // Closes everything.
    void Stop();

  private:
    struct Conn {
        int fd = -1;
        std::string in;
        std::string out;
    };
    void FlushPending();

    int listenFd_ = -1;
    int port_ = 0;
    std::vector<Conn> conns_;
    Conn answering_;  // the connection that brought the request
    bool gotRequest_ = false;
    std::vector<Conn> flushing_;  // answered, bytes still to write
};

}  // namespace ab::platform
