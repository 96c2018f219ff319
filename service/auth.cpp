/*
 * Signs parents in and up, issues session keys and finds the session behind a key. Login proves
 * the identity first, by password or by provider token, and only then stores a session and builds
 * the answer in one transaction of their own. Password hashing goes through process-wide slots and
 * a per-second budget, while failed attempts are counted in the database. The client gets the
 * plain session key and the database its digest, so LookupSession hashes what it receives and
 * searches for that. RegisterCoreRoutes ties these steps to their routes.
 */
#include "service/auth.hpp"

#include <openssl/sha.h>
#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "common/log.hpp"
#include "protocol/records/client_info.hpp"
#include "protocol/routes.hpp"
#include "service/admin.hpp"
#include "service/providers/token_check.hpp"
#include "service/worker_pool.hpp"

namespace ab::service {
namespace {

int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

// If the initialiser throws, the flag stays unset and the next caller tries again. sodium_init
// returns 1 when the library is already set up, so only a negative result is a failure.
void InitSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    });
}

// A session is touched at most this often by ordinary requests; heartbeat always touches it.
constexpr int64_t kRefreshEverySeconds = 15;
constexpr int kMaxSessionsPerParent = 20;
constexpr size_t kMinPasswordCharacters = 8;

// Characters, not bytes: "ş" is one character in two UTF-8 bytes.
size_t CharacterCount(std::string_view utf8) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. For C5 9F, 0xC5 & 0xC0 is
    // 0xC0 and counts, 0x9F & 0xC0 is 0x80 and does not.
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// Password hashes at once in this process (each takes 64 MiB and tens of milliseconds of one
// core), and how many more may wait for a turn before the busy answer.
class HashSlots {
  public:
    void SetCapacity(size_t n) {
        std::lock_guard lock(mu_);
        // At least one slot, because with a capacity of zero the wait in Acquire could never end.
        capacity_ = std::max<size_t>(1, n);
    }
    void Acquire() {
        std::unique_lock lock(mu_);
        // Throws before any counter changes, so there is nothing to undo. With a capacity of 4,
        // four callers hash, sixteen wait and the next one is refused.
        if (inUse_ >= capacity_ && waiting_ >= 4 * capacity_) throw ServiceBusy();
        ++waiting_;
        // The condition is checked again after each wake-up: another caller may have taken the
        // slot between the notification and this thread getting the lock.
        freed_.wait(lock, [&] { return inUse_ < capacity_; });
        --waiting_;
        ++inUse_;
    }
    void Release() {
        {
            std::lock_guard lock(mu_);
            --inUse_;
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // held mutex. One freed slot can serve one waiter.
        freed_.notify_one();
    }

  private:
    std::mutex mu_;
    std::condition_variable freed_;
    size_t capacity_ = UsableCores();
    size_t inUse_ = 0, waiting_ = 0;
};

// Built on first use, which the language makes thread-safe, and shared by all hashing in the
// process.
HashSlots& Slots() {
    static HashSlots slots;
    return slots;
}

// Holds a slot for the length of a scope, also when the scope ends by an exception. If Acquire
// throws, the object was never constructed, so its destructor does not give back a slot that was
// not taken. A copy would release the same slot twice, hence the deleted operations.
struct HashTurn {
    HashTurn() { Slots().Acquire(); }
    ~HashTurn() { Slots().Release(); }
    HashTurn(const HashTurn&) = delete;
    HashTurn& operator=(const HashTurn&) = delete;
};

// Failed sign-ins per account, shared by every process on the database; the account is named
// by a digest so mistyped identifiers are not kept in the clear.
std::string AccountKey(LoginKind kind, const std::string& identifier) {
    // The kind number keeps equal identifiers of different kinds apart: an e-mail entry starts
    // with "6:", a phone entry with "7:".
    std::string text = std::to_string(static_cast<int>(kind)) + ":" + identifier;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    char hex[2 * SHA256_DIGEST_LENGTH + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// Counts failures in a sliding window, so an account opens again as its old rows age out. Login
// refuses a locked account before it reaches RecordFailure, so attempts during the lock do not
// prolong it. A limit of zero or less switches the check off.
bool AccountLocked(Db& db, const std::string& account, const ServiceConfig& cfg) {
    if (cfg.accountFailures <= 0) return false;
    int64_t since = Now() - cfg.accountFailureWindowSeconds;
    auto failures = db.QueryInt(
        "SELECT COUNT(*) FROM login_failures WHERE account = ? AND failed_at > ?", account, since);
    return failures.value_or(0) >= cfg.accountFailures;
}

void RecordFailure(Db& db, const std::string& account, const ServiceConfig& cfg) {
    int64_t now = Now();
    db.Run("INSERT INTO login_failures(account, failed_at) VALUES(?, ?)", account, now);
    // Old rows of this account go now; everyone's now and then.
    int64_t since = now - cfg.accountFailureWindowSeconds;
    // The complement of the `>` in AccountLocked: a row removed here has already stopped counting.
    db.Run("DELETE FROM login_failures WHERE account = ? AND failed_at <= ?", account, since);
    // About one failure in 64 pays for the sweep over all accounts, which also removes rows of
    // accounts that nobody tries again.
    if (randombytes_uniform(64) == 0) {
        db.Run("DELETE FROM login_failures WHERE failed_at <= ?", since);
    }
}

// The password checks this process makes per second, at most; the rest is answered busy
// before any hashing, so a flood costs little more than its connections.
class SignInBudget {
  public:
    // Works out the rate from the config on each call. With no explicit rate, 4 threads give 40
    // checks per second, or 4000 with fastHash; an explicit rate is used as it is.
    bool Take(const ServiceConfig& cfg) {
        int rate = cfg.loginBudgetPerSecond;
        if (rate <= 0) {
            int threads =
                cfg.signInThreads > 0 ? cfg.signInThreads : static_cast<int>(UsableCores());
            rate = 10 * threads;
            // The budget stands for the hashing cost; the minimal cost of test runs is about a
            // hundredth of the real one.
            if (cfg.fastHash) rate *= 100;
        }
        if (limiter_.Rate() != rate) limiter_.SetRate(rate);
        // The constant key makes all callers draw on one common allowance rather than one per
        // account or client.
        return limiter_.Allow("sign-in");
    }

  private:
    RateLimiter limiter_{1};
};

std::string DummyHash(bool fast) {
    // Verifying an unknown account against this costs what a real check costs, so the answer
    // time does not tell which identifiers exist; with the test cost, real checks are cheap too.
    if (fast) {
        // Each cost level has its own hash, made on first use and then reused. Making it takes a
        // hash slot and may throw ServiceBusy; the static then stays uninitialised and the next
        // call tries again.
        static const std::string cheap = HashPassword("no such account", true);
        return cheap;
    }
    static const std::string hash = HashPassword("no such account", false);
    return hash;
}

// Login gives this one text both for an unknown account and for a wrong password, so the wording
// must not hint at which it was.
const char* WrongCredentials(LoginKind kind) {
    return kind == LoginKind::Phone ? "Telefon numarası veya şifre hatalı."
                                    : "E-posta adresi veya şifre hatalı.";
}

const char* AlreadyRegistered(LoginKind kind) {
    return kind == LoginKind::Phone ? "Bu telefon numarası ile kayıtlı bir hesap zaten var."
                                    : "Bu e-posta adresi ile kayıtlı bir hesap zaten var.";
}

// Call it in the same transaction as AddMethod; otherwise a failure in between leaves a parent
// with no way to sign in. The new id has to be read before anything else is inserted on this
// connection.
int64_t CreateParent(Db& db, const protocol::Params& p) {
    db.Run("INSERT INTO parents(first_name, last_name, email, created_at) VALUES(?, ?, ?, ?)",
           p.GetOr("k"), p.GetOr("l"), p.GetOr("j"), Now());
    return db.LastInsertId();
}

// The hash is nullopt for provider accounts, which have no password here.
void AddMethod(Db& db, int64_t parentId, LoginKind kind, const std::string& identifier,
               const std::optional<std::string>& hash) {
    db.Run(
        "INSERT INTO sign_in_methods(parent_id, kind, identifier, password_hash, created_at) "
        "VALUES(?, ?, ?, ?, ?)",
        parentId, static_cast<int>(kind), identifier, hash, Now());
}

// Returns the plain key, which exists only in this return value: the row holds its digest, so a
// lost key cannot be read back and the client must sign in again.
std::string CreateSession(Db& db, int64_t parentId, LoginKind kind, const protocol::Params& p,
                          int ttlSeconds) {
    std::string key = NewSessionKey();
    auto hash = HashSessionKey(key);
    Stmt s = db.Prepare(
        "INSERT INTO sessions(parent_id, key_hash, login_kind, device_id, previous_device_id, "
        "device_model, os, client_type, app_version, created_at, last_seen, expires_at) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int64_t now = Now();
    s.Bind(1, parentId).BindBlob(2, hash.data(), hash.size()).Bind(3, static_cast<int>(kind));
    s.Bind(4, p.GetOr("e")).Bind(5, p.GetOr("n")).Bind(6, p.GetOr("f")).Bind(7, p.GetOr("g"));
    s.Bind(8, p.GetInt("h").value_or(0)).Bind(9, p.GetOr("i"));
    s.Bind(10, now).Bind(11, now).Bind(12, now + ttlSeconds);
    s.Run();
    // Every app start signs in again, so old sessions pile up: drop the expired ones and keep
    // only the newest few per parent.
    db.Run("DELETE FROM sessions WHERE parent_id = ? AND expires_at <= ?", parentId, now);
    // Runs after the insert, so the new session is one of those kept: a parent with 20 live
    // sessions loses the one with the lowest id on the next sign-in. The order is by id, not by
    // last use, so an old session can go although it is still active.
    db.Run(
        "DELETE FROM sessions WHERE parent_id = ? AND id NOT IN "
        "(SELECT id FROM sessions WHERE parent_id = ? ORDER BY id DESC LIMIT ?)",
        parentId, parentId, kMaxSessionsPerParent);
    return key;
}

// Not a pure read: it also marks pending analytics events as delivered. The caller must commit
// that together with the session, so that a failed login leaves the events pending for the next
// one.
nlohmann::json LoginAnswer(Db& db, int64_t parentId, const std::string& key,
                           const ServiceConfig& cfg, const RouteRegistry& registry) {
    protocol::ClientInfo info;
    info.apiUri = protocol::Text(cfg.ApiBase());
    info.staticUri = protocol::Text(cfg.StaticBase());
    info.velKey = protocol::Text(key);
    info.segment = static_cast<int32_t>(
        db.QueryInt("SELECT segment FROM parents WHERE id = ?", parentId).value_or(0));
    info.id = static_cast<int32_t>(parentId);
    info.curVer = cfg.curVer;
    try {
        info.hasKid = db.QueryInt("SELECT 1 FROM parent_kids WHERE parent_id = ? LIMIT 1", parentId)
                          .has_value();
    } catch (const DbError&) {
        // No kid tables in this build: no kids.
    }
    info.imageUri = protocol::Text(cfg.ImageBase());
    info.aR = cfg.askRating;
    info.cv = protocol::Text("");
    {
        Stmt s = db.Prepare(
            "SELECT id, name, param, value FROM analytics_events "
            "WHERE parent_id = ? AND delivered_at IS NULL ORDER BY id");
        s.Bind(1, parentId);
        std::vector<int64_t> ids;
        std::vector<protocol::FirebaseEventLogs> events;
        while (s.Step()) {
            ids.push_back(s.Int(0));
            protocol::FirebaseEventLogs e;
            e.m = protocol::Text(s.Text(1));
            e.s = protocol::Text(s.Text(2));
            e.v = static_cast<int32_t>(s.Int(3));
            events.push_back(std::move(e));
        }
        // The ids were collected first so that the read is finished before the updates change the
        // very rows it selects on.
        s.Reset();
        for (int64_t id : ids) {
            db.Run("UPDATE analytics_events SET delivered_at = ? WHERE id = ?", Now(), id);
        }
        // Sent once: the app records them right after this login.
        if (!events.empty()) info.fbe = std::move(events);
    }
    nlohmann::json a = protocol::ToJsonValue(info);
    // Runs last, on the finished JSON, so a decorator can see and change the fields set above.
    for (const auto& decorate : registry.LoginDecorators()) decorate(db, parentId, cfg, a);
    return a;
}

// The password branch and the provider branch both end with a parent id; session and answer are
// then made the same way for either. Bad input and wrong credentials come back as Err, while
// overload and a locked account are thrown as ServiceBusy.
nlohmann::json Login(RouteContext& ctx, const RouteRegistry& registry, SignInBudget& budget) {
    const protocol::Params& p = ctx.params;
    // A missing number becomes 0, which is no known kind and is refused below.
    auto kind = LoginKindFromNumber(p.GetInt("a").value_or(0));
    if (!kind) return Err("Geçersiz giriş yöntemi.");
    std::string raw = p.GetOr("b");
    if (raw.empty()) return Err("Doldurulması gereken alanlar boş bırakılamaz!");
    // Sign-up and sign-in both use the normalised form, so an address typed in another letter case
    // finds the same account. The provider check gets the raw text.
    std::string identifier = NormalizeIdentifier(*kind, raw);
    Db& db = ctx.db;
    int64_t parentId = 0;

    if (!IsProvider(*kind)) {
        std::string password = p.GetOr("c");
        if (password.empty()) return Err("Doldurulması gereken alanlar boş bırakılamaz!");
        if (p.Has("j")) {  // sign-up
            if (p.GetOr("k").empty()) return Err("Doldurulması gereken alanlar boş bırakılamaz!");
            if (CharacterCount(password) < kMinPasswordCharacters) {
                return Err("Şifre en az 8 karakter olmalıdır.");
            }
            // Taken after the cheap field checks, so an incomplete form does not use up the
            // budget.
            if (!budget.Take(ctx.cfg)) throw ServiceBusy();
            // Hashed before the transaction opens, since it may wait for a slot and is slow by
            // design. The price is that an identifier already registered costs a hash too.
            std::string hash = HashPassword(password, ctx.cfg.fastHash);
            Transaction tx(db);
            // The check and both inserts share the transaction; the early return leaves it without
            // a commit.
            if (db.QueryInt("SELECT 1 FROM sign_in_methods WHERE kind = ? AND identifier = ?",
                            static_cast<int>(*kind), identifier)) {
                return Err(AlreadyRegistered(*kind));
            }
            parentId = CreateParent(db, p);
            AddMethod(db, parentId, *kind, identifier, hash);
            tx.Commit();
            ab::log::Line("parent signed up");
        } else {
            // Refused before any hashing: an account under attack, or more checks than this
            // process takes. Unknown accounts count the same, so the answer tells nothing.
            std::string account = AccountKey(*kind, identifier);
            // The order matters: a locked account is refused without drawing on the budget. Both
            // cases throw the same error, so the caller cannot tell a lock from load.
            if (AccountLocked(db, account, ctx.cfg) || !budget.Take(ctx.cfg)) {
                throw ServiceBusy();
            }
            Stmt s = db.Prepare(
                "SELECT parent_id, password_hash FROM sign_in_methods "
                "WHERE kind = ? AND identifier = ?");
            s.BindAll(static_cast<int>(*kind), identifier);
            std::optional<int64_t> found;
            // Starts with the dummy and is replaced only by a row that has a password. A row
            // without one is handled like an unknown account.
            std::string hash = DummyHash(ctx.cfg.fastHash);
            if (s.Step() && !s.IsNull(1)) {
                found = s.Int(0);
                hash = s.Text(1);
            }
            // Ends the read before the slow verification, so the statement is not held open while
            // this thread waits or hashes.
            s.Reset();
            // VerifyPassword must stay the first operand: with the order swapped, an unknown
            // account would skip the hash and answer sooner. The test of `found` is still needed,
            // because the text behind the dummy hash would verify against it.
            if (!VerifyPassword(password, hash) || !found) {
                RecordFailure(db, account, ctx.cfg);
                return Err(WrongCredentials(*kind));
            }
            // A success clears the count, so occasional typing errors do not add up to a lock.
            db.Run("DELETE FROM login_failures WHERE account = ?", account);
            parentId = *found;
        }
    } else {
        // The id alone proves nothing: the provider must confirm the token that came with it.
        if (auto refused = providers::RefuseUnprovenIdentity(ctx.cfg, *kind, raw,
                                                             p.GetOr(providers::kTokenParam))) {
            return Err(*refused);
        }
        // Finding and creating are one step here: the first proven sign-in with a provider
        // identity creates the parent, without a separate sign-up.
        Transaction tx(db);
        auto found =
            db.QueryInt("SELECT parent_id FROM sign_in_methods WHERE kind = ? AND identifier = ?",
                        static_cast<int>(*kind), identifier);
        if (found) {
            parentId = *found;
        } else {
            parentId = CreateParent(db, p);
            AddMethod(db, parentId, *kind, identifier, std::nullopt);
            ab::log::Line("parent created by provider sign-in");
        }
        tx.Commit();
    }

    // The session row, the delivered marks and any writes of the decorators on this connection are
    // committed together. An account created above is already committed, so if this part fails the
    // parent can simply sign in again.
    Transaction tx(db);
    std::string key = CreateSession(db, parentId, *kind, p, ctx.cfg.sessionTtlSeconds);
    nlohmann::json answer = LoginAnswer(db, parentId, key, ctx.cfg, registry);
    tx.Commit();
    return answer;
}

}  // namespace

// A switch instead of a cast, so an arbitrary number from the request cannot become an enum value
// outside the known set.
std::optional<LoginKind> LoginKindFromNumber(int64_t n) {
    switch (n) {
        case 3:
            return LoginKind::Facebook;
        case 4:
            return LoginKind::Google;
        case 5:
            return LoginKind::Twitter;
        case 6:
            return LoginKind::Email;
        case 7:
            return LoginKind::Phone;
        default:
            return std::nullopt;
    }
}

// Chooses between password and token in Login. A new provider kind left out here would be asked
// for a password.
bool IsProvider(LoginKind kind) {
    return kind == LoginKind::Facebook || kind == LoginKind::Google || kind == LoginKind::Twitter;
}

std::string NormalizeIdentifier(LoginKind kind, std::string_view identifier) {
    std::string out(identifier);
    if (kind == LoginKind::Email) {
        for (char& c : out) {
            // Independent of the locale, so "I" becomes "i" under Turkish settings too. Bytes of
            // multi-byte UTF-8 characters lie outside A to Z and stay as they are.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

void SetHashConcurrency(size_t n) {
    Slots().SetCapacity(n);
}

// The text carries the salt and the cost settings, so it is all that VerifyPassword needs, and
// hashing the same password twice gives different texts. Throws ServiceBusy when no slot can be
// had and runtime_error when hashing fails.
std::string HashPassword(std::string_view password, bool fast) {
    InitSodium();
    HashTurn turn;
    char out[crypto_pwhash_STRBYTES];
    unsigned long long ops = fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    size_t mem = fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("password hashing ran out of memory");
    }
    return out;
}

// Needs no `fast` flag because the cost is read from the hash itself. A malformed hash gives
// false, just like a wrong password.
bool VerifyPassword(std::string_view password, const std::string& hash) {
    InitSodium();
    HashTurn turn;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string NewSessionKey() {
    InitSodium();
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    // The buffer's 65th byte is the terminating zero, which is left out of the key.
    return std::string(hex, 64);
}

// Unsalted and quick on purpose: a key is 32 random bytes, so guessing is hopeless without a slow
// hash, and equal keys must give equal digests for the lookup by key_hash to work.
std::array<unsigned char, 32> HashSessionKey(std::string_view key) {
    std::array<unsigned char, 32> out{};
    SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), out.data());
    return out;
}

std::optional<SessionInfo> LookupSession(Db& db, std::string_view key, int ttlSeconds) {
    // Overlong input is refused before any hashing or query; keys from NewSessionKey have 64
    // characters.
    if (key.empty() || key.size() > 256) return std::nullopt;
    auto hash = HashSessionKey(key);
    Stmt s = db.Prepare(
        "SELECT id, parent_id, key_hash, last_seen, expires_at FROM sessions WHERE key_hash = ?");
    s.BindBlob(1, hash.data(), hash.size());
    if (!s.Step()) return std::nullopt;
    SessionInfo info{s.Int(0), s.Int(1)};
    std::vector<unsigned char> stored = s.Blob(2);
    int64_t lastSeen = s.Int(3);
    int64_t expires = s.Int(4);
    s.Reset();
    InitSodium();
    // The size is tested first because the comparison reads 32 bytes from both sides.
    if (stored.size() != hash.size() || sodium_memcmp(stored.data(), hash.data(), 32) != 0) {
        return std::nullopt;
    }
    int64_t now = Now();
    // A session ends in the very second of its expiry, as in CreateSession's clean-up, and its row
    // is removed on the spot.
    if (expires <= now) {
        db.Run("DELETE FROM sessions WHERE id = ?", info.sessionId);
        return std::nullopt;
    }
    // With last_seen at 1000, a request at 1014 writes nothing and one at 1015 moves the expiry to
    // 1015 + ttlSeconds. A session can therefore end up to 15 seconds earlier than ttlSeconds
    // after its last request.
    if (now - lastSeen >= kRefreshEverySeconds) {
        db.Run("UPDATE sessions SET last_seen = ?, expires_at = ? WHERE id = ?", now,
               now + ttlSeconds, info.sessionId);
    }
    return info;
}

void RegisterCoreRoutes(RouteRegistry& registry) {
    // Login reads the decorators through this pointer on each request, so those added later are
    // included. The registry must outlive its handlers.
    const RouteRegistry* reg = &registry;
    // Shared so that copies of the handler still draw on one budget.
    auto budget = std::make_shared<SignInBudget>();
    registry.Register(
        std::string(protocol::apiKey_LOGIN),
        [reg, budget](RouteContext& ctx) { return Login(ctx, *reg, *budget); }, false,
        RouteLane::SignIn);
    // Finding the session already pushed its expiry forward (LookupSession), so a heartbeat
    // needs no work of its own; that keeps the busiest route free of writes.
    registry.Register(std::string(protocol::apiKey_HEARTBEAT),
                      [](RouteContext&) { return nlohmann::json::object(); });
    registry.Register(std::string(protocol::apiKey_LOGOUT), [](RouteContext& ctx) {
        // The row goes first, so the key can no longer open a new stream by the time the running
        // one is ended. Other sessions of the parent stay.
        ctx.db.Run("DELETE FROM sessions WHERE id = ?", ctx.sessionId);
        // A signed-out device gets none of the parent's events any more, in any process.
        if (ctx.events) ctx.events->End(ctx.db, SessionEventKey(ctx.sessionId));
        return nlohmann::json::object();
    });
    registry.AddHttpRoute("GET", "/events", [](HttpContext& ctx) {
        // This route reads the key from the header itself. Opening the stream counts as use of the
        // session and may extend it.
        auto session =
            LookupSession(ctx.db, ctx.request.Header("velKey"), ctx.cfg.sessionTtlSeconds);
        if (!session) return HttpResponse::Text(403, "no session");
        // The parent key selects the events to receive; the session key lets logout end this
        // stream without touching the parent's other devices.
        ctx.OpenEventStream(ParentEventKey(session->parentId), SessionEventKey(session->sessionId));
        HttpResponse res;
        res.body = ": open\n\n";  // lets the client know the stream is there
        return res;
    });
}

}  // namespace ab::service
