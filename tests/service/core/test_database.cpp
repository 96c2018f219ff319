#include "tests/service/core/test_database.hpp"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>

namespace ab::service::testing {

bool TestsUsePostgres() {
    const char* info = std::getenv("ANNEBABA_TEST_PG_INFO");
    return info && *info;
}

std::string PostgresAdminUri() {
    const char* info = std::getenv("ANNEBABA_TEST_PG_INFO");
    if (!info || !*info) throw std::runtime_error("ANNEBABA_TEST_PG_INFO is not set");
    std::ifstream in(std::filesystem::path(info) / "uri");
    std::string uri;
    std::getline(in, uri);
    if (uri.empty()) {
        throw std::runtime_error(std::string("no PostgreSQL test cluster: ") + info +
                                 "/uri is missing (the fixture PostgresCluster.Start failed?)");
    }
    return uri;
}

TestDatabase::TestDatabase(const std::filesystem::path& dir, bool postgres) {
    if (!postgres) {
        target_ = (dir / "service.db").string();
        return;
    }
    static std::atomic<int> serial{0};
    std::random_device rd;
    pgName_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + "_" +
              std::to_string(rd() % 1000000);
    std::string admin = PostgresAdminUri();
    Db::Open(admin)->ExecScript("CREATE DATABASE " + pgName_);
    target_ = admin.substr(0, admin.rfind('/') + 1) + pgName_;
}

TestDatabase::~TestDatabase() {
    if (pgName_.empty()) return;
    try {
        // FORCE: connections a stopped server's threads still hold go with it.
        Db::Open(PostgresAdminUri())
            ->ExecScript("DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The cluster goes at the end of the run anyway.
    }
}

}  // namespace ab::service::testing
