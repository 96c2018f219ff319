#pragma once
// The reference service: HTTP(S) server, protocol framing, sessions, rate limit, fault switches
// and static media, on one SQLite database.
#include <memory>
#include <string>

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

    // Opens the database, applies migrations, seeds when asked, binds (port 0: a free one) and
    // serves on background threads. Returns once connections are accepted. Throws
    // std::runtime_error (with a message fit for the operator) when any step fails.
    void Start();
    // Stops accepting, finishes the requests in flight and joins the threads. Idempotent.
    void Stop();

    int Port() const;
    // The login base URL, "<public url>/api/".
    std::string ApiUrl() const;
    const ServiceConfig& Config() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ab::service
