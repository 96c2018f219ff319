/*
 * Implements the SQLite backend, the transaction guard shared by both backends, and the pool that
 * gives each thread its own connection. DbPool::ForThisThread opens a connection through Db::Open,
 * which picks the backend from the target's prefix. On SQLite, PrepareImpl lends out a cached
 * statement and Release puts it back. Transaction and Db::AfterCommit share the inTransaction_
 * flag and the afterCommit_ queue: a commit runs the queued callbacks, a rollback discards them.
 */
#include "service/db.hpp"

#include <sqlite3.h>

#include <atomic>

#include "service/db_postgres.hpp"

namespace ab::service {
namespace {

// Has one of two owners: a cached statement belongs to SqliteDb's cache_ and is lent out again and
// again, an uncached one belongs to its borrower and deletes itself in Release.
class SqliteStmt final : public StmtImpl {
  public:
    SqliteStmt(sqlite3* handle, sqlite3_stmt* stmt, bool cached)
        : handle_(handle), stmt_(stmt), cached_(cached) {}
    ~SqliteStmt() override { sqlite3_finalize(stmt_); }

    void BindInt(int index, int64_t value) override {
        Check(sqlite3_bind_int64(stmt_, index, value));
    }
    void BindDouble(int index, double value) override {
        Check(sqlite3_bind_double(stmt_, index, value));
    }
    void BindText(int index, std::string_view text) override {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may go away before
        // Step.
        Check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
    }
    void BindBlob(int index, const void* data, size_t size) override {
        Check(sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT));
    }
    void BindNull(int index) override { Check(sqlite3_bind_null(stmt_, index)); }

    bool Step() override {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw DbError(std::string("step: ") + sqlite3_errmsg(handle_));
    }
    int Run() override {
        while (Step()) {
        }
        // The count belongs to the connection's latest INSERT, UPDATE or DELETE, so it is read
        // before another statement can run.
        return sqlite3_changes(handle_);
    }
    void Reset() override {
        // sqlite3_reset keeps the bindings; without the second call the next borrower of a cached
        // statement would inherit old values.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    int64_t Int(int col) const override { return sqlite3_column_int64(stmt_, col); }
    double Double(int col) const override { return sqlite3_column_double(stmt_, col); }
    std::string Text(int col) const override {
        // The text call comes before the length call because it may convert the value, and
        // sqlite3_column_bytes then gives the converted length. Using that length keeps embedded
        // NUL bytes.
        const unsigned char* p = sqlite3_column_text(stmt_, col);
        if (!p) return {};
        return std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
    }
    std::vector<unsigned char> Blob(int col) const override {
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, col));
        int n = sqlite3_column_bytes(stmt_, col);
        if (!p || n <= 0) return {};
        return std::vector<unsigned char>(p, p + n);
    }
    bool IsNull(int col) const override { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    int ColumnCount() const override { return sqlite3_column_count(stmt_); }

    void Release() override;

    // Starts true because PrepareImpl creates a statement only to lend it at once.
    bool inUse = true;

  private:
    void Check(int rc) const {
        if (rc != SQLITE_OK) throw DbError(std::string("bind: ") + sqlite3_errmsg(handle_));
    }
    sqlite3* handle_;
    sqlite3_stmt* stmt_;
    bool cached_;
};

class SqliteDb final : public Db {
  public:
    SqliteDb(sqlite3* handle, std::string path) : Db(std::move(path)), db_(handle) {}
    // sqlite3_close refuses to close while statements are unfinalized, and members are destroyed
    // only after this body, too late for the cache.
    ~SqliteDb() override {
        cache_.clear();  // statements go before the connection
        sqlite3_close(db_);
    }

    Dialect Kind() const override { return Dialect::Sqlite; }

    void ExecScript(const std::string& sql) override {
        char* msg = nullptr;
        int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
        if (rc != SQLITE_OK) {
            std::string text = msg ? msg : sqlite3_errmsg(db_);
            sqlite3_free(msg);
            throw DbError(text);
        }
    }

    int64_t LastInsertId() override { return sqlite3_last_insert_rowid(db_); }

  protected:
    // Looks up the exact SQL text. A free cached statement is lent again, a new text is compiled
    // and cached, and a text whose cached statement is still lent out, as when a loop over its
    // rows runs the same query, gets a temporary one.
    StmtImpl* PrepareImpl(std::string_view sql) override {
        auto it = cache_.find(std::string(sql));
        if (it != cache_.end() && !it->second->inUse) {
            it->second->inUse = true;
            return it->second.get();
        }
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
        // Text without any SQL, such as a lone comment, gives SQLITE_OK and a null statement,
        // which counts as a failure too.
        if (rc != SQLITE_OK || !stmt) {
            sqlite3_finalize(stmt);
            throw DbError(std::string("prepare: ") + sqlite3_errmsg(db_));
        }
        if (it != cache_.end()) return new SqliteStmt(db_, stmt, false);  // cached one busy
        auto owned = std::make_unique<SqliteStmt>(db_, stmt, true);
        SqliteStmt* raw = owned.get();
        cache_.emplace(std::string(sql), std::move(owned));
        return raw;
    }
    // Takes the write lock at the start, so waiting for another writer happens here and not
    // halfway through the transaction.
    void BeginTransaction() override { ExecScript("BEGIN IMMEDIATE"); }
    void CommitTransaction() override { ExecScript("COMMIT"); }
    void RollbackTransaction() noexcept override {
        // A failed rollback leaves nothing better to do; the connection reports it on next use.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

  private:
    sqlite3* db_;
    std::unordered_map<std::string, std::unique_ptr<SqliteStmt>> cache_;
};

void SqliteStmt::Release() {
    if (cached_) {
        Reset();
        inUse = false;
    } else {
        delete this;
    }
}

std::unique_ptr<Db> OpenSqlite(const std::string& path) {
    sqlite3* handle = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and has to be
        // closed.
        std::string msg = handle ? sqlite3_errmsg(handle) : "out of memory";
        sqlite3_close(handle);
        throw DbError("cannot open database " + path + ": " + msg);
    }
    auto db = std::make_unique<SqliteDb>(handle, path);
    sqlite3_busy_timeout(handle, 5000);
    db->ExecScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    return db;
}

}  // namespace

// The flag is set only after BEGIN succeeds: when it throws, no destructor runs to clear the flag.
Transaction::Transaction(Db& db) : db_(db) {
    if (db_.inTransaction_) throw DbError("a transaction is already open on this connection");
    db_.BeginTransaction();
    db_.inTransaction_ = true;
}

Transaction::~Transaction() {
    if (done_) return;
    db_.inTransaction_ = false;
    db_.afterCommit_.clear();
    db_.RollbackTransaction();
}

// A throwing COMMIT leaves done_ false, so the destructor rolls back. The flag is cleared and the
// queue moved out before the callbacks run, so a callback may open a transaction or call
// AfterCommit itself.
void Transaction::Commit() {
    db_.CommitTransaction();
    done_ = true;
    db_.inTransaction_ = false;
    auto callbacks = std::move(db_.afterCommit_);
    db_.afterCommit_.clear();
    for (auto& fn : callbacks) fn();
}

Db::~Db() = default;

bool Db::IsPostgresTarget(std::string_view target) {
    return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Db> Db::Open(const std::string& target) {
    if (IsPostgresTarget(target)) return OpenPostgres(target);
    return OpenSqlite(target);
}

void Db::AfterCommit(std::function<void()> fn) {
    if (inTransaction_) {
        afterCommit_.push_back(std::move(fn));
    } else {
        fn();
    }
}

namespace {
// Ids are not reused, so a new pool cannot pick up a connection that a destroyed pool left in some
// thread's map.
std::atomic<uint64_t> nextPoolId{1};
thread_local std::unordered_map<uint64_t, std::unique_ptr<Db>> threadConnections;
}  // namespace

DbPool::DbPool(std::string target) : path_(std::move(target)), id_(nextPoolId++) {}

// Reaches only the calling thread's map; connections opened by other threads close when those
// threads end.
DbPool::~DbPool() {
    threadConnections.erase(id_);
}

Db& DbPool::ForThisThread() {
    auto& slot = threadConnections[id_];
    // When Open throws, the slot stays empty and the next call tries again.
    if (!slot) slot = Db::Open(path_);
    return *slot;
}

// Destroys the Db, so references from ForThisThread and statements prepared on it must no longer
// be in use.
void DbPool::DropThisThread() {
    threadConnections.erase(id_);
}

}  // namespace ab::service
