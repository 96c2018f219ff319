#pragma once
// A layer-4 round-robin forwarder, so that several service processes can run behind one address
// on a developer's machine (scripts/run-cluster.sh) without a system proxy: each connection goes
// to the next backend that accepts it and its bytes pass through unchanged (TLS too). A real
// deployment puts a reverse proxy in front instead (docs/deploy.md).
#include <string>
#include <vector>

namespace ab::service {

// Listens on `listen` ("HOST:PORT"; port 0 picks one), prints "balancing on HOST:PORT" and
// forwards until SIGINT or SIGTERM. Returns the process exit code.
int RunBalancer(const std::string& listen, const std::vector<std::string>& backends);

}  // namespace ab::service
