/*
 * Runs the storage interface on libpq and listens for notifications on a separate connection. PgDb
 * translates and remembers SQL text, while PgStmt collects bound values as text and contacts the
 * server only at the first Step or Run, through Prepared and ExecPrepared. The whole result is
 * then held in memory and the column readers parse its text. PgListener shares no connection with
 * PgDb: its thread waits on a socket and a wake pipe, and reconnects by itself.
 */
#include "service/db_postgres.hpp"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "common/log.hpp"
#include "service/sql_dialect.hpp"

namespace ab::service {
namespace {

// Parameter types fixed when a statement is prepared: integers as bigint, numbers as double;
// text, blobs and NULL leave the type to the statement (a text value may well go to a date or
// a number column, as SQLite allows).
constexpr Oid kInt8 = 20;
constexpr Oid kFloat8 = 701;
constexpr Oid kUnknown = 0;

// libpq ends its messages with a newline, which would break up the exception text; null becomes an
// empty string.
std::string ErrorText(const char* raw) {
    std::string s = raw ? raw : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

DbError::Kind KindOf(PGconn* conn, PGresult* res) {
    // Checked first because an error raised by a lost connection may carry no SQLSTATE.
    if (PQstatus(conn) == CONNECTION_BAD) return DbError::Kind::Connection;
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    // 40001 serialization failure, 40P01 deadlock: the transaction can simply run again.
    if (state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0)) {
        return DbError::Kind::Retry;
    }
    return DbError::Kind::Other;
}

// Clears the result when the scope ends.
struct Result {
    PGresult* res;
    // PQclear accepts null, which libpq returns when it cannot build a result.
    ~Result() { PQclear(res); }
};

class PgDb;

// Lives for one borrow only; what gets reused is the translation and the server's prepared
// statement, both kept by PgDb. It must not outlive that PgDb, since db_ and sql_ point into it.
class PgStmt final : public StmtImpl {
  public:
    // Values start out empty, so a parameter that is never bound is sent as NULL.
    PgStmt(PgDb* db, const std::string* sql, int params)
        : db_(db),
          sql_(sql),
          values_(static_cast<size_t>(params)),
          types_(static_cast<size_t>(params), kUnknown) {}
    ~PgStmt() override { PQclear(res_); }

    void BindInt(int index, int64_t value) override { Set(index, std::to_string(value), kInt8); }
    void BindDouble(int index, double value) override {
        char buf[40];
        // Seventeen significant digits bring any finite double back exactly: 0.1 is sent as
        // 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", value);
        Set(index, buf, kFloat8);
    }
    void BindText(int index, std::string_view text) override {
        Set(index, std::string(text), kUnknown);
    }
    // Writes bytea's hex form: the bytes 10 and 255 become \x0aff. An empty blob becomes a bare
    // \x, which is distinct from NULL.
    void BindBlob(int index, const void* data, size_t size) override {
        static const char* hex = "0123456789abcdef";
        std::string text = "\\x";
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            text += hex[p[i] >> 4];
            text += hex[p[i] & 15];
        }
        Set(index, std::move(text), kUnknown);
    }
    void BindNull(int index) override {
        Check(index);
        values_[static_cast<size_t>(index - 1)].reset();
        types_[static_cast<size_t>(index - 1)] = kUnknown;
    }

    // Only the first call executes; later ones move row_ through the stored result. With two rows,
    // row_ goes from -1 to 0 and 1 (true), then 2 (false). Values bound after the first call take
    // effect only after Reset.
    bool Step() override {
        if (!res_) Execute();
        ++row_;
        return row_ < PQntuples(res_);
    }
    int Run() override {
        if (!res_) Execute();
        // PQcmdTuples gives the count as text, empty for commands that have none. A second Run
        // without Reset sends nothing and returns the same count.
        const char* n = PQcmdTuples(res_);
        return n && *n ? std::atoi(n) : 0;
    }
    void Reset() override {
        PQclear(res_);
        res_ = nullptr;
        row_ = -1;
        for (auto& v : values_) v.reset();
        std::fill(types_.begin(), types_.end(), kUnknown);
    }

    // Tries the forms from strict to loose. "42" parses whole as an integer; "12.50" stops at the
    // point, so it is parsed again as a double and truncated to 12.
    int64_t Int(int col) const override {
        if (IsNull(col)) return 0;
        std::string_view v = Value(col);
        if (v == "t") return 1;  // a comparison or EXISTS is a boolean here
        if (v == "f") return 0;
        int64_t out = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
        if (ec == std::errc() && p == v.data() + v.size()) return out;
        double d = 0;  // numeric results of SUM and AVG
        std::from_chars(v.data(), v.data() + v.size(), d);
        return static_cast<int64_t>(d);
    }
    double Double(int col) const override {
        if (IsNull(col)) return 0;
        std::string_view v = Value(col);
        double d = 0;
        std::from_chars(v.data(), v.data() + v.size(), d);
        return d;
    }
    std::string Text(int col) const override {
        if (IsNull(col)) return {};
        return std::string(Value(col));
    }
    // Relies on the hex output that Setup selects; a value without the \x prefix gives an empty
    // vector.
    std::vector<unsigned char> Blob(int col) const override {
        std::string_view v = Value(col);
        std::vector<unsigned char> out;
        if (v.size() < 2 || v[0] != '\\' || v[1] != 'x') return out;
        // Setting bit 0x20 turns upper-case letters into lower case, so both 'F' and 'f' give 5 +
        // 10 = 15.
        auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        for (size_t i = 2; i + 1 < v.size(); i += 2) {
            out.push_back(static_cast<unsigned char>(nibble(v[i]) * 16 + nibble(v[i + 1])));
        }
        return out;
    }
    // Also true when there is no current row or the column is past the end, so Int, Double and
    // Text return 0 or "" without reading the result.
    bool IsNull(int col) const override {
        return !res_ || row_ < 0 || row_ >= PQntuples(res_) || col >= PQnfields(res_) ||
               PQgetisnull(res_, row_, col);
    }
    // Known once the statement has run (the first Step).
    int ColumnCount() const override { return res_ ? PQnfields(res_) : 0; }
    void Release() override { delete this; }

  private:
    // Bind indexes start at 1; an index of 0 would wrap around in the index - 1 used to address
    // the vectors.
    void Check(int index) const {
        if (index < 1 || static_cast<size_t>(index) > values_.size()) {
            throw DbError("bind: no parameter " + std::to_string(index));
        }
    }
    void Set(int index, std::string value, Oid type) {
        Check(index);
        values_[static_cast<size_t>(index - 1)] = std::move(value);
        types_[static_cast<size_t>(index - 1)] = type;
    }
    std::string_view Value(int col) const {
        return std::string_view(PQgetvalue(res_, row_, col),
                                static_cast<size_t>(PQgetlength(res_, row_, col)));
    }
    void Execute();

    PgDb* db_;
    // Points into PgDb's translated_, whose elements keep their address when the map grows.
    const std::string* sql_;
    std::vector<std::optional<std::string>> values_;
    std::vector<Oid> types_;
    // Null until Execute succeeds, which is how Step and Run know whether to execute; owned here.
    PGresult* res_ = nullptr;
    int row_ = -1;
};

class PgDb final : public Db {
  public:
    // The base class gets the redacted URI, so Path() can go into messages. Reconnecting needs no
    // copy of the full one, as libpq keeps the parameters in conn_.
    PgDb(PGconn* conn, std::string uri) : Db(RedactUri(uri)), conn_(conn) {}
    ~PgDb() override { PQfinish(conn_); }

    Dialect Kind() const override { return Dialect::Postgres; }

    void ExecScript(const std::string& sql) override {
        EnsureConnected();
        // PQexec accepts several statements in one string, stops at the first error and returns
        // only the last result, so one check covers the script.
        Result r{PQexec(conn_, PostgresSchema(sql).c_str())};
        ExpectOk(r.res, "script");
    }

    int64_t LastInsertId() override {
        EnsureConnected();
        // lastval() is the latest value this session drew from any sequence. It raises an error
        // when there is none yet, where SQLite would return 0.
        Result r{PQexec(conn_, "SELECT lastval()")};
        ExpectOk(r.res, "last insert id");
        const char* v = PQgetvalue(r.res, 0, 0);
        return v ? std::atoll(v) : 0;
    }

    // The prepared statement for this text and these parameter types, prepared on first use.
    const std::string& Prepared(const std::string& sql, const std::vector<Oid>& types) {
        // Must come before the lookup: a reconnect empties prepared_, and a name found earlier
        // would belong to the lost session.
        EnsureConnected();
        // The types are part of the key because the server fixes them at prepare time. One text
        // bound once with an integer and once with a string gives the suffixes "20," and "0,",
        // hence two prepared statements.
        std::string key = sql;
        key += '\0';
        for (Oid t : types) key += std::to_string(t) + ",";
        auto it = prepared_.find(key);
        if (it != prepared_.end()) return it->second;
        // Numbering by size stays unique because entries are only added, or all cleared together
        // when a new session starts.
        std::string name = "s" + std::to_string(prepared_.size() + 1);
        Result r{PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(types.size()),
                           types.data())};
        ExpectOk(r.res, "prepare");
        return prepared_.emplace(std::move(key), std::move(name)).first->second;
    }

    // Parameters and results both travel as text, and a null pointer stands for SQL NULL. On
    // success the caller owns the result.
    PGresult* ExecPrepared(const std::string& name, const std::vector<const char*>& values) {
        PGresult* res = PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()),
                                       values.data(), nullptr, nullptr, 0);
        auto status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            // Message and kind are both read from the result, so they come before PQclear.
            std::string msg = ErrorText(PQresultErrorMessage(res));
            DbError::Kind kind = KindOf(conn_, res);
            PQclear(res);
            throw DbError("statement: " + msg, kind);
        }
        return res;
    }

  protected:
    // Only translates, without asking the server; an error in the SQL shows up at the first Step
    // or Run, not at Prepare.
    StmtImpl* PrepareImpl(std::string_view sql) override {
        auto it = translated_.find(std::string(sql));
        if (it == translated_.end()) {
            Translation t;
            t.text = PostgresStatement(sql, &t.params);
            it = translated_.emplace(std::string(sql), std::move(t)).first;
        }
        return new PgStmt(this, &it->second.text, it->second.params);
    }
    void BeginTransaction() override { Command("BEGIN ISOLATION LEVEL SERIALIZABLE"); }
    void CommitTransaction() override { Command("COMMIT"); }
    void RollbackTransaction() noexcept override {
        // On a broken connection there is nothing to send, as the server drops the transaction
        // with its session. ~Transaction has already cleared the flag, so the next statement may
        // reconnect.
        if (PQstatus(conn_) != CONNECTION_OK) return;
        PQclear(PQexec(conn_, "ROLLBACK"));
    }

  private:
    struct Translation {
        std::string text;
        int params = 0;
    };

    void Command(const char* sql) {
        EnsureConnected();
        Result r{PQexec(conn_, sql)};
        ExpectOk(r.res, sql);
    }

    // A null result counts as a failure too, since PQresultStatus reports it as a fatal error.
    void ExpectOk(PGresult* res, const char* what) {
        auto status = PQresultStatus(res);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        throw DbError(std::string(what) + ": " + ErrorText(PQresultErrorMessage(res)),
                      KindOf(conn_, res));
    }

    // A connection that broke (the server restarted, a network cut) is opened again before
    // the next statement; a transaction it was in is lost with it.
    void EnsureConnected() {
        // The status turns bad only once libpq has noticed the break, so the statement that hits
        // it fails and the next one reconnects.
        if (PQstatus(conn_) == CONNECTION_OK) return;
        if (InTransaction()) {
            // Reconnecting here would run the rest of the transaction's statements outside it.
            throw DbError("database connection lost inside a transaction",
                          DbError::Kind::Connection);
        }
        PQreset(conn_);
        // Prepared statements and session settings end with the old session, so names are
        // forgotten here and Setup runs again. The translations do not depend on a session and
        // stay.
        prepared_.clear();
        if (PQstatus(conn_) != CONNECTION_OK) {
            throw DbError("database connection lost: " + ErrorText(PQerrorMessage(conn_)),
                          DbError::Kind::Connection);
        }
        Setup();
    }

  public:
    // Needed after each connect: Blob can decode only hex output, and UTC keeps timestamps with
    // time zone from following the server's local setting.
    void Setup() {
        Result r{PQexec(conn_,
                        "SET client_min_messages = warning; SET bytea_output = hex; "
                        "SET TimeZone = 'UTC'")};
        ExpectOk(r.res, "session settings");
    }

  private:
    PGconn* conn_;
    std::unordered_map<std::string, Translation> translated_;
    std::unordered_map<std::string, std::string> prepared_;
};

// The parameter types are final only now, which is why preparing waits until here. The pointers in
// values refer to values_ and need to last only for the call. If either step throws, res_ stays
// null and a later Step tries again.
void PgStmt::Execute() {
    const std::string& name = db_->Prepared(*sql_, types_);
    std::vector<const char*> values;
    values.reserve(values_.size());
    for (const auto& v : values_) values.push_back(v ? v->c_str() : nullptr);
    res_ = db_->ExecPrepared(name, values);
    row_ = -1;
}

}  // namespace

std::string RedactUri(const std::string& uri) {
    std::string out = uri;
    size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        size_t start = scheme + 3;
        size_t at = out.find('@', start);
        size_t slash = out.find('/', start);
        if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
            size_t colon = out.find(':', start);
            if (colon != std::string::npos && colon < at) out.erase(colon, at - colon);
        }
    }
    // The password may also be a query parameter: ?password=pw&sslmode=require becomes
    // ?&sslmode=require.
    size_t pw = out.find("password=");
    if (pw != std::string::npos) {
        size_t end = out.find('&', pw);
        out.erase(pw, end == std::string::npos ? std::string::npos : end - pw);
    }
    return out;
}

std::unique_ptr<Db> OpenPostgres(const std::string& uri) {
    PGconn* conn = PQconnectdb(uri.c_str());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        std::string msg = conn ? ErrorText(PQerrorMessage(conn)) : "out of memory";
        PQfinish(conn);
        throw DbError("cannot open database " + RedactUri(uri) + ": " + msg,
                      DbError::Kind::Connection);
    }
    // PgDb takes over the connection before Setup, so a failure there still closes it.
    auto db = std::make_unique<PgDb>(conn, uri);
    db->Setup();
    return db;
}

PgListener::PgListener(std::string uri, std::string channel,
                       std::function<void(std::string)> onNotify)
    : uri_(std::move(uri)), channel_(std::move(channel)), onNotify_(std::move(onNotify)) {}

// Destroying a std::thread that is still joinable would end the process.
PgListener::~PgListener() {
    Stop();
}

namespace {
bool Listen(PGconn* conn, const std::string& channel) {
    // LISTEN takes no bound parameters, so the name is quoted as an identifier. Quoting also keeps
    // its case, so senders must use exactly the same spelling.
    char* quoted = PQescapeIdentifier(conn, channel.c_str(), channel.size());
    if (!quoted) return false;
    std::string sql = std::string("LISTEN ") + quoted;
    PQfreemem(quoted);
    Result r{PQexec(conn, sql.c_str())};
    return PQresultStatus(r.res) == PGRES_COMMAND_OK;
}
}  // namespace

void PgListener::Start() {
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw DbError("cannot make the listener's wake pipe");
    PGconn* conn = PQconnectdb(uri_.c_str());
    if (PQstatus(conn) != CONNECTION_OK || !Listen(conn, channel_)) {
        std::string msg = ErrorText(PQerrorMessage(conn));
        PQfinish(conn);
        throw DbError("cannot listen for events on " + RedactUri(uri_) + ": " + msg,
                      DbError::Kind::Connection);
    }
    // Set before the thread starts; from then on only Run touches conn_, until Stop has joined the
    // thread.
    conn_ = conn;
    thread_ = std::thread([this] { Run(); });
}

// May be called repeatedly, as each part is skipped once done. It must not be called from
// onNotify, because the thread would then join itself. The connection and the pipe are released
// only after the join, since Run uses both.
void PgListener::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        // The byte is never read, so the pipe stays readable and wakes whichever poll Run reaches
        // next.
        char c = 1;
        (void)!::write(wake_[1], &c, 1);
        thread_.join();
    }
    if (conn_) PQfinish(static_cast<PGconn*>(conn_));
    conn_ = nullptr;
    for (int& fd : wake_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

// Each pass either reconnects, when conn_ is null, or waits for input. A lost connection only sets
// conn_ to null and leaves the rest to the next pass.
void PgListener::Run() {
    int backoffMs = 100;
    while (!stop_) {
        auto* conn = static_cast<PGconn*>(conn_);
        if (!conn) {
            conn = PQconnectdb(uri_.c_str());
            if (PQstatus(conn) == CONNECTION_OK && Listen(conn, channel_)) {
                ab::log::Line("event listener connected again");
                conn_ = conn;
                backoffMs = 100;
            } else {
                PQfinish(conn);
                // Waits on the wake pipe instead of sleeping, so Stop need not sit out the delay.
                pollfd w{wake_[0], POLLIN, 0};
                ::poll(&w, 1, backoffMs);
                // Delays grow 100, 200, 400, 800, 1600, 3200 and then stay at 5000 ms until a
                // connection succeeds.
                backoffMs = std::min(backoffMs * 2, 5000);
                continue;
            }
        }
        pollfd fds[2] = {{PQsocket(conn), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A negative result, such as an interrupting signal, leaves revents unusable, so the pass
        // starts over.
        if (::poll(fds, 2, 1000) < 0) continue;
        if (fds[1].revents) break;
        if (!fds[0].revents) continue;
        if (!PQconsumeInput(conn)) {
            ab::log::Line("event listener lost its connection: " + ErrorText(PQerrorMessage(conn)));
            PQfinish(conn);
            conn_ = nullptr;
            continue;
        }
        // One read can bring several notifications. All are taken now, because poll does not
        // report what libpq has already buffered.
        while (PGnotify* n = PQnotifies(conn)) {
            std::string payload = n->extra ? n->extra : "";
            PQfreemem(n);
            // Runs on the listener thread: a slow callback delays later events, and an exception
            // escaping it would end the process.
            onNotify_(std::move(payload));
        }
    }
}

}  // namespace ab::service
