// annebaba-service: the reference backend of the parents' app.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "protocol/scrambler.hpp"
#include "service/balancer.hpp"
#include "service/server.hpp"

namespace {

// Printed as it stands by --help. The defaults in brackets are plain text that nothing ties to
// ServiceConfig, so a default changed there has to be changed here too.
const char* const kUsage = R"(usage:
  annebaba-service [options]        serve the protocol
  annebaba-service encode TEXT      scramble TEXT with the codec key, print hex
  annebaba-service decode HEX       descramble HEX with the codec key, print the text
  annebaba-service balance HOST:PORT BACKEND...
                                    forward connections round-robin to the BACKENDs
                                    (HOST:PORT each); for several processes on one machine

options (environment variable in brackets):
  --host ADDR          address to listen on (127.0.0.1)
  --port N             port; 0 picks a free one (0)
  --db PATH|URI        SQLite database file, created when missing, or a postgresql:// URI
                       (required to serve); several processes may share one PostgreSQL database
  --codec-key A,B,C    scrambler key, shared with the app [ANNEBABA_CODEC_KEY] (23,109,181)
  --seed demo          add the demo parent and demo data (idempotent)
  --public-url URL     base of the URLs handed to the app, e.g. https://localhost:8443
                       (default: from scheme, host and port)
  --media-dir DIR      files served under /img/ and /video/ (default: media/ next to the db)
  --tls-cert FILE      serve HTTPS with this certificate chain (PEM) ...
  --tls-key FILE       ... and this private key (PEM)
  --admin-token TOKEN  enable the loopback-only /admin/ fault switches [ANNEBABA_ADMIN_TOKEN]
  --cur-ver N          newest app version number announced at login (1210)
  --ask-rating         ask parents to rate the app (aR) at login
  --rate-limit N       requests per second per session; 0 is off (20)
  --session-ttl SEC    idle time after which a session key expires (604800)
  --threads N          worker threads for route handlers (0: a default for this machine)
  --io-threads N       threads that move the bytes of all connections (0: a default)
  --sign-in-threads N  sign-ins hashed at once; more wait briefly or get the busy answer
                       (0: one per core)
  --login-budget N     password checks per second in this process (0: 10 per sign-in thread)
  --account-failures N failed sign-ins of one account within 15 minutes before its sign-ins
                       get the busy answer; 0 is off (10)
  --max-connections N  open connections in total (0: what the open-file limit allows)
  --trusted-proxy ADDR a reverse proxy in front (repeatable): its X-Forwarded-For names the
                       client, for the per-address limits and the admin routes' loopback check
  --max-connections-per-address N
                       open connections from one remote address; 0 is no limit (256)
  --code-lifetime SEC  how long a connection code made by the game is accepted (900)
  --code-tries N       unknown connection codes one session may try per lifetime (5)
  --fast-hash          minimal password hashing cost; for tests only
  --google-userinfo-url URL  Google user-info endpoint that confirms sign-in tokens
  --facebook-graph-url URL   Facebook Graph API base that confirms sign-in tokens
  --twitter-user-url URL     Twitter users/me endpoint that confirms sign-in tokens
                       (without them: the provider stand-ins of this service)
  --quiet              no diagnostic log lines
  --help               this text

Once it accepts connections it prints "listening on <public url>/api/".
)";

// Accepts a text only when the whole of it is one int. std::stoi stops at the first character that
// does not fit, so for "80x" it returns 80 with used = 2, and the comparison with the size 3 turns
// that into nullopt.
std::optional<int> ToInt(const std::string& s) {
    try {
        size_t used = 0;
        int v = std::stoi(s, &used);
        if (used != s.size()) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        // std::stoi throws invalid_argument for a text without digits, the empty one included, and
        // out_of_range for a number too big for int; both end here, so callers have a single
        // failure case.
        return std::nullopt;
    }
}

// Returns the exit status so that main can write `return Fail(...)`. The message goes to stderr,
// which keeps stdout for results such as the encoded text or the listening line.
int Fail(const std::string& message) {
    std::cerr << "annebaba-service: " << message << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ab::service::ServiceConfig cfg;
    std::optional<std::string> keyFlag;
    std::vector<std::string> positional;
    // Read before the options, so that --admin-token overwrites it. A variable that is set but
    // empty counts as not set.
    if (const char* token = std::getenv("ANNEBABA_ADMIN_TOKEN"); token && *token) {
        cfg.adminToken = token;
    }

    // A single pass from left to right: a repeated option overwrites its earlier value, except
    // --trusted-proxy, which collects. The index also moves inside the lambdas below when an
    // option consumes its value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like, so "--port -1" delivers -1 to the range
        // check instead of being read as another option. At the end of the list it returns false
        // and leaves `out` alone. `a` still refers to the option's own name after the step, which
        // the error message below relies on.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        // Writes `out` only after a full parse. The range checks in the branches run after that
        // write, so a refused number is briefly in cfg; this does no harm because a false `ok`
        // ends the program.
        auto intValue = [&](int& out) {
            std::string s;
            if (!value(s)) return false;
            auto v = ToInt(s);
            if (!v) return false;
            out = *v;
            return true;
        };
        std::string s;
        bool ok = true;
        // Acts at once: arguments before it have already been checked, those after it are not
        // looked at.
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--host") {
            ok = value(cfg.host);
        } else if (a == "--port") {
            // The order matters: && reads cfg.port only after intValue has stored the new number.
            // The other numeric options follow the same pattern.
            ok = intValue(cfg.port) && cfg.port >= 0 && cfg.port <= 65535;
        } else if (a == "--db") {
            ok = value(cfg.dbPath);
        } else if (a == "--codec-key") {
            ok = value(s);
            // Stays nullopt unless the option is given, so ResolveCodecKey can tell an absent flag
            // from a given one.
            keyFlag = s;
        } else if (a == "--seed") {
            ok = value(cfg.seed);
        } else if (a == "--public-url") {
            ok = value(cfg.publicUrl) && (cfg.publicUrl.rfind("http://", 0) == 0 ||
                                          cfg.publicUrl.rfind("https://", 0) == 0);
        } else if (a == "--media-dir") {
            ok = value(cfg.mediaDir);
        } else if (a == "--tls-cert") {
            ok = value(cfg.tlsCert);
        } else if (a == "--tls-key") {
            ok = value(cfg.tlsKey);
        } else if (a == "--admin-token") {
            ok = value(cfg.adminToken);
        } else if (a == "--cur-ver") {
            ok = intValue(cfg.curVer);
        } else if (a == "--ask-rating") {
            cfg.askRating = true;
        } else if (a == "--rate-limit") {
            ok = intValue(cfg.rateLimit) && cfg.rateLimit >= 0;
        } else if (a == "--session-ttl") {
            ok = intValue(cfg.sessionTtlSeconds) && cfg.sessionTtlSeconds > 0;
        } else if (a == "--google-userinfo-url" || a == "--facebook-graph-url" ||
                   a == "--twitter-user-url") {
            // Picks the field by reference, so the one check below serves all three options.
            std::string& url = a == "--google-userinfo-url"  ? cfg.googleUserInfoUrl
                               : a == "--facebook-graph-url" ? cfg.facebookGraphUrl
                                                             : cfg.twitterUserUrl;
            ok = value(url) && (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0);
        } else if (a == "--threads") {
            ok = intValue(cfg.threads) && cfg.threads >= 0;
        } else if (a == "--code-lifetime") {
            ok = intValue(cfg.codeLifetimeSeconds) && cfg.codeLifetimeSeconds >= 0;
        } else if (a == "--code-tries") {
            ok = intValue(cfg.codeWrongTries) && cfg.codeWrongTries > 0;
        } else if (a == "--io-threads") {
            ok = intValue(cfg.ioThreads) && cfg.ioThreads >= 0;
        } else if (a == "--sign-in-threads") {
            ok = intValue(cfg.signInThreads) && cfg.signInThreads >= 0;
        } else if (a == "--trusted-proxy") {
            ok = value(s) && !s.empty();
            // Appended even when `ok` is false, which has no effect because the check after the
            // chain then leaves main.
            cfg.trustedProxies.push_back(s);
        } else if (a == "--login-budget") {
            ok = intValue(cfg.loginBudgetPerSecond) && cfg.loginBudgetPerSecond >= 0;
        } else if (a == "--account-failures") {
            ok = intValue(cfg.accountFailures) && cfg.accountFailures >= 0;
        } else if (a == "--max-connections") {
            ok = intValue(cfg.maxConnections) && cfg.maxConnections >= 0;
        } else if (a == "--max-connections-per-address") {
            ok = intValue(cfg.maxConnectionsPerAddress) && cfg.maxConnectionsPerAddress >= 0;
        } else if (a == "--fast-hash") {
            cfg.fastHash = true;
        } else if (a == "--quiet") {
            // Takes effect during parsing, not through cfg.
            ab::log::SetEnabled(false);
        } else if (a.rfind("--", 0) == 0) {
            // Has to stay behind all known options, since it catches whatever else begins with two
            // dashes. An argument with a single dash, such as "-x", goes on to the positional
            // ones, so "encode -x" scrambles the text "-x".
            return Fail("unknown option " + a + " (see --help)");
        } else {
            positional.push_back(a);
        }
        // The common exit for every branch that found its value missing, unreadable or out of
        // range.
        if (!ok) return Fail("bad or missing value for " + a + " (see --help)");
    }

    // Resolved before the commands because encode and decode need it; a malformed key therefore
    // also stops balance and serving.
    auto key = ab::protocol::ResolveCodecKey(keyFlag);
    if (!key) return Fail("the codec key must be three integers such as 23,109,181");
    cfg.codecKey = *key;

    // A positional argument selects a command, and each path in this block returns, so the server
    // starts only when there is none.
    if (!positional.empty()) {
        const std::string& cmd = positional[0];
        // The text must be one argument: "encode a b" has three positional entries, matches
        // nothing here and ends as an unknown command.
        if ((cmd == "encode" || cmd == "decode") && positional.size() == 2) {
            if (cmd == "encode") {
                std::cout << ab::protocol::Encode(positional[1], cfg.codecKey) << "\n";
                return 0;
            }
            auto text = ab::protocol::Decode(positional[1], cfg.codecKey);
            if (!text) return Fail("not an even-length hexadecimal text");
            std::cout << *text << "\n";
            return 0;
        }
        // Three entries are the minimum: the command, the address to listen on and one backend.
        // The balancer's return value becomes the exit status.
        if (cmd == "balance" && positional.size() >= 3) {
            return ab::service::RunBalancer(
                positional[1], std::vector<std::string>(positional.begin() + 2, positional.end()));
        }
        return Fail("unknown command (see --help)");
    }

    // Signals are taken by sigwait below, so block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that creates them, so none of the server's threads is
    // ended by the default action of these signals. One that arrives while Start is still running
    // stays pending, and sigwait picks it up afterwards.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed would otherwise kill the process; with the
    // signal ignored, the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);

    ab::service::Server server(cfg);
    try {
        server.Start();
    } catch (const std::exception& e) {
        // Start-up problems end with the same status 2 and message form as bad options.
        return Fail(e.what());
    }
    // Printed only after Start has returned, because callers may take the line as the sign that
    // connections are accepted, and with port 0 the real port is not known earlier. endl flushes,
    // so a process reading through a pipe sees it at once.
    std::cout << "listening on " << server.ApiUrl() << std::endl;
    std::fflush(stdout);

    int sig = 0;
    // The main thread sleeps here for as long as the service runs. sigwait consumes the signal, so
    // its default action does not run.
    sigwait(&stopSignals, &sig);
    ab::log::Line("stopping");
    // Runs as ordinary code rather than in a signal handler, so it may take locks and join
    // threads. Both signals remain blocked, so a second Ctrl+C does not cut the shutdown short.
    server.Stop();
    return 0;
}
