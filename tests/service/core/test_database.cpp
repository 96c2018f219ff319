#include "tests/service/core/test_database.hpp"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>

#include "service/migrations.hpp"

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

namespace {

const char* const kTemplate = "annebaba_migrated";

std::string DatabaseUri(const std::string& admin, const std::string& name) {
    return admin.substr(0, admin.rfind('/') + 1) + name;
}

// The template every test database of the run is copied from: made by the first test that
// needs it (the others wait on the lock), with every migration applied.
void EnsureTemplate(Db& admin, const std::string& adminUri) {
    const char* exists = "SELECT 1 FROM pg_database WHERE datname = ?";
    if (admin.QueryInt(exists, kTemplate)) return;
    admin.QueryInt("SELECT pg_advisory_lock(4242)");
    try {
        if (!admin.QueryInt(exists, kTemplate)) {
            std::string building = std::string(kTemplate) + "_" + std::to_string(::getpid());
            admin.ExecScript("DROP DATABASE IF EXISTS " + building);
            admin.ExecScript("CREATE DATABASE " + building);
            {
                auto db = Db::Open(DatabaseUri(adminUri, building));
                ApplyMigrations(*db, AllMigrations());
            }
            // Renamed only when complete, and with nobody connected, so it can be copied.
            admin.ExecScript("ALTER DATABASE " + building + " RENAME TO " + kTemplate);
        }
    } catch (...) {
        admin.QueryInt("SELECT pg_advisory_unlock(4242)");
        throw;
    }
    admin.QueryInt("SELECT pg_advisory_unlock(4242)");
}

}  // namespace

TestDatabase::TestDatabase(const std::filesystem::path& dir, bool postgres, bool empty) {
    if (!postgres) {
        target_ = (dir / "service.db").string();
        return;
    }
    static std::atomic<int> serial{0};
    std::random_device rd;
    pgName_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + "_" +
              std::to_string(rd() % 1000000);
    std::string adminUri = PostgresAdminUri();
    auto admin = Db::Open(adminUri);
    if (empty) {
        admin->ExecScript("CREATE DATABASE " + pgName_);
    } else {
        EnsureTemplate(*admin, adminUri);
        admin->ExecScript("CREATE DATABASE " + pgName_ + " TEMPLATE " + kTemplate);
    }
    target_ = DatabaseUri(adminUri, pgName_);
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
