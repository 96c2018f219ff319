// The one translation unit that includes cpp-httplib.
#include "service/server.hpp"

#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "common/log.hpp"
#include "service/admin.hpp"
#include "service/auth.hpp"
#include "service/migrations.hpp"
#include "service/seed.hpp"
#include "service/static_files.hpp"

#if __has_include("service/routes/register.hpp")
#include "service/routes/register.hpp"
#define AB_HAVE_DOMAIN_ROUTES 1
#endif

namespace ab::service {
namespace {

constexpr size_t kMaxPayload = 64 * 1024;
constexpr size_t kMaxScrambledParams = 16 * 1024;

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
    return sodium_memcmp(da, db, sizeof da) == 0;
}

std::string HostForUrl(const std::string& host) {
    if (host == "0.0.0.0" || host.empty()) return "127.0.0.1";
    if (host == "::") return "[::1]";
    if (host.find(':') != std::string::npos) return "[" + host + "]";
    return host;
}

}  // namespace

struct Server::Impl {
    ServiceConfig cfg;
    RouteRegistry registry;
    FaultSwitches faults;
    RateLimiter limiter{20};
    std::unique_ptr<DbPool> pool;
    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    int port = 0;
    bool started = false;

    void Answer(httplib::Response& res, const FaultPlan& plan, int status,
                const nlohmann::json& body) {
        // A handler that answers a plain text (the diagnostics route) has it sent as it is.
        std::string text =
            body.is_string() ? body.get<std::string>()
                             : body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        res.status = 200;
        if (!plan.noStatus) res.set_header("STATUS", std::to_string(status));
        if (plan.garble) {
            std::string garbled = "this is not scrambled: ";
            garbled += text.substr(0, 8);
            res.set_content(garbled, "text/plain");
        } else {
            res.set_content(protocol::Encode(text, cfg.codecKey), "text/plain");
        }
    }

    void Protocol(const httplib::Request& req, httplib::Response& res) {
        std::string route = req.path.substr(5);  // after "/api/"
        FaultPlan plan = faults.Take(route);
        if (plan.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(plan.delayMs));
        if (plan.drop) {
            // Headers go out, then the body stops short: the client sees a broken transfer.
            res.set_content_provider(1024, "text/plain",
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        if (plan.busy) return Answer(res, plan, 420, Err(kBusy));
        if (plan.forbidden) return Answer(res, plan, 403, Err(kSessionEnded));

        const RouteRegistry::Entry* entry = registry.Find(route);
        if (!entry) return Answer(res, plan, 200, Err(kUnknownRoute));

        try {
            Db& db = pool->ForThisThread();
            SessionInfo session{0, 0};
            if (entry->needsSession) {
                auto found =
                    LookupSession(db, req.get_header_value("velKey"), cfg.sessionTtlSeconds);
                if (!found) return Answer(res, plan, 403, Err(kSessionEnded));
                session = *found;
            }
            std::string bucket = session.sessionId
                                     ? std::string("s").append(std::to_string(session.sessionId))
                                     : std::string("a").append(req.remote_addr);
            if (!limiter.Allow(bucket)) return Answer(res, plan, 420, Err(kBusy));

            if (!req.has_param("ed")) return Answer(res, plan, 200, Err(kUnreadable));
            std::string ed = req.get_param_value("ed");
            if (ed.size() > kMaxScrambledParams) return Answer(res, plan, 200, Err(kUnreadable));
            auto text = protocol::Decode(ed, cfg.codecKey);
            if (!text) return Answer(res, plan, 200, Err(kUnreadable));
            auto params = protocol::Params::Parse(*text);
            if (!params) return Answer(res, plan, 200, Err(kUnreadable));

            RouteContext ctx{*params, session.parentId, db, cfg, session.sessionId};
            nlohmann::json body = entry->handler(ctx);
            if (!body.is_object() && !body.is_string()) body = nlohmann::json::object();
            return Answer(res, plan, 200, body);
        } catch (const std::exception& e) {
            ab::log::Line("route " + route + " failed: " + e.what());
            return Answer(res, plan, 200, Err(kInternal));
        }
    }

    void Admin(const httplib::Request& req, httplib::Response& res) {
        auto reply = [&](int status, const nlohmann::json& body) {
            res.status = status;
            res.set_content(body.dump(), "application/json");
        };
        if (!IsLoopback(req.remote_addr)) return reply(403, {{"error", "loopback only"}});
        if (!SameSecret(req.get_header_value("X-Admin-Token"), cfg.adminToken)) {
            return reply(403, {{"error", "bad admin token"}});
        }
        std::map<std::string, std::string> query;
        for (const auto& [k, v] : req.params) query.emplace(k, v);
        AdminAnswer a = HandleAdmin(std::string_view(req.path).substr(7), query, faults, limiter,
                                    cfg.rateLimit);
        reply(a.httpStatus, a.body);
    }

    void Static(const httplib::Request& req, httplib::Response& res) {
        auto file = ResolveStaticFile(cfg.MediaDir(), req.path);
        if (!file) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        std::string path = file->path;
        res.set_header("Accept-Ranges", "bytes");
        res.set_content_provider(file->size, file->contentType,
                                 [path](size_t offset, size_t length, httplib::DataSink& sink) {
                                     std::ifstream in(path, std::ios::binary);
                                     if (!in) return false;
                                     in.seekg(static_cast<std::streamoff>(offset));
                                     char buf[64 * 1024];
                                     while (length > 0 && in) {
                                         size_t want = std::min(length, sizeof buf);
                                         in.read(buf, static_cast<std::streamsize>(want));
                                         auto got = static_cast<size_t>(in.gcount());
                                         if (got == 0 || !sink.write(buf, got)) return false;
                                         length -= got;
                                     }
                                     return length == 0;
                                 });
    }

    httplib::Server::HandlerResponse Route(const httplib::Request& req, httplib::Response& res) {
        const std::string& p = req.path;
        bool get = req.method == "GET" || req.method == "HEAD";
        if (get && p.rfind("/api/", 0) == 0) {
            Protocol(req, res);
        } else if (p.rfind("/admin/", 0) == 0 && !cfg.adminToken.empty() &&
                   (get || req.method == "POST")) {
            Admin(req, res);
        } else if (get && (p.rfind("/img/", 0) == 0 || p.rfind("/video/", 0) == 0)) {
            Static(req, res);
        } else {
            res.status = 404;
            res.set_content("not found", "text/plain");
        }
        return httplib::Server::HandlerResponse::Handled;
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

RouteRegistry& Server::Registry() {
    return impl_->registry;
}
int Server::Port() const {
    return impl_->port;
}
std::string Server::ApiUrl() const {
    return impl_->cfg.ApiBase();
}
const ServiceConfig& Server::Config() const {
    return impl_->cfg;
}

void Server::Start() {
    Impl& m = *impl_;
    if (m.started) return;
    ServiceConfig& cfg = m.cfg;
    if (cfg.dbPath.empty()) throw std::runtime_error("no database given (--db PATH)");
    if (cfg.dbPath == ":memory:" || cfg.dbPath.rfind("file:", 0) == 0) {
        // Each worker thread opens its own connection; they must all reach one file.
        throw std::runtime_error("the database must be a file path");
    }
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    m.limiter.SetRate(cfg.rateLimit);
    m.pool = std::make_unique<DbPool>(cfg.dbPath);
    try {
        Db& db = m.pool->ForThisThread();
        ApplyMigrations(db, AllMigrations());
        if (cfg.seed == "demo") {
            SeedDemo(db, cfg);
        } else if (!cfg.seed.empty()) {
            throw std::runtime_error("unknown seed '" + cfg.seed + "' (known: demo)");
        }
    } catch (const DbError& e) {
        throw std::runtime_error(std::string("database: ") + e.what());
    }

    bool tls = !cfg.tlsCert.empty() || !cfg.tlsKey.empty();
    if (tls) {
        if (cfg.tlsCert.empty() || cfg.tlsKey.empty()) {
            throw std::runtime_error("--tls-cert and --tls-key go together");
        }
        auto ssl = std::make_unique<httplib::SSLServer>(cfg.tlsCert.c_str(), cfg.tlsKey.c_str());
        if (!ssl->is_valid()) {
            throw std::runtime_error("cannot load the TLS certificate or key");
        }
        m.http = std::move(ssl);
    } else {
        m.http = std::make_unique<httplib::Server>();
    }
    httplib::Server& http = *m.http;
    size_t threads = cfg.threads > 0 ? static_cast<size_t>(cfg.threads)
                                     : std::max<size_t>(8, 2 * std::thread::hardware_concurrency());
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_payload_max_length(kMaxPayload);
    http.set_read_timeout(10, 0);
    http.set_write_timeout(10, 0);
    http.set_keep_alive_timeout(5);
    http.set_keep_alive_max_count(10000);
    // Headers and body go out in separate writes; without this each answer waits for a
    // delayed ACK (about 40 ms).
    http.set_tcp_nodelay(true);
    http.set_pre_routing_handler(
        [&m](const httplib::Request& req, httplib::Response& res) { return m.Route(req, res); });
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content("internal error", "text/plain");
        });

    if (cfg.port == 0) {
        m.port = http.bind_to_any_port(cfg.host);
        if (m.port <= 0) throw std::runtime_error("cannot bind to " + cfg.host);
    } else {
        if (!http.bind_to_port(cfg.host, cfg.port)) {
            throw std::runtime_error("cannot bind to " + cfg.host + ":" + std::to_string(cfg.port));
        }
        m.port = cfg.port;
    }
    if (cfg.publicUrl.empty()) {
        cfg.publicUrl = std::string(tls ? "https://" : "http://") + HostForUrl(cfg.host) + ":" +
                        std::to_string(m.port);
    }
    m.thread = std::thread([&http] { http.listen_after_bind(); });
    for (int i = 0; i < 2000 && !http.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m.started = true;
    if (!http.is_running()) {
        Stop();
        throw std::runtime_error("the server did not start");
    }
}

void Server::Stop() {
    Impl& m = *impl_;
    if (m.http) m.http->stop();
    if (m.thread.joinable()) m.thread.join();
    m.started = false;
}

}  // namespace ab::service
