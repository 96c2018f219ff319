#pragma once
// The reference service with demo data and a fresh database on a free loopback port, started as
// a child process for end-to-end tests and stopped (SIGTERM) when the object goes.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ab::e2e {

class ReferenceService {
  public:
    // Database and media go into `dir`, or into a temporary folder of its own (removed at the
    // end) when `dir` is empty. `extraArgs` are added to the command line.
    explicit ReferenceService(std::filesystem::path dir = {},
                              std::vector<std::string> extraArgs = {});
    ~ReferenceService();
    ReferenceService(const ReferenceService&) = delete;
    ReferenceService& operator=(const ReferenceService&) = delete;

    // The login base URL ("http://127.0.0.1:PORT/api/"); empty when the start failed.
    const std::string& url() const { return url_; }
    const std::filesystem::path& dir() const { return dir_; }

  private:
    pid_t pid_ = -1;
    bool ownDir_ = false;
    std::filesystem::path dir_;
    std::string url_;
};

}  // namespace ab::e2e
