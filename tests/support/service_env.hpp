#pragma once
// What an end-to-end test runs against: a temporary folder of its own, the reference service
// with demo data in it, and the app's settings pointed at that service (host, a data folder
// inside the folder, a pinned device id). The service stops and the folder goes with this
// object, so declare it before anything that uses the service (an E2eApp goes first).
//
// Two steps, so that a test can put things into the folder before the service reads it (rows
// in its database, a file in media/, certificates whose paths go on its command line):
//   ServiceEnv env{"kids-e2e", "kids-e2e-device"};
//   env.Start();
//   E2eApp app(env.settings(), &scene);
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/settings.hpp"
#include "tests/support/reference_service.hpp"

namespace ab::e2e {

class ServiceEnv {
  public:
    // `name` starts the folder's name; `deviceId` is the device the app reports.
    ServiceEnv(const std::string& name, std::string deviceId) : deviceId_(std::move(deviceId)) {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               (name + "-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    ~ServiceEnv() {
        service_.reset();  // before the folder it writes into
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ServiceEnv(const ServiceEnv&) = delete;
    ServiceEnv& operator=(const ServiceEnv&) = delete;

    // Starts the service on the folder (database and media/ in it); `extraArgs` go on its
    // command line. An empty url() afterwards: it did not start.
    void Start(std::vector<std::string> extraArgs = {}) {
        service_ = std::make_unique<ReferenceService>(dir_, std::move(extraArgs));
        settings_.hostUrl = service_->url();
        settings_.dataDir = (dir_ / "data").string();
        settings_.deviceId = deviceId_;
    }

    const std::filesystem::path& dir() const { return dir_; }
    // The service's login base URL (after Start()); empty when it did not start.
    const std::string& url() const { return service_->url(); }
    // The app's settings for this service (after Start()); a test adds its own to a copy.
    const platform::Settings& settings() const { return settings_; }

  private:
    std::filesystem::path dir_;
    std::string deviceId_;
    std::unique_ptr<ReferenceService> service_;
    platform::Settings settings_;
};

}  // namespace ab::e2e
