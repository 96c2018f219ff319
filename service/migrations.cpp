#include "service/migrations.hpp"

#include <algorithm>
#include <set>

#include "common/log.hpp"
#include "service/db.hpp"

#if __has_include("service/domain_schema.hpp")
#include "service/domain_schema.hpp"
// Decided at compile time: a build without that header knows the core migrations only.
#define AB_HAVE_DOMAIN_SCHEMA 1
#endif

namespace ab::service {

// Versions already recorded are skipped by number, so editing the SQL of an entry does not reach
// databases that have run it. Change the schema by adding an entry with a new number, one the
// domain migrations do not use either.
std::vector<Migration> CoreMigrations() {
    return {
        {1, "parents, sign-in methods, sessions",
         R"sql(
CREATE TABLE parents(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  first_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  segment INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
-- kind is the sign-in method number (3 Facebook, 4 Google, 5 Twitter, 6 e-mail, 7 phone);
-- identifier is the e-mail (lower case), the phone text or the provider's user id.
CREATE TABLE sign_in_methods(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent_id INTEGER NOT NULL REFERENCES parents(id) ON DELETE CASCADE,
  kind INTEGER NOT NULL,
  identifier TEXT NOT NULL,
  password_hash TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE(kind, identifier)
);
CREATE INDEX sign_in_methods_parent ON sign_in_methods(parent_id);
-- Only a SHA-256 of the session key is stored.
CREATE TABLE sessions(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent_id INTEGER NOT NULL REFERENCES parents(id) ON DELETE CASCADE,
  key_hash BLOB NOT NULL UNIQUE,
  login_kind INTEGER NOT NULL,
  device_id TEXT NOT NULL DEFAULT '',
  previous_device_id TEXT NOT NULL DEFAULT '',
  device_model TEXT NOT NULL DEFAULT '',
  os TEXT NOT NULL DEFAULT '',
  client_type INTEGER NOT NULL DEFAULT 0,
  app_version TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_parent ON sessions(parent_id);
)sql"},
        {2, "analytics events delivered at login",
         R"sql(
CREATE TABLE analytics_events(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent_id INTEGER NOT NULL REFERENCES parents(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  param TEXT NOT NULL,
  value INTEGER NOT NULL,
  delivered_at INTEGER
);
CREATE INDEX analytics_events_parent ON analytics_events(parent_id, delivered_at);
)sql"},
        {3, "failed sign-ins per account",
         R"sql(
-- One row per failed password sign-in; `account` is a SHA-256 of the method number and the
-- identifier, so mistyped identifiers are not kept in the clear. Every service process on the
-- database sees the same rows.
CREATE TABLE login_failures(
  account TEXT NOT NULL,
  failed_at INTEGER NOT NULL
);
CREATE INDEX login_failures_account ON login_failures(account, failed_at);
CREATE INDEX login_failures_time ON login_failures(failed_at);
)sql"},
    };
}

std::vector<Migration> AllMigrations() {
    std::vector<Migration> all = CoreMigrations();
#ifdef AB_HAVE_DOMAIN_SCHEMA
    for (auto& m : DomainMigrations()) all.push_back(std::move(m));
#endif
    std::sort(all.begin(), all.end(),
              [](const Migration& a, const Migration& b) { return a.version < b.version; });
    return all;
}

// Gives the highest applied version, not a count, and 0 when there is none. On PostgreSQL the
// table has to exist, and ApplyMigrations creates it.
int SchemaVersion(Db& db) {
    if (db.Kind() == Db::Dialect::Postgres) {
        return static_cast<int>(
            db.QueryInt("SELECT COALESCE(MAX(version), 0) FROM schema_migrations").value_or(0));
    }
    return static_cast<int>(db.QueryInt("PRAGMA user_version").value_or(0));
}

namespace {
// Holds PostgreSQL's advisory lock for migrations while it lives: a second process starting
// at the same time waits, then finds the migrations applied.
class MigrationLock {
  public:
    // The lock belongs to the database session, not to a transaction, so it outlasts the commit of
    // each migration. SQLite takes no lock here.
    explicit MigrationLock(Db& db) : db_(db) {
        if (db_.Kind() == Db::Dialect::Postgres) db_.QueryInt("SELECT pg_advisory_lock(?)", kKey);
    }
    ~MigrationLock() {
        if (db_.Kind() != Db::Dialect::Postgres) return;
        // An exception leaving a destructor would terminate the process, so a failed unlock is
        // swallowed.
        try {
            db_.QueryInt("SELECT pg_advisory_unlock(?)", kKey);
        } catch (const DbError&) {
            // The lock ends with the session anyway.
        }
    }

  private:
    // Processes exclude each other only while they use the same number.
    static constexpr int64_t kKey = 0x616e6e6562616261;  // "annebaba"
    Db& db_;
};
}  // namespace

// Returns how many migrations this call applied, 0 when all were present. A failure throws
// DbError, and the migrations committed before it stay, so the next run continues from there.
int ApplyMigrations(Db& db, std::vector<Migration> migrations) {
    std::sort(migrations.begin(), migrations.end(),
              [](const Migration& a, const Migration& b) { return a.version < b.version; });
    // After sorting, equal versions are neighbours, so comparing pairs finds every duplicate
    // before the database is touched.
    for (size_t i = 1; i < migrations.size(); ++i) {
        if (migrations[i].version == migrations[i - 1].version) {
            throw DbError("two migrations with version " + std::to_string(migrations[i].version));
        }
    }
    // Taken before the table is created, so that two starting processes do not create it at the
    // same time.
    MigrationLock lock(db);
    db.ExecScript(
        "CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY, "
        "name TEXT NOT NULL, applied_at INTEGER NOT NULL DEFAULT (strftime('%s','now')))");
    std::set<int64_t> applied;
    {
        // The inner block destroys the statement before the first transaction opens.
        Stmt s = db.Prepare("SELECT version FROM schema_migrations");
        while (s.Step()) applied.insert(s.Int(0));
    }
    int count = 0;
    for (const Migration& m : migrations) {
        // Tests membership, not the maximum: with 1 and 3 applied, a version 2 added later still
        // runs.
        if (applied.count(m.version)) continue;
        // The schema change, its row and user_version share this transaction, so they are
        // committed together.
        Transaction tx(db);
        // Another process may have applied it since the list was read (SQLite: the
        // transaction has the write lock now).
        if (db.QueryInt("SELECT 1 FROM schema_migrations WHERE version = ?", m.version)) continue;
        try {
            // The separate PostgreSQL text is used only when the migration has one; otherwise both
            // databases get `sql`.
            bool own = db.Kind() == Db::Dialect::Postgres && !m.postgres.empty();
            db.ExecScript(own ? m.postgres : m.sql);
        } catch (const DbError& e) {
            throw DbError("migration " + std::to_string(m.version) + " (" + m.name +
                          ") failed: " + e.what());
        }
        db.Run("INSERT INTO schema_migrations(version, name) VALUES(?, ?)", m.version, m.name);
        if (db.Kind() == Db::Dialect::Sqlite) {
            // Keeps the number from falling when a lower version arrives late: with 5 stored and 4
            // applied now, it stays 5.
            int top = std::max(SchemaVersion(db), m.version);
            // PRAGMA takes no bound parameter; the value is our own integer.
            db.ExecScript("PRAGMA user_version=" + std::to_string(top));
        }
        tx.Commit();
        ab::log::Line("schema migration " + std::to_string(m.version) + " applied: " + m.name);
        ++count;
    }
    return count;
}

}  // namespace ab::service
