#include "service/db.hpp"

#include <sqlite3.h>

#include <atomic>

namespace ab::service {

Stmt::Stmt(Db* db, sqlite3_stmt* stmt, bool* inUse) : db_(db), stmt_(stmt), inUse_(inUse) {}

Stmt::Stmt(Stmt&& other) noexcept : db_(other.db_), stmt_(other.stmt_), inUse_(other.inUse_) {
    other.stmt_ = nullptr;
}

Stmt::~Stmt() {
    if (!stmt_) return;
    if (inUse_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        *inUse_ = false;
    } else {
        sqlite3_finalize(stmt_);
    }
}

void Stmt::Check(int rc, const char* what) const {
    if (rc != SQLITE_OK) {
        throw DbError(std::string(what) + ": " + sqlite3_errmsg(db_->db_));
    }
}

Stmt& Stmt::Bind(int index, int64_t value) {
    Check(sqlite3_bind_int64(stmt_, index, value), "bind");
    return *this;
}

Stmt& Stmt::Bind(int index, double value) {
    Check(sqlite3_bind_double(stmt_, index, value), "bind");
    return *this;
}

Stmt& Stmt::Bind(int index, std::string_view text) {
    Check(
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
        "bind");
    return *this;
}

Stmt& Stmt::BindBlob(int index, const void* data, size_t size) {
    Check(sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT), "bind");
    return *this;
}

Stmt& Stmt::BindNull(int index) {
    Check(sqlite3_bind_null(stmt_, index), "bind");
    return *this;
}

bool Stmt::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DbError(std::string("step: ") + sqlite3_errmsg(db_->db_));
}

int Stmt::Run() {
    while (Step()) {
    }
    return sqlite3_changes(db_->db_);
}

void Stmt::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int64_t Stmt::Int(int col) const {
    return sqlite3_column_int64(stmt_, col);
}
double Stmt::Double(int col) const {
    return sqlite3_column_double(stmt_, col);
}

std::string Stmt::Text(int col) const {
    const unsigned char* p = sqlite3_column_text(stmt_, col);
    if (!p) return {};
    return std::string(reinterpret_cast<const char*>(p),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::vector<unsigned char> Stmt::Blob(int col) const {
    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, col));
    int n = sqlite3_column_bytes(stmt_, col);
    if (!p || n <= 0) return {};
    return std::vector<unsigned char>(p, p + n);
}

bool Stmt::IsNull(int col) const {
    return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}
int Stmt::ColumnCount() const {
    return sqlite3_column_count(stmt_);
}

Transaction::Transaction(Db& db) : db_(db) {
    db_.ExecScript("BEGIN IMMEDIATE");
    db_.inTransaction_ = true;
}

Transaction::~Transaction() {
    if (done_) return;
    db_.inTransaction_ = false;
    db_.afterCommit_.clear();
    // A failed rollback leaves nothing better to do; the connection reports it on next use.
    sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    db_.ExecScript("COMMIT");
    done_ = true;
    db_.inTransaction_ = false;
    auto callbacks = std::move(db_.afterCommit_);
    db_.afterCommit_.clear();
    for (auto& fn : callbacks) fn();
}

void Db::AfterCommit(std::function<void()> fn) {
    if (inTransaction_) {
        afterCommit_.push_back(std::move(fn));
    } else {
        fn();
    }
}

std::unique_ptr<Db> Db::Open(const std::string& path) {
    sqlite3* handle = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = handle ? sqlite3_errmsg(handle) : "out of memory";
        sqlite3_close(handle);
        throw DbError("cannot open database " + path + ": " + msg);
    }
    std::unique_ptr<Db> db(new Db(handle, path));
    sqlite3_busy_timeout(handle, 5000);
    db->ExecScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    return db;
}

Db::Db(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

Db::~Db() {
    for (auto& [sql, entry] : cache_) sqlite3_finalize(entry.stmt);
    sqlite3_close(db_);
}

Stmt Db::Prepare(std::string_view sql) {
    auto it = cache_.find(std::string(sql));
    if (it != cache_.end() && !it->second.inUse) {
        it->second.inUse = true;
        return Stmt(this, it->second.stmt, &it->second.inUse);
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        throw DbError(std::string("prepare: ") + sqlite3_errmsg(db_));
    }
    if (it != cache_.end()) return Stmt(this, stmt, nullptr);  // the cached one is busy
    auto [slot, added] = cache_.emplace(std::string(sql), CacheEntry{stmt, true});
    return Stmt(this, stmt, &slot->second.inUse);
}

void Db::ExecScript(const std::string& sql) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        std::string text = msg ? msg : sqlite3_errmsg(db_);
        sqlite3_free(msg);
        throw DbError(text);
    }
}

int64_t Db::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

namespace {
std::atomic<uint64_t> nextPoolId{1};
thread_local std::unordered_map<uint64_t, std::unique_ptr<Db>> threadConnections;
}  // namespace

DbPool::DbPool(std::string path) : path_(std::move(path)), id_(nextPoolId++) {}

DbPool::~DbPool() {
    threadConnections.erase(id_);
}

Db& DbPool::ForThisThread() {
    auto& slot = threadConnections[id_];
    if (!slot) slot = Db::Open(path_);
    return *slot;
}

}  // namespace ab::service
