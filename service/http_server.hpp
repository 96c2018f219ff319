#pragma once
// The event-driven HTTP/1.1 layer (plain or TLS) on Boost.Beast: a few I/O threads move the
// bytes of every connection, and no thread ever waits for a client. A request, once complete,
// goes to the handler as an Exchange; whoever answers it (typically a worker thread) calls one
// of its Respond... functions. Slow clients meet deadlines: a connection without a complete
// request within the request time-out is closed, one that does not read its answer within the
// write time-out too.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/events.hpp"
#include "service/route_registry.hpp"

namespace ab::service {

struct HttpServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;                 // 0: a free one
    std::string tlsCert, tlsKey;  // both set: HTTPS
    int ioThreads = 1;
    std::chrono::milliseconds requestTimeout{5000};
    std::chrono::milliseconds writeTimeout{10000};
    size_t maxHeaderBytes = 8 * 1024;  // request line and header fields
    size_t maxBodyBytes = 64 * 1024;
    int maxConnections = 10000;        // in total
    int maxConnectionsPerAddress = 0;  // 0: no limit
    std::chrono::milliseconds eventHeartbeat{15000};
    size_t maxStreamBacklog = 256 * 1024;  // unsent event bytes before a stream is dropped
    // Peers (reverse proxies) whose X-Forwarded-For is believed: for their requests the remote
    // address is the last address in that header, the client as the proxy saw it.
    std::vector<std::string> trustedProxies;
};

// A piece of an open file to send as the body; the descriptor belongs to the server from then.
struct FileSlice {
    int fd = -1;
    uint64_t offset = 0;
    uint64_t length = 0;
};

// One received request and the way to answer it. Exactly one Respond... call counts (later ones
// are ignored); each may come from any thread. An exchange dropped without an answer sends 500.
class Exchange {
  public:
    virtual ~Exchange() = default;
    virtual const HttpRequest& Request() const = 0;
    virtual bool IsHead() const = 0;

    virtual void Respond(HttpResponse res) = 0;
    // `head` gives status and headers; the body is the file slice.
    virtual void RespondFile(HttpResponse head, FileSlice file) = 0;
    // `head` gives extra headers and the initial text; events of `stream` follow.
    virtual void RespondStream(HttpResponse head, std::shared_ptr<EventStream> stream) = 0;
    // Headers that announce a body which never comes, then the connection closes.
    virtual void RespondBroken() = 0;
    // Runs `fn` on the I/O threads after `delay`, holding no thread meanwhile.
    virtual void After(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
};

using ExchangeHandler = std::function<void(std::shared_ptr<Exchange>)>;

class HttpServer {
  public:
    // `handler` runs on an I/O thread and must not block: it hands the exchange on.
    HttpServer(HttpServerOptions options, ExchangeHandler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds, listens and starts the I/O threads; throws std::runtime_error with a message fit
    // for the operator.
    void Start();
    int Port() const;

    // Stops accepting, closes idle connections and event streams at once and lets requests in
    // flight finish, waiting at most `grace` for them.
    void Drain(std::chrono::milliseconds grace);
    // Stops the I/O threads (after Drain). Idempotent.
    void Stop();

    size_t OpenConnections() const;

    struct Shared;
    struct Io;

  private:
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Io> io_;
};

}  // namespace ab::service
