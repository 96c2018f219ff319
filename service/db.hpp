#pragma once
// Database access for the service, on SQLite (a file path) or PostgreSQL (a postgresql:// URI)
// behind one interface. Every statement is prepared and every value is bound: no SQL text is
// ever built from request data. Statements are written once, in SQLite's dialect with `?`
// placeholders; on PostgreSQL the storage layer rewrites what differs (`?` to `$n`,
// "INSERT OR IGNORE", the unix-time expression; see service/sql_dialect.hpp). One Db is one
// connection; use it from one thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ab::service {

// Any database failure. Route handlers may let it escape: the server answers with an `err`
// (after retrying the whole request when the failure says a retry can succeed).
class DbError : public std::runtime_error {
  public:
    enum class Kind {
        Other,
        Retry,       // a serialization failure or deadlock: run the transaction again
        Connection,  // the connection to the server broke
    };
    explicit DbError(const std::string& what, Kind kind = Kind::Other)
        : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }
    bool Retryable() const { return kind_ == Kind::Retry; }

  private:
    Kind kind_;
};

// What a backend implements for one prepared statement.
class StmtImpl {
  public:
    virtual ~StmtImpl() = default;
    virtual void BindInt(int index, int64_t value) = 0;
    virtual void BindDouble(int index, double value) = 0;
    virtual void BindText(int index, std::string_view text) = 0;
    virtual void BindBlob(int index, const void* data, size_t size) = 0;
    virtual void BindNull(int index) = 0;
    virtual bool Step() = 0;
    virtual int Run() = 0;
    virtual void Reset() = 0;
    virtual int64_t Int(int col) const = 0;
    virtual double Double(int col) const = 0;
    virtual std::string Text(int col) const = 0;
    virtual std::vector<unsigned char> Blob(int col) const = 0;
    virtual bool IsNull(int col) const = 0;
    virtual int ColumnCount() const = 0;
    // The Stmt is done with it: back to the connection's cache, or deleted.
    virtual void Release() = 0;
};

// A prepared statement borrowed from the connection's cache; reset and unbound when it dies.
// Bind indexes start at 1, column indexes at 0 (as in SQLite).
class Stmt {
  public:
    explicit Stmt(StmtImpl* impl) : impl_(impl) {}
    Stmt(Stmt&& other) noexcept : impl_(other.impl_) { other.impl_ = nullptr; }
    Stmt& operator=(Stmt&&) = delete;
    Stmt(const Stmt&) = delete;
    ~Stmt() {
        if (impl_) impl_->Release();
    }

    Stmt& Bind(int index, int64_t value) { return impl_->BindInt(index, value), *this; }
    Stmt& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
    Stmt& Bind(int index, bool value) { return Bind(index, static_cast<int64_t>(value)); }
    Stmt& Bind(int index, double value) { return impl_->BindDouble(index, value), *this; }
    Stmt& Bind(int index, std::string_view text) { return impl_->BindText(index, text), *this; }
    Stmt& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    Stmt& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
    Stmt& BindBlob(int index, const void* data, size_t size) {
        return impl_->BindBlob(index, data, size), *this;
    }
    Stmt& BindNull(int index) { return impl_->BindNull(index), *this; }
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
    bool Step() { return impl_->Step(); }
    // Steps to completion (for INSERT/UPDATE/DELETE); returns the number of changed rows.
    int Run() { return impl_->Run(); }
    void Reset() { impl_->Reset(); }

    int64_t Int(int col) const { return impl_->Int(col); }  // a boolean reads as 0 or 1
    double Double(int col) const { return impl_->Double(col); }
    std::string Text(int col) const { return impl_->Text(col); }  // NULL reads as ""
    std::vector<unsigned char> Blob(int col) const { return impl_->Blob(col); }
    bool IsNull(int col) const { return impl_->IsNull(col); }
    int ColumnCount() const { return impl_->ColumnCount(); }

  private:
    StmtImpl* impl_;
};

class Db;

// SQLite: BEGIN IMMEDIATE (one writer at a time). PostgreSQL: a SERIALIZABLE transaction; a
// conflict with a concurrent one fails with a retryable DbError, and the server runs the
// request again. Rolls back on destruction unless committed.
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
    enum class Dialect { Sqlite, Postgres };

    // A postgresql:// (or postgres://) URI opens a PostgreSQL connection; anything else is an
    // SQLite file, created when missing, with WAL, foreign keys on and a busy timeout
    // (":memory:" works for tests that need no second connection).
    static std::unique_ptr<Db> Open(const std::string& target);
    static bool IsPostgresTarget(std::string_view target);
    virtual ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    virtual Dialect Kind() const = 0;

    // Prepared once per connection and SQL text, then reused.
    Stmt Prepare(std::string_view sql) { return Stmt(PrepareImpl(sql)); }
    // For fixed DDL only (migrations): several statements, no parameters.
    virtual void ExecScript(const std::string& sql) = 0;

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
    bool InTransaction() const { return inTransaction_; }

    // The id of the row the last INSERT on this connection made (an AUTOINCREMENT column).
    virtual int64_t LastInsertId() = 0;
    // The file path, or the URI without its password.
    const std::string& Path() const { return path_; }

  protected:
    explicit Db(std::string path) : path_(std::move(path)) {}
    virtual StmtImpl* PrepareImpl(std::string_view sql) = 0;
    virtual void BeginTransaction() = 0;
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() noexcept = 0;

  private:
    friend class Transaction;
    std::string path_;
    bool inTransaction_ = false;
    std::vector<std::function<void()>> afterCommit_;
};

// Hands each thread its own connection to one database; with the worker threads that makes
// a pool of one connection per thread that uses the database. A connection that broke is
// opened again on the next use.
class DbPool {
  public:
    explicit DbPool(std::string target);
    ~DbPool();
    DbPool(const DbPool&) = delete;
    DbPool& operator=(const DbPool&) = delete;
    // The calling thread's connection, opened on first use.
    Db& ForThisThread();
    // Forgets the calling thread's connection (after it broke).
    void DropThisThread();
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    uint64_t id_;
};

}  // namespace ab::service
