// Database layer, migrations and the rate limiter's arithmetic.
#include <gtest/gtest.h>

#include "service/admin.hpp"
#include "service/db.hpp"
#include "service/migrations.hpp"

namespace ab::service {
namespace {

TEST(Migrations, ApplyOnceInOrderAndRecordTheVersion) {
    auto db = Db::Open(":memory:");
    std::vector<Migration> list = {
        {20, "second", "ALTER TABLE t ADD COLUMN b TEXT NOT NULL DEFAULT 'x';"},
        {10, "first", "CREATE TABLE t(a INTEGER);"},
    };
    EXPECT_EQ(ApplyMigrations(*db, list), 2);
    EXPECT_EQ(SchemaVersion(*db), 20);
    EXPECT_EQ(ApplyMigrations(*db, list), 0);
    list.push_back({30, "third", "CREATE TABLE u(x);"});
    EXPECT_EQ(ApplyMigrations(*db, list), 1);
    EXPECT_EQ(SchemaVersion(*db), 30);
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM schema_migrations"), 3);
}

TEST(Migrations, AFailingMigrationLeavesNoTraceAndDuplicatesAreRefused) {
    auto db = Db::Open(":memory:");
    std::vector<Migration> bad = {{1, "ok", "CREATE TABLE a(x);"},
                                  {2, "broken", "CREATE TABLE b(x); CREATE TABLE oops("}};
    EXPECT_THROW(ApplyMigrations(*db, bad), DbError);
    EXPECT_EQ(SchemaVersion(*db), 1);
    EXPECT_FALSE(db->QueryInt("SELECT 1 FROM sqlite_master WHERE name = 'b'"));
    EXPECT_THROW(ApplyMigrations(*db, {{5, "x", "SELECT 1;"}, {5, "y", "SELECT 2;"}}), DbError);
}

TEST(Migrations, CoreSchemaBuildsFromNothing) {
    auto db = Db::Open(":memory:");
    EXPECT_GE(ApplyMigrations(*db, AllMigrations()), 2);
    for (const char* table : {"parents", "sign_in_methods", "sessions", "analytics_events"}) {
        EXPECT_TRUE(db->QueryInt("SELECT 1 FROM sqlite_master WHERE name = ?", table)) << table;
    }
}

TEST(Db, BoundValuesAreNeverSqlAndTransactionsRollBack) {
    auto db = Db::Open(":memory:");
    db->ExecScript("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
    const std::string evil = "x'); DROP TABLE t; --";
    db->Run("INSERT INTO t(v) VALUES(?)", evil);
    EXPECT_EQ(db->QueryText("SELECT v FROM t WHERE id = ?", db->LastInsertId()), evil);
    {
        Transaction tx(*db);
        db->Run("INSERT INTO t(v) VALUES(?)", "gone");
    }  // not committed
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM t"), 1);
    {
        Transaction tx(*db);
        db->Run("INSERT INTO t(v) VALUES(?)", std::optional<std::string>());
        tx.Commit();
    }
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM t WHERE v IS NULL"), 1);
    EXPECT_THROW(db->Run("INSERT INTO nope VALUES(?)", 1), DbError);
    // The same statement text used while its cached copy is still open works too.
    Stmt outer = db->Prepare("SELECT v FROM t ORDER BY id");
    ASSERT_TRUE(outer.Step());
    EXPECT_EQ(db->QueryText("SELECT v FROM t ORDER BY id"), evil);
    EXPECT_EQ(outer.Text(0), evil);
}

TEST(RateLimiter, RefillsAtTheConfiguredRate) {
    RateLimiter limiter(4);
    auto t = RateLimiter::Clock::time_point() + std::chrono::hours(1);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(limiter.Allow("s1", t)) << i;
    EXPECT_FALSE(limiter.Allow("s1", t));
    EXPECT_TRUE(limiter.Allow("s2", t));                                    // buckets are per key
    EXPECT_FALSE(limiter.Allow("s1", t + std::chrono::milliseconds(200)));  // 0.8 of a token
    EXPECT_TRUE(limiter.Allow("s1", t + std::chrono::milliseconds(260)));
    // A long pause refills only up to the burst size.
    auto later = t + std::chrono::seconds(30);
    int allowed = 0;
    for (int i = 0; i < 10; ++i) allowed += limiter.Allow("s1", later);
    EXPECT_EQ(allowed, 4);
    limiter.SetRate(0);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(limiter.Allow("s1", later));
}

}  // namespace
}  // namespace ab::service
