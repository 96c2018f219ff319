#pragma once
// The database a service test runs on. Each test program runs twice in the suite: on SQLite,
// and (tests named "pg.*") against the run's private PostgreSQL cluster, which CTest starts once
// per run (scripts/pg-cluster.sh) and names in ANNEBABA_TEST_PG_INFO.
#include <filesystem>
#include <memory>
#include <string>

#include "service/db.hpp"

namespace ab::service::testing {

// True in the PostgreSQL run.
bool TestsUsePostgres();
// The cluster's "postgres" database; fails the test (throws) when the cluster is not there.
std::string PostgresAdminUri();

// A fresh database for one test: an SQLite file in `dir`, or a new database in the cluster,
// dropped again when this goes. A PostgreSQL one starts with the service's migrations applied
// (copied from a template made once per run) unless `empty`; an SQLite one always starts empty
// (migrating it costs nothing).
class TestDatabase {
  public:
    explicit TestDatabase(const std::filesystem::path& dir, bool postgres = TestsUsePostgres(),
                          bool empty = false);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    // What --db takes: the file path or the postgresql:// URI.
    const std::string& Target() const { return target_; }
    std::unique_ptr<Db> Open() const { return Db::Open(target_); }

  private:
    std::string target_;
    std::string pgName_;
};

}  // namespace ab::service::testing
