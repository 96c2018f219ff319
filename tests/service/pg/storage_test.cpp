// The storage interface behaves the same on SQLite and on PostgreSQL; and what only PostgreSQL
// does (serialization conflicts, a connection that breaks) ends in the states the service
// expects.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "service/db.hpp"
#include "service/db_postgres.hpp"
#include "service/migrations.hpp"
#include "tests/service/core/test_database.hpp"

namespace ab::service::testing {
namespace {

class Storage : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() / ("storage-" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        database_.emplace(dir_, GetParam(), true);
        db_ = database_->Open();
    }
    void TearDown() override {
        db_.reset();
        database_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::optional<TestDatabase> database_;
    std::unique_ptr<Db> db_;
};

TEST_P(Storage, ValuesRoundTripAndAreNeverSql) {
    Db& db = *db_;
    db.ExecScript(
        "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT, n INTEGER, r REAL, b BLOB)");
    const std::string evil = "x'); DROP TABLE t; -- ? $1 şğü";
    const std::vector<unsigned char> bytes = {0, 1, 0x7f, 0x80, 0xff, '\\', 'x', 0};
    Stmt ins = db.Prepare("INSERT INTO t(v, n, r, b) VALUES(?, ?, ?, ?)");
    ins.Bind(1, evil).Bind(2, INT64_MAX).Bind(3, 0.1 + 0.2).BindBlob(4, bytes.data(), bytes.size());
    EXPECT_EQ(ins.Run(), 1);
    int64_t first = db.LastInsertId();
    db.Run("INSERT INTO t(v, n) VALUES(?, ?)", std::optional<std::string>(), INT64_MIN);
    EXPECT_EQ(db.LastInsertId(), first + 1);

    Stmt s = db.Prepare("SELECT v, n, r, b FROM t WHERE id = ?");
    s.Bind(1, first);
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(s.Text(0), evil);
    EXPECT_EQ(s.Int(1), INT64_MAX);
    EXPECT_DOUBLE_EQ(s.Double(2), 0.1 + 0.2);
    EXPECT_EQ(s.Blob(3), bytes);
    EXPECT_FALSE(s.Step());
    s.Reset();
    s.Bind(1, first + 1);
    ASSERT_TRUE(s.Step());
    EXPECT_TRUE(s.IsNull(0));
    EXPECT_EQ(s.Text(0), "");
    EXPECT_EQ(s.Int(1), INT64_MIN);
    EXPECT_TRUE(s.IsNull(3));

    // Comparisons and EXISTS read as 0 and 1, sums as integers, whatever the backend's types.
    EXPECT_EQ(db.QueryInt("SELECT EXISTS(SELECT 1 FROM t WHERE v = ?)", evil), 1);
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) = 2 FROM t"), 1);
    db.Run("UPDATE t SET n = ? WHERE id = ?", 5, first);
    db.Run("UPDATE t SET n = ? WHERE id = ?", 7, first + 1);
    EXPECT_EQ(db.QueryInt("SELECT SUM(n) FROM t"), 12);
    EXPECT_EQ(db.QueryInt("SELECT MAX(n) FROM t WHERE v IS NULL"), 7);
    EXPECT_FALSE(db.QueryInt("SELECT n FROM t WHERE v = ?", "nothing"));
    EXPECT_EQ(db.QueryText("SELECT ? || '?'", "a"), "a?");
    // INSERT OR IGNORE and the unix time work on both.
    db.ExecScript("CREATE TABLE u(k TEXT PRIMARY KEY, at INTEGER)");
    EXPECT_EQ(db.Run("INSERT OR IGNORE INTO u(k, at) VALUES(?, strftime('%s','now'))", "a"), 1);
    EXPECT_EQ(db.Run("INSERT OR IGNORE INTO u(k, at) VALUES(?, strftime('%s','now'))", "a"), 0);
    EXPECT_GT(db.QueryInt("SELECT at FROM u").value_or(0), 1700000000);
    EXPECT_THROW(db.Run("INSERT INTO nope VALUES(?)", 1), DbError);
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM t"), 2);  // still fine after an error
}

TEST_P(Storage, TransactionsRollBackAndAfterCommitWaitsForTheCommit) {
    Db& db = *db_;
    db.ExecScript("CREATE TABLE t(v TEXT)");
    std::vector<std::string> ran;
    {
        Transaction tx(db);
        db.Run("INSERT INTO t(v) VALUES(?)", "gone");
        db.AfterCommit([&] { ran.push_back("rolled back"); });
        EXPECT_THROW(Transaction{db}, DbError);  // one at a time per connection
    }
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM t"), 0);
    {
        Transaction tx(db);
        db.Run("INSERT INTO t(v) VALUES(?)", "kept");
        db.AfterCommit([&] { ran.push_back("first"); });
        db.AfterCommit([&] { ran.push_back("second"); });
        EXPECT_TRUE(ran.empty());
        tx.Commit();
    }
    db.AfterCommit([&] { ran.push_back("outside"); });
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "outside"}));
    EXPECT_EQ(db.QueryText("SELECT v FROM t"), "kept");
}

TEST_P(Storage, MigrationsApplyOnceWhenSeveralStartTogether) {
    std::vector<std::thread> starters;
    std::atomic<int> applied{0}, failed{0};
    for (int i = 0; i < 4; ++i) {
        starters.emplace_back([&] {
            try {
                auto db = database_->Open();
                applied += ApplyMigrations(*db, AllMigrations());
            } catch (const DbError&) {
                ++failed;
            }
        });
    }
    for (auto& t : starters) t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(applied, static_cast<int>(AllMigrations().size()));
    EXPECT_EQ(SchemaVersion(*db_), AllMigrations().back().version);
    EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM schema_migrations"),
              static_cast<int64_t>(AllMigrations().size()));
    // The whole schema is there: a parent with a session.
    db_->Run("INSERT INTO parents(first_name, created_at) VALUES(?, 0)", "Ada");
    int64_t parent = db_->LastInsertId();
    unsigned char key[32] = {1};
    db_->Prepare(
           "INSERT INTO sessions(parent_id, key_hash, login_kind, created_at, last_seen, "
           "expires_at) VALUES(?, ?, 6, 0, 0, 0)")
        .Bind(1, parent)
        .BindBlob(2, key, sizeof key)
        .Run();
    EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM sessions WHERE parent_id = ?", parent), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, Storage, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Postgres" : "Sqlite"; });

class PostgresOnly : public ::testing::Test {
  protected:
    PostgresOnly() : database_(std::filesystem::path(), true, true) {}
    TestDatabase database_;
};

TEST_F(PostgresOnly, ConflictingTransactionsFailAsRetryable) {
    auto a = database_.Open(), b = database_.Open();
    a->ExecScript("CREATE TABLE duty(doctor TEXT, on_call INTEGER)");
    a->Run("INSERT INTO duty VALUES('ada', 1), ('can', 1)");
    // Each takes itself off call while the other one is still on: together they would leave
    // nobody, which a serializable run never does.
    std::optional<DbError> lost;
    try {
        Transaction ta(*a);
        Transaction tb(*b);
        EXPECT_EQ(a->QueryInt("SELECT COUNT(*) FROM duty WHERE on_call = 1"), 2);
        EXPECT_EQ(b->QueryInt("SELECT COUNT(*) FROM duty WHERE on_call = 1"), 2);
        a->Run("UPDATE duty SET on_call = 0 WHERE doctor = 'ada'");
        b->Run("UPDATE duty SET on_call = 0 WHERE doctor = 'can'");
        ta.Commit();
        tb.Commit();
    } catch (const DbError& e) {
        lost = e;
    }
    ASSERT_TRUE(lost);
    EXPECT_TRUE(lost->Retryable()) << lost->what();
    EXPECT_EQ(a->QueryInt("SELECT COUNT(*) FROM duty WHERE on_call = 1"), 1);
    // The loser's connection is usable again at once.
    EXPECT_EQ(b->QueryInt("SELECT COUNT(*) FROM duty"), 2);
}

TEST_F(PostgresOnly, ABrokenConnectionIsOpenedAgainOnTheNextStatement) {
    auto db = database_.Open(), admin = database_.Open();
    const char* probe = "SELECT COUNT(*) FROM pg_class WHERE relname = ?";
    EXPECT_EQ(db->QueryInt(probe, "pg_class"), 1);
    int64_t pid = *db->QueryInt("SELECT pg_backend_pid()");
    ASSERT_EQ(admin->QueryInt("SELECT pg_terminate_backend(CAST(? AS INTEGER))", pid), 1);
    std::optional<DbError> broke;
    for (int i = 0; i < 100 && !broke; ++i) {  // the server ends the session asynchronously
        try {
            db->QueryInt(probe, "pg_class");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } catch (const DbError& e) {
            broke = e;
        }
    }
    ASSERT_TRUE(broke);
    EXPECT_EQ(broke->kind(), DbError::Kind::Connection) << broke->what();
    // The same statement, prepared on the old connection, works on the new one.
    EXPECT_EQ(db->QueryInt(probe, "pg_class"), 1);
    EXPECT_NE(db->QueryInt("SELECT pg_backend_pid()"), pid);
}

TEST(PostgresUri, PasswordsNeverShowInMessages) {
    EXPECT_EQ(RedactUri("postgresql://svc:s3cret@db.example:5432/annebaba?sslmode=require"),
              "postgresql://svc@db.example:5432/annebaba?sslmode=require");
    EXPECT_EQ(RedactUri("postgresql://db.example/annebaba?password=s3cret&sslmode=require"),
              "postgresql://db.example/annebaba?&sslmode=require");
    EXPECT_EQ(RedactUri("postgresql://svc@%2Ftmp%2Fx/db"), "postgresql://svc@%2Ftmp%2Fx/db");
    try {
        Db::Open("postgresql://svc:s3cret@%2Fnonexistent%2Fsocket/db");
        ADD_FAILURE() << "opened a database that is not there";
    } catch (const DbError& e) {
        EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace ab::service::testing
