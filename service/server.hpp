#pragma once
// The reference service: the protocol (scrambled GET routes with the STATUS header), sessions,
// rate limits, fault switches, static media, plain HTTP routes and server-sent event streams,
// on an event-driven HTTP(S) layer (service/http_server.hpp) and one database.
//
// Threads: a few I/O threads move the bytes of every connection and never wait on a client or
// the database; route handlers and database work run on a bounded pool of worker threads, and
// sign-ins (password hashing) on a smaller pool of their own. A full pool answers busy.
//
// Two extension points for code beside the protocol routes (register them on Registry(), or in
// RegisterDomainRoutes, before Start):
//
// 1. Plain HTTP routes: RouteRegistry::AddHttpRoute(method, path, handler). `path` is exact, or
//    a prefix when it ends in "/". The handler runs on a worker thread with an HttpContext: the
//    request (method, decoded path, raw query with QueryParams(), headers, body with
//    FormParams(), remote address), this thread's database connection and the settings; it
//    returns an HttpResponse (status, content type, headers, body; HttpResponse::Text, Json,
//    Html and Redirect build the usual ones). Throwing ServiceBusy answers 503, anything else
//    500 (logged). Example, a provider's token endpoint stand-in:
//        registry.AddHttpRoute("POST", "/oauth/token", [](HttpContext& c) {
//            auto form = c.request.FormParams();
//            ...
//            return HttpResponse::Json(200, {{"access_token", token}});
//        });
//
// 2. Server-sent event streams: a plain route handler calls ctx.OpenEventStream(key, endKey)
//    (for instance ParentEventKey(42) after checking the request's credentials, with
//    SessionEventKey(session) as end key, so EventHub::End on it closes the stream; the
//    built-in GET /events does exactly this, and logout ends it) and returns; the
//    client then receives "text/event-stream": the handler's body first, then each event
//    published to that key, and a ": keep-alive" comment line every eventHeartbeatMs. Any code
//    publishes with EventHub::Publish(db, key, ServerEvent{event, data, id}): route handlers
//    reach the hub as RouteContext::events (or HttpContext::events), other code through
//    Server::Events() or Server::Publish. An event goes out once the publishing transaction
//    commits; with a PostgreSQL database it reaches the streams of every service process on
//    that database (LISTEN/NOTIFY). A stream costs memory, not a thread; a client that stops
//    reading is dropped once its backlog passes 256 KiB.
#include <memory>
#include <string>

#include "service/events.hpp"
#include "service/route_registry.hpp"

namespace ab::service {

class Server {
  public:
    // Registers the core routes and, when built in, the domain routes.
    explicit Server(ServiceConfig cfg);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Routes may be added or replaced until Start.
    RouteRegistry& Registry();
    EventHub& Events();
    // Publishes from outside a route handler (on the calling thread's database connection).
    void Publish(const std::string& key, const ServerEvent& ev);

    // Opens the database, applies migrations, seeds when asked, binds (port 0: a free one) and
    // serves on background threads. Returns once connections are accepted. Throws
    // std::runtime_error (with a message fit for the operator) when any step fails.
    void Start();
    // Stops accepting, closes idle connections and event streams, finishes the requests in
    // flight (waiting up to 10 seconds) and joins the threads. Idempotent.
    void Stop();

    int Port() const;
    // The login base URL, "<public url>/api/".
    std::string ApiUrl() const;
    const ServiceConfig& Config() const;
    size_t OpenConnections() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ab::service
