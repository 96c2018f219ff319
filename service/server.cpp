/*
 * Runs the service as one process: it opens and migrates the database, starts the thread pools and
 * the HTTP server, and answers scrambled app calls, admin calls, media files and plain pages. A
 * request enters through OnExchange, which picks a path by prefix and queues the blocking work on
 * a pool; the job then sends the answer through the shared Exchange. App calls pass fault
 * switches, session lookup, rate limit and decoding before their handler runs. Start builds the
 * parts in order of dependency, and Stop drains connections and pools before it takes them down.
 */
#include "service/server.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <thread>

#include "common/log.hpp"
#include "protocol/routes.hpp"
#include "service/admin.hpp"
#include "service/auth.hpp"
#include "service/byte_ranges.hpp"
#include "service/db_postgres.hpp"
#include "service/http_server.hpp"
#include "service/migrations.hpp"
#include "service/routes/push.hpp"
#include "service/seed.hpp"
#include "service/static_files.hpp"
#include "service/worker_pool.hpp"

#if __has_include("service/routes/register.hpp")
#include "service/routes/register.hpp"
// Set only when the domain routes header exists, so the server also builds with the core routes
// alone; the constructor tests it.
#define AB_HAVE_DOMAIN_ROUTES 1
#endif

namespace ab::service {
namespace {

constexpr size_t kMaxPayload = 64 * 1024;
constexpr size_t kMaxHeaders = 8 * 1024;
// Limit on the `ed` query parameter before it is decoded; a longer one gets the unreadable answer
// without any decoding work.
constexpr size_t kMaxScrambledParams = 16 * 1024;
// Jobs waiting per worker thread before new requests get the busy answer.
constexpr size_t kQueuedPerWorker = 256;
// Sign-ins waiting per hashing thread; each costs tens of milliseconds, so a longer queue
// would only answer late instead of busy.
constexpr size_t kQueuedPerSignInThread = 4;
// Descriptors kept back from connections for database files, media files and the listener.
constexpr rlim_t kReservedDescriptors = 64;
// Handed to Drain as the time that open exchanges get before the pools are stopped.
constexpr auto kStopGrace = std::chrono::seconds(10);
// Runs of a request whose transaction lost a serialization conflict (PostgreSQL).
constexpr int kMaxAttempts = 5;

// These texts become the bodies of failed app calls. The busy one serves four cases: a forced
// fault, a full queue, the rate limit and a ServiceBusy thrown while the route runs.
const char* const kBusy = "Sunucu şu anda çok yoğun, lütfen biraz sonra tekrar deneyin.";
const char* const kSessionEnded = "Oturumunuz sona erdi, lütfen tekrar giriş yapın.";
const char* const kUnknownRoute = "Bilinmeyen bir istek gönderildi.";
const char* const kUnreadable = "İstek okunamadı.";
const char* const kInternal = "Bir hata oluştu, lütfen daha sonra tekrar deneyin.";

bool IsLoopback(const std::string& addr) {
    return addr == "127.0.0.1" || addr == "::1" || addr == "::ffff:127.0.0.1";
}

bool SameSecret(std::string_view a, std::string_view b) {
    // Compare digests so neither the content nor the length leaks through timing.
    unsigned char da[crypto_hash_sha256_BYTES], db[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(da, reinterpret_cast<const unsigned char*>(a.data()), a.size());
    crypto_hash_sha256(db, reinterpret_cast<const unsigned char*>(b.data()), b.size());
    // sodium_memcmp takes one length for both sides; the digests are always 32 bytes, whatever the
    // lengths of the inputs.
    return sodium_memcmp(da, db, sizeof da) == 0;
}

// Makes a listening address usable in a URL. Wildcards mean every interface and are no
// destination, so they become loopback; other IPv6 addresses get brackets to keep their colons
// apart from the port, as in fe80::1 to [fe80::1].
std::string HostForUrl(const std::string& host) {
    if (host == "0.0.0.0" || host.empty()) return "127.0.0.1";
    if (host == "::") return "[::1]";
    if (host.find(':') != std::string::npos) return "[" + host + "]";
    return host;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

size_t Cores() {
    return UsableCores();
}

// Event streams are connections held for hours: let the process have as many descriptors as
// the system allows it, and keep the connection limit below that.
int DescriptorBudget() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
    // A process may raise its soft limit up to the hard one without privileges. If that fails, the
    // old soft limit stays in `lim` and the budget is computed from it.
    if (lim.rlim_cur < lim.rlim_max) {
        rlimit raised = lim;
        raised.rlim_cur = lim.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
    }
    // With a limit of 1024, 960 are left for connections. At 128 or below, half is used instead,
    // so the subtraction can neither wrap around nor leave next to nothing: 100 gives 50.
    rlim_t usable = lim.rlim_cur > 2 * kReservedDescriptors ? lim.rlim_cur - kReservedDescriptors
                                                            : lim.rlim_cur / 2;
    // The cap also covers an unlimited setting, whose huge value would not fit an int.
    return static_cast<int>(std::min<rlim_t>(usable, 100000));
}

}  // namespace

// State shared by all requests. Members are destroyed in reverse order, so the HTTP server goes
// before the pools, and these before the database pool, events and registry that their jobs use.
struct Server::Impl {
    ServiceConfig cfg;
    RouteRegistry registry;
    FaultSwitches faults;
    // The starting rate is only a placeholder until Start sets the configured one.
    RateLimiter limiter{20};
    EventHub events;
    std::unique_ptr<DbPool> pool;
    std::unique_ptr<PgListener> listener;
    std::unique_ptr<WorkerPool> workers;
    std::unique_ptr<WorkerPool> signIn;
    std::unique_ptr<HttpServer> http;
    bool started = false;

    // Packs a protocol answer: the status travels in the STATUS header, not as the HTTP status, so
    // a busy call carries STATUS: 420. Invalid UTF-8 in the body is replaced while dumping, where
    // the default would throw. The plan can leave out the header or send unscrambled text, to test
    // how apps cope.
    HttpResponse Answer(const FaultPlan& plan, int status, const nlohmann::json& body) {
        // A handler that answers a plain text (the diagnostics route) has it sent as it is.
        std::string text =
            body.is_string() ? body.get<std::string>()
                             : body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        HttpResponse res;
        res.contentType = "text/plain";
        if (!plan.noStatus) res.headers.emplace_back("STATUS", std::to_string(status));
        if (plan.garble) {
            res.body = "this is not scrambled: " + text.substr(0, 8);
        } else {
            res.body = protocol::Encode(text, cfg.codecKey);
        }
        return res;
    }

    static HttpResponse NotFound() { return HttpResponse::Text(404, "not found"); }

    // Order matters: the fixed prefixes are tried before the registry, so a plain route under
    // /admin/, /img/ or /video/ is never reached. Under /api/ that holds for GET and HEAD only;
    // other methods fall through to the registry.
    void OnExchange(const std::shared_ptr<Exchange>& ex) {
        const HttpRequest& req = ex->Request();
        const std::string& p = req.path;
        bool get = req.method == "GET" || req.method == "HEAD";
        if (get && StartsWith(p, "/api/")) return Protocol(ex);
        if (StartsWith(p, "/admin/")) {
            // An empty token turns the admin paths off altogether: they answer 404 as if they did
            // not exist.
            if (cfg.adminToken.empty() || !(get || req.method == "POST")) {
                return ex->Respond(NotFound());
            }
            return OnWorker(ex, [this](const std::shared_ptr<Exchange>& e) { Admin(*e); });
        }
        if (StartsWith(p, "/img/") || StartsWith(p, "/video/")) {
            if (!get) return ex->Respond(NotFound());
            return OnWorker(ex, [this](const std::shared_ptr<Exchange>& e) { Static(*e); });
        }
        const RouteRegistry::HttpEntry* entry = registry.FindHttp(req.method, p);
        if (!entry) return ex->Respond(NotFound());
        // The job keeps a raw pointer to the entry, so registry entries must stay in place while
        // requests are served.
        OnWorker(ex, [this, entry](const std::shared_ptr<Exchange>& e) { Plain(*e, *entry); });
    }

    template <class Fn>
    void OnWorker(const std::shared_ptr<Exchange>& ex, Fn fn) {
        // The job owns a share of the exchange, which keeps it alive while it waits. When the
        // queue is full the job is refused and the 503 is sent at once.
        if (!workers->TryPost([ex, fn] { fn(ex); })) {
            ex->Respond(HttpResponse::Text(503, "busy"));
        }
    }

    void Protocol(const std::shared_ptr<Exchange>& ex) {
        std::string route = ex->Request().path.substr(5);  // after "/api/"
        // Taken once per request; the plan is then handed along, so a delayed request does not ask
        // the switches again.
        FaultPlan plan = faults.Take(route);
        if (plan.delayMs > 0) {
            FaultPlan rest = plan;
            // The delay is cleared because it has been served by the time Dispatch runs. After
            // waits without holding a pool thread.
            rest.delayMs = 0;
            return ex->After(std::chrono::milliseconds(plan.delayMs),
                             [this, ex, route, rest] { Dispatch(ex, route, rest); });
        }
        Dispatch(ex, route, plan);
    }

    void Dispatch(const std::shared_ptr<Exchange>& ex, const std::string& route,
                  const FaultPlan& plan) {
        // Forced faults come before the route lookup, so they work for unknown route names too.
        if (plan.drop) return ex->RespondBroken();
        if (plan.busy) return ex->Respond(Answer(plan, 420, Err(kBusy)));
        if (plan.forbidden) return ex->Respond(Answer(plan, 403, Err(kSessionEnded)));
        const RouteRegistry::Entry* entry = registry.Find(route);
        if (!entry) return ex->Respond(Answer(plan, 200, Err(kUnknownRoute)));
        // Sign-in routes have their own pool, so slow password hashing cannot fill the queue that
        // the other routes wait in.
        WorkerPool& lane = entry->lane == RouteLane::SignIn ? *signIn : *workers;
        // Route and plan are captured by value, because the caller's copies are gone when the job
        // runs.
        bool queued = lane.TryPost([this, ex, route, plan, entry] {
            ex->Respond(RunRoute(ex->Request(), route, plan, *entry));
        });
        if (!queued) ex->Respond(Answer(plan, 420, Err(kBusy)));
    }

    // A handler is one unit of work: when its transaction lost a conflict with a concurrent
    // one (PostgreSQL's serializable transactions), running it again sees the other's result.
    template <class Fn>
    auto WithRetries(Fn fn) -> decltype(fn()) {
        // At most five runs. The pause grows with the attempt, and its random part keeps two
        // rivals from colliding again in step: 2 to 6 ms after the first failure, 8 to 12 ms after
        // the fourth. Other errors, and the last conflict, go to the caller. `fn` must therefore
        // bear being run again from its start.
        for (int attempt = 1;; ++attempt) {
            try {
                return fn();
            } catch (const DbError& e) {
                if (!e.Retryable() || attempt >= kMaxAttempts) throw;
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(attempt * 2 + randombytes_uniform(5)));
            }
        }
    }

    // Runs on a pool thread and turns each failure it knows into an answer. The session is checked
    // first, then the rate, and only then is the input decoded, so refused calls cost little.
    HttpResponse RunRoute(const HttpRequest& req, const std::string& route, const FaultPlan& plan,
                          const RouteRegistry::Entry& entry) {
        try {
            Db& db = pool->ForThisThread();
            // Zeros mean no session; routes that need none pass them on to their handler.
            SessionInfo session{0, 0};
            if (entry.needsSession) {
                auto found = LookupSession(db, req.Header("velKey"), cfg.sessionTtlSeconds);
                if (!found) return Answer(plan, 403, Err(kSessionEnded));
                session = *found;
            }
            // The prefix keeps the two kinds of key apart: session 12 counts under s12, while a
            // caller without a session counts under its address, such as a10.0.0.5.
            std::string bucket = session.sessionId
                                     ? std::string("s").append(std::to_string(session.sessionId))
                                     : std::string("a").append(req.remoteAddress);
            // Logging out is what an app does on quitting, often right after a burst of other
            // requests: refusing it would leave the session open for nothing.
            bool limited = route != protocol::apiKey_LOGOUT;
            if (limited && !limiter.Allow(bucket)) return Answer(plan, 420, Err(kBusy));

            auto ed = req.Query("ed");
            if (!ed || ed->size() > kMaxScrambledParams) return Answer(plan, 200, Err(kUnreadable));
            auto text = protocol::Decode(*ed, cfg.codecKey);
            if (!text) return Answer(plan, 200, Err(kUnreadable));
            auto params = protocol::Params::Parse(*text);
            if (!params) return Answer(plan, 200, Err(kUnreadable));

            // The context is built anew for each attempt, so nothing stored in it by a lost run
            // reaches the next.
            nlohmann::json body = WithRetries([&] {
                RouteContext ctx{*params, session.parentId, db, cfg, session.sessionId, &events};
                return entry.handler(ctx);
            });
            // A handler that returns null or an array is answered with {}, so apps get an object
            // unless the route sends plain text.
            if (!body.is_object() && !body.is_string()) body = nlohmann::json::object();
            return Answer(plan, 200, body);
        } catch (const ServiceBusy&) {
            return Answer(plan, 420, Err(kBusy));
        } catch (const std::exception& e) {
            // The details go to the log only; the caller gets a general message.
            ab::log::Line("route " + route + " failed: " + e.what());
            return Answer(plan, 200, Err(kInternal));
        }
    }

    void Admin(Exchange& ex) {
        const HttpRequest& req = ex.Request();
        auto reply = [&](const AdminAnswer& a) {
            ex.Respond(HttpResponse::Json(a.httpStatus, a.body));
        };
        // Both checks must pass: the caller is on this machine and knows the token.
        if (!IsLoopback(req.remoteAddress)) return reply({403, {{"error", "loopback only"}}});
        if (!SameSecret(req.Header("X-Admin-Token"), cfg.adminToken)) {
            return reply({403, {{"error", "bad admin token"}}});
        }
        // Skips the seven characters of "/admin/".
        std::string_view action = std::string_view(req.path).substr(7);
        if (action == "notify") {
            // This action writes through the database and can lose a conflict, hence the retries;
            // the other actions get no database at all.
            return reply(WithRetries([&] {
                return routes::AdminNotify(pool->ForThisThread(), events, req.QueryParams());
            }));
        }
        reply(HandleAdmin(action, req.QueryParams(), faults, limiter, cfg.rateLimit));
    }

    void Static(Exchange& ex) {
        const HttpRequest& req = ex.Request();
        auto file = ResolveStaticFile(cfg.MediaDir(), req.path);
        if (!file) return ex.Respond(NotFound());
        int fd = ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC);
        // Type and size are read from the open descriptor, not the path, so they describe the very
        // file that is sent even if the path is replaced meanwhile. Directories and devices are
        // refused.
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) ::close(fd);
            return ex.Respond(NotFound());
        }
        auto size = static_cast<uint64_t>(st.st_size);
        HttpResponse head;
        head.contentType = file->contentType;
        head.headers.emplace_back("Accept-Ranges", "bytes");
        // Without validators of our own an If-Range can never be known to match: send it all.
        std::string range = req.Header("If-Range").empty() ? req.Header("Range") : std::string();
        // Works on the size read above. From here each path must either close `fd` or hand it on
        // in the slice.
        RangeDecision d = DecideRange(range, size);
        if (d.kind == RangeDecision::Unsatisfiable) {
            ::close(fd);
            head.status = 416;
            // The star form tells the client the real size, so that it can ask again with a range
            // that fits.
            head.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
            return ex.Respond(std::move(head));
        }
        FileSlice slice{fd, 0, size};
        if (d.kind == RangeDecision::Partial) {
            head.status = 206;
            // The last position is inclusive: offset 200 and length 100 in a file of 1000 bytes
            // give "bytes 200-299/1000".
            head.headers.emplace_back("Content-Range", "bytes " + std::to_string(d.offset) + "-" +
                                                           std::to_string(d.offset + d.length - 1) +
                                                           "/" + std::to_string(size));
            slice.offset = d.offset;
            slice.length = d.length;
        }
        ex.RespondFile(std::move(head), slice);
    }

    void Plain(Exchange& ex, const RouteRegistry::HttpEntry& entry) {
        try {
            Db& db = pool->ForThisThread();
            HttpContext ctx{ex.Request(), db, cfg, events, nullptr};
            HttpResponse res = WithRetries([&] {
                // The context outlives a single attempt here, so a stream left by a lost run must
                // be dropped before the handler runs again.
                ctx.stream.reset();
                return entry.handler(ctx);
            });
            // A handler asks for an event stream by setting ctx.stream; otherwise its response is
            // sent as an ordinary one.
            if (ctx.stream) return ex.RespondStream(std::move(res), std::move(ctx.stream));
            ex.Respond(std::move(res));
        } catch (const ServiceBusy&) {
            ex.Respond(HttpResponse::Text(503, "busy"));
        } catch (const std::exception& e) {
            ab::log::Line("page " + entry.path + " failed: " + e.what());
            ex.Respond(HttpResponse::Text(500, "internal error"));
        }
    }
};

Server::Server(ServiceConfig cfg) : impl_(std::make_unique<Impl>()) {
    impl_->cfg = std::move(cfg);
    RegisterCoreRoutes(impl_->registry);
#ifdef AB_HAVE_DOMAIN_ROUTES
    RegisterDomainRoutes(impl_->registry);
#endif
}

Server::~Server() {
    Stop();
}

// Add routes before Start: running requests hold pointers to the entries.
RouteRegistry& Server::Registry() {
    return impl_->registry;
}
EventHub& Server::Events() {
    return impl_->events;
}
// Needs an earlier Start, which creates the pool.
void Server::Publish(const std::string& key, const ServerEvent& ev) {
    impl_->events.Publish(impl_->pool->ForThisThread(), key, ev);
}
// Zero before Start and after Stop.
int Server::Port() const {
    return impl_->http ? impl_->http->Port() : 0;
}
std::string Server::ApiUrl() const {
    return impl_->cfg.ApiBase();
}
// Start fills in publicUrl when it was left empty, so read it afterwards.
const ServiceConfig& Server::Config() const {
    return impl_->cfg;
}
size_t Server::OpenConnections() const {
    return impl_->http ? impl_->http->OpenConnections() : 0;
}

// Does nothing when already started and throws runtime_error for a bad setup. The database is
// migrated and seeded before the HTTP server opens, so no request meets an old schema.
void Server::Start() {
    Impl& m = *impl_;
    if (m.started) return;
    ServiceConfig& cfg = m.cfg;
    if (cfg.dbPath.empty()) throw std::runtime_error("no database given (--db PATH)");
    bool shared = Db::IsPostgresTarget(cfg.dbPath);
    if (!shared && (cfg.dbPath == ":memory:" || cfg.dbPath.rfind("file:", 0) == 0)) {
        // Each worker thread opens its own connection; they must all reach one file.
        throw std::runtime_error("the database must be a file path");
    }
    // A negative result is the only failure; 1 means the library was already initialised.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    m.limiter.SetRate(cfg.rateLimit);
    m.pool = std::make_unique<DbPool>(cfg.dbPath);
    try {
        Db& db = m.pool->ForThisThread();
        ApplyMigrations(db, AllMigrations());
        if (cfg.seed == "demo") {
            SeedDemo(db, cfg);
        } else if (!cfg.seed.empty()) {
            // Not a DbError, so it passes the catch below without the "database:" prefix.
            throw std::runtime_error("unknown seed '" + cfg.seed + "' (known: demo)");
        }
    } catch (const DbError& e) {
        throw std::runtime_error(std::string("database: ") + e.what());
    }
    if (shared) {
        // Events go through the database to every process on it, this one included.
        m.events.SetRemotePublisher([](Db& db, const std::string& key, const std::string& text) {
            // The listener splits at the first newline, so the key must not contain one, while the
            // text may.
            std::string payload = key + "\n" + text;
            if (payload.size() > kMaxNotifyPayload) {
                throw DbError("an event of " + std::to_string(payload.size()) +
                              " bytes is too large for a shared database");
            }
            // Inside a transaction PostgreSQL delivers this only on commit, so an attempt that is
            // rolled back and retried announces nothing.
            db.Run("SELECT pg_notify(?, ?)", kEventChannel, payload);
        });
        m.listener =
            std::make_unique<PgListener>(cfg.dbPath, kEventChannel, [&m](std::string payload) {
                std::string_view all(payload);
                size_t nl = all.find('\n');
                // A payload without a newline has no key to deliver to and is ignored.
                if (nl == std::string_view::npos) return;
                std::string key(all.substr(0, nl)), text(all.substr(nl + 1));
                // Delivers only within this process; publishing here would send the event round
                // the database again.
                m.events.DeliverLocalText(key, text);
            });
        try {
            m.listener->Start();
        } catch (const DbError& e) {
            m.listener.reset();
            throw std::runtime_error(std::string("database: ") + e.what());
        }
    }

    HttpServerOptions opt;
    opt.host = cfg.host;
    opt.port = cfg.port;
    opt.tlsCert = cfg.tlsCert;
    opt.tlsKey = cfg.tlsKey;
    size_t cores = Cores();
    // One I/O thread per core up to four: on a small machine a single one would leave the
    // other cores to the workers and carry every connection's bytes (and TLS) alone.
    opt.ioThreads =
        cfg.ioThreads > 0 ? cfg.ioThreads : static_cast<int>(std::clamp<size_t>(cores, 1, 4));
    opt.requestTimeout = std::chrono::milliseconds(cfg.requestTimeoutMs);
    opt.writeTimeout = std::chrono::milliseconds(cfg.writeTimeoutMs);
    opt.maxHeaderBytes = kMaxHeaders;
    opt.maxBodyBytes = kMaxPayload;
    int budget = DescriptorBudget();
    // Zero or less means as many as the descriptors allow; a larger setting is cut to that budget.
    opt.maxConnections = cfg.maxConnections > 0 ? std::min(cfg.maxConnections, budget) : budget;
    opt.maxConnectionsPerAddress = cfg.maxConnectionsPerAddress;
    opt.eventHeartbeat = std::chrono::milliseconds(cfg.eventHeartbeatMs);
    opt.trustedProxies = cfg.trustedProxies;

    // PostgreSQL work waits on the database server, so more workers than cores keep the cores
    // busy; SQLite work runs on these cores and rarely waits, and more workers than cores only
    // add hand-offs between threads (on two cores, twice the requests per second with two).
    size_t threads = cfg.threads > 0 ? static_cast<size_t>(cfg.threads)
                     : shared        ? std::max<size_t>(8, 2 * cores)
                                     : std::max<size_t>(2, cores);
    // The queue is sized for at least eight threads: two workers still get 8 * 256 = 2048 places,
    // sixteen get 4096.
    m.workers = std::make_unique<WorkerPool>("worker", threads,
                                             std::max<size_t>(threads, 8) * kQueuedPerWorker);
    // One hashing thread per core unless configured; four of them let 16 sign-ins wait.
    size_t hashers = cfg.signInThreads > 0 ? static_cast<size_t>(cfg.signInThreads) : cores;
    SetHashConcurrency(hashers);
    // Hashing threads run at a lower priority, so that while sign-ins keep every core busy
    // the cheap requests (heartbeats above all) still get the processor first.
    m.signIn =
        std::make_unique<WorkerPool>("sign-in", hashers, hashers * kQueuedPerSignInThread, 5);

    // Created last, because its handler uses the pools as soon as the first connection arrives.
    m.http =
        std::make_unique<HttpServer>(opt, [&m](std::shared_ptr<Exchange> ex) { m.OnExchange(ex); });
    try {
        m.http->Start();
    } catch (...) {
        // The server goes first, since its handler refers to the pools. `started` is still false,
        // so Start can be called again.
        m.http.reset();
        m.workers.reset();
        m.signIn.reset();
        m.listener.reset();
        throw;
    }
    bool tls = !cfg.tlsCert.empty();
    if (cfg.publicUrl.empty()) {
        cfg.publicUrl = std::string(tls ? "https://" : "http://") + HostForUrl(cfg.host) + ":" +
                        std::to_string(m.http->Port());
    }
    m.started = true;
}

// Can be called at any time, also twice or after a failed Start, since each part is tested first.
// The HTTP server is drained before the pools stop but stopped after them, so that queued jobs can
// still send their answers.
void Server::Stop() {
    Impl& m = *impl_;
    if (m.http) m.http->Drain(kStopGrace);
    // Workers finish what is queued; their answers still reach the I/O threads.
    if (m.signIn) m.signIn->Stop();
    if (m.workers) m.workers->Stop();
    if (m.http) m.http->Stop();
    // Last, so that events published by the final jobs can still come back through the database.
    if (m.listener) m.listener->Stop();
    m.listener.reset();
    m.http.reset();
    m.signIn.reset();
    m.workers.reset();
    m.started = false;
}

}  // namespace ab::service
