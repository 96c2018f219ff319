#pragma once
// SQLite access for the service. Every statement is prepared and every value is bound: no SQL
// text is ever built from request data. One Db is one connection; use it from one thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ab::service {

// Any SQLite failure. Route handlers may let it escape: the server answers with an `err`.
class DbError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Db;

// A prepared statement borrowed from the connection's cache; reset and unbound when it dies.
// Bind indexes start at 1, column indexes at 0 (as in SQLite).
class Stmt {
  public:
    Stmt(Stmt&& other) noexcept;
    Stmt& operator=(Stmt&&) = delete;
    Stmt(const Stmt&) = delete;
    ~Stmt();

    Stmt& Bind(int index, int64_t value);
    Stmt& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
    Stmt& Bind(int index, bool value) { return Bind(index, static_cast<int64_t>(value)); }
    Stmt& Bind(int index, double value);
    Stmt& Bind(int index, std::string_view text);
    Stmt& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    Stmt& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
    Stmt& BindBlob(int index, const void* data, size_t size);
    Stmt& BindNull(int index);
    template <class T>
    Stmt& Bind(int index, const std::optional<T>& value) {
        return value ? Bind(index, *value) : BindNull(index);
    }
    // Binds the arguments to indexes 1, 2, 3 ...
    template <class... A>
    Stmt& BindAll(const A&... args) {
        int i = 0;
        (Bind(++i, args), ...);
        return *this;
    }

    // Runs one step: true when a row is ready, false when the statement is done.
    bool Step();
    // Steps to completion (for INSERT/UPDATE/DELETE); returns the number of changed rows.
    int Run();
    void Reset();

    int64_t Int(int col) const;
    double Double(int col) const;
    std::string Text(int col) const;  // NULL reads as ""
    std::vector<unsigned char> Blob(int col) const;
    bool IsNull(int col) const;
    int ColumnCount() const;

  private:
    friend class Db;
    Stmt(Db* db, sqlite3_stmt* stmt, bool* inUse);
    void Check(int rc, const char* what) const;
    Db* db_;
    sqlite3_stmt* stmt_;
    bool* inUse_;  // the cache slot's flag; null for a statement of its own
};

// BEGIN IMMEDIATE on construction; rolls back on destruction unless committed.
class Transaction {
  public:
    explicit Transaction(Db& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

  private:
    Db& db_;
    bool done_ = false;
};

class Db {
  public:
    // Opens (creating when missing) the database file with WAL, foreign keys on, a busy timeout.
    // ":memory:" works for tests that need no second connection.
    static std::unique_ptr<Db> Open(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Prepared once per connection and SQL text, then reused.
    Stmt Prepare(std::string_view sql);
    // For fixed DDL only (migrations): several statements, no parameters.
    void ExecScript(const std::string& sql);

    // One-row helpers: the first column of the first row, or none when there is no row.
    template <class... A>
    std::optional<int64_t> QueryInt(std::string_view sql, const A&... args) {
        Stmt s = Prepare(sql);
        s.BindAll(args...);
        if (!s.Step() || s.IsNull(0)) return std::nullopt;
        return s.Int(0);
    }
    template <class... A>
    std::optional<std::string> QueryText(std::string_view sql, const A&... args) {
        Stmt s = Prepare(sql);
        s.BindAll(args...);
        if (!s.Step() || s.IsNull(0)) return std::nullopt;
        return s.Text(0);
    }
    // Runs a statement with bound arguments; returns the changed row count.
    template <class... A>
    int Run(std::string_view sql, const A&... args) {
        Stmt s = Prepare(sql);
        s.BindAll(args...);
        return s.Run();
    }

    // Runs `fn` once the open transaction commits, or at once when none is open; a rollback
    // drops it. For effects outside the database (an event to a stream) that must follow the
    // data they announce.
    void AfterCommit(std::function<void()> fn);

    int64_t LastInsertId() const;
    const std::string& Path() const { return path_; }
    sqlite3* Handle() const { return db_; }

  private:
    friend class Stmt;
    friend class Transaction;
    Db(sqlite3* db, std::string path);
    bool inTransaction_ = false;
    std::vector<std::function<void()>> afterCommit_;
    sqlite3* db_;
    std::string path_;
    struct CacheEntry {
        sqlite3_stmt* stmt;
        bool inUse;
    };
    std::unordered_map<std::string, CacheEntry> cache_;
};

// Hands each thread its own connection to one database file.
class DbPool {
  public:
    explicit DbPool(std::string path);
    ~DbPool();
    DbPool(const DbPool&) = delete;
    DbPool& operator=(const DbPool&) = delete;
    // The calling thread's connection, opened on first use.
    Db& ForThisThread();
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    uint64_t id_;
};

}  // namespace ab::service
