// The service's protocol on the first server it had: cpp-httplib, a thread per connection. Kept
// only to be measured beside the event-driven server in the same run (load.sh); the routes,
// the sessions and the database are the service's own, so the HTTP layer is all that differs;
// the sign-in protections that came with the new server are switched off here, as it was.
//   annebaba-service-httplib --db PATH [--port N] [--seed demo] [--threads N] [--rate-limit N]
//                            [--tls-cert FILE --tls-key FILE] [--quiet]
#include <httplib.h>

#include <csignal>
#include <iostream>
#include <thread>

#include "common/log.hpp"
#include "protocol/routes.hpp"
#include "service/admin.hpp"
#include "service/auth.hpp"
#include "service/migrations.hpp"
#include "service/routes/register.hpp"
#include "service/seed.hpp"

namespace {

using namespace ab::service;

// Turkish texts for the user, each sent inside an encoded error body. kBusy serves two cases: the
// rate limiter refusing a request and a handler throwing ServiceBusy.
const char* const kBusy = "Sunucu şu anda çok yoğun, lütfen biraz sonra tekrar deneyin.";
const char* const kSessionEnded = "Oturumunuz sona erdi, lütfen tekrar giriş yapın.";
const char* const kUnknownRoute = "Bilinmeyen bir istek gönderildi.";
const char* const kUnreadable = "İstek okunamadı.";
const char* const kInternal = "Bir hata oluştu, lütfen daha sonra tekrar deneyin.";

// One instance lives in main for the whole run and the connection threads share it by reference.
// Its config, routes and pool are set up before the server listens, so requests find them
// complete.
struct Legacy {
    ServiceConfig cfg;
    RouteRegistry registry;
    RateLimiter limiter{20};
    std::unique_ptr<DbPool> pool;

    // The HTTP status is 200 even for refusals; the protocol's own status travels in the STATUS
    // header, and the JSON body is scrambled with the configured key.
    void Answer(httplib::Response& res, int status, const nlohmann::json& body) {
        res.status = 200;
        res.set_header("STATUS", std::to_string(status));
        res.set_content(ab::protocol::Encode(body.dump(), cfg.codecKey), "text/plain");
    }

    void Protocol(const httplib::Request& req, httplib::Response& res) {
        // Drops the "/api/" prefix: "/api/heartbeat" becomes "heartbeat". The route pattern in
        // main guarantees those five characters, so substr cannot throw here, outside the try.
        std::string route = req.path.substr(5);
        const RouteRegistry::Entry* entry = registry.Find(route);
        if (!entry) return Answer(res, 200, Err(kUnknownRoute));
        try {
            Db& db = pool->ForThisThread();
            // Stays zero for routes that need no session, which makes the bucket below fall back
            // to the caller's address.
            SessionInfo session{0, 0};
            if (entry->needsSession) {
                auto found =
                    LookupSession(db, req.get_header_value("velKey"), cfg.sessionTtlSeconds);
                if (!found) return Answer(res, 403, Err(kSessionEnded));
                session = *found;
            }
            std::string bucket =
                session.sessionId ? "s" + std::to_string(session.sessionId) : "a" + req.remote_addr;
            // Refusing before the decode spares a limited request the descrambling, parsing and
            // handler work.
            if (!limiter.Allow(bucket)) return Answer(res, 420, Err(kBusy));
            auto text = ab::protocol::Decode(req.get_param_value("ed"), cfg.codecKey);
            if (!text) return Answer(res, 200, Err(kUnreadable));
            auto params = ab::protocol::Params::Parse(*text);
            if (!params) return Answer(res, 200, Err(kUnreadable));
            RouteContext ctx{*params, session.parentId, db, cfg, session.sessionId};
            return Answer(res, 200, entry->handler(ctx));
        } catch (const ServiceBusy&) {
            return Answer(res, 420, Err(kBusy));
        } catch (const std::exception& e) {
            // The exception's own text stays out of the answer; the client sees the general
            // message, under STATUS 200.
            return Answer(res, 200, Err(kInternal));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    Legacy m;
    ServiceConfig& cfg = m.cfg;
    // An option with a value needs another argument after it, but --quiet may come last: with
    // "--db x --quiet" argc is 4, and at i = 3 only the second half of the condition lets the loop
    // go on.
    for (int i = 1; i + 1 < argc || (i < argc && std::string(argv[i]) == "--quiet"); ++i) {
        std::string a = argv[i];
        if (a == "--quiet") {
            ab::log::SetEnabled(false);
            continue;
        }
        std::string v = argv[++i];
        if (a == "--db")
            cfg.dbPath = v;
        else if (a == "--port")
            cfg.port = std::stoi(v);
        else if (a == "--seed")
            cfg.seed = v;
        else if (a == "--threads")
            cfg.threads = std::stoi(v);
        else if (a == "--rate-limit")
            cfg.rateLimit = std::stoi(v);
        else if (a == "--tls-cert")
            cfg.tlsCert = v;
        else if (a == "--tls-key")
            cfg.tlsKey = v;
        else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }
    if (cfg.dbPath.empty()) {
        std::cerr << "--db PATH is needed\n";
        return 2;
    }
    // Blocked before any thread starts, because new threads inherit the mask; otherwise a worker
    // could take the signal and end the process before the sigwait below.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    cfg.accountFailures = 0;
    cfg.loginBudgetPerSecond = 1000000;
    SetHashConcurrency(1024);
    RegisterCoreRoutes(m.registry);
    RegisterDomainRoutes(m.registry);
    m.limiter.SetRate(cfg.rateLimit);
    m.pool = std::make_unique<DbPool>(cfg.dbPath);
    // Runs on the main thread before seeding and listening, so the seed and the first request meet
    // the finished schema.
    ApplyMigrations(m.pool->ForThisThread(), AllMigrations());
    if (cfg.seed == "demo") SeedDemo(m.pool->ForThisThread(), cfg);

    std::unique_ptr<httplib::Server> http;
    bool tls = !cfg.tlsCert.empty();
    if (tls) {
        http = std::make_unique<httplib::SSLServer>(cfg.tlsCert.c_str(), cfg.tlsKey.c_str());
    } else {
        http = std::make_unique<httplib::Server>();
    }
    // The settings the service had on this server.
    size_t threads = cfg.threads > 0 ? static_cast<size_t>(cfg.threads)
                                     : std::max<size_t>(8, 2 * std::thread::hardware_concurrency());
    // A connection holds its thread while it is kept alive, so this number bounds how many are
    // served at once. By default 4 cores give 8 threads and 8 cores give 16; an unknown core
    // count, reported as 0, still gives 8. The server owns and deletes the returned pool.
    http->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http->set_payload_max_length(64 * 1024);
    http->set_read_timeout(10, 0);
    http->set_write_timeout(10, 0);
    // An idle connection gives its thread back after 5 seconds.
    http->set_keep_alive_timeout(5);
    http->set_keep_alive_max_count(10000);
    http->set_tcp_nodelay(true);
    http->Get("/api/.*",
              [&m](const httplib::Request& req, httplib::Response& res) { m.Protocol(req, res); });
    // Port 0 lets the system choose a free port. Both branches yield the bound port or -1, so one
    // check covers them.
    int port = cfg.port == 0 ? http->bind_to_any_port("127.0.0.1")
                             : (http->bind_to_port("127.0.0.1", cfg.port) ? cfg.port : -1);
    if (port <= 0) {
        std::cerr << "cannot bind\n";
        return 1;
    }
    // Needs the real port, and is written before the listening thread starts so that no request
    // reads it half changed.
    cfg.publicUrl = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
    std::thread t([&] { http->listen_after_bind(); });
    while (!http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Printed only once the server runs, and flushed by endl, so a script waiting for this line
    // can connect at once.
    std::cout << "listening on " << cfg.ApiBase() << std::endl;
    int sig = 0;
    // A stop signal that arrived during start-up is still pending and is taken here.
    sigwait(&stop, &sig);
    // Makes listen_after_bind return, so the join can finish before the server and the state its
    // handlers use are destroyed.
    http->stop();
    t.join();
    return 0;
}
