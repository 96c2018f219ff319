#pragma once
// A second reference service on a free loopback port, for the provider stand-ins it serves: a
// provider outside the service under test, or the browser's side of a sign-in.
#include <filesystem>
#include <memory>
#include <string>

#include "service/server.hpp"

namespace ab::service::testing {

class StandInServer {
  public:
    explicit StandInServer(const std::filesystem::path& dir) {
        ServiceConfig cfg;
        cfg.dbPath = (dir / "provider.db").string();
        cfg.fastHash = true;
        server_ = std::make_unique<Server>(cfg);
        server_->Start();
    }
    void Stop() { server_->Stop(); }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(server_->Port()); }

  private:
    std::unique_ptr<Server> server_;
};

}  // namespace ab::service::testing
