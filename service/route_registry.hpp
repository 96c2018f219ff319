#pragma once
// How routes plug into the service. A handler gets the decoded parameters, the signed-in
// parent and this thread's database connection, and returns the answer record as JSON; the
// server scrambles it and sends it with `STATUS: 200`. A refusal is an answer with `err`.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/params.hpp"
#include "protocol/scrambler.hpp"
#include "service/db.hpp"
#include "service/events.hpp"

namespace ab::service {

struct ServiceConfig {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: a free port
    std::string dbPath;
    protocol::CodecKey codecKey = protocol::kDefaultCodecKey;
    std::string seed;       // "demo" or empty
    std::string publicUrl;  // e.g. "https://localhost:8443"; empty: from host, port and TLS
    std::string tlsCert, tlsKey;
    std::string adminToken;  // empty: no admin routes
    std::string mediaDir;    // files under /img/ and /video/; empty: "<db dir>/media"
    int curVer = 1210;       // newest app version number announced at login
    bool askRating = false;  // `aR` of the login answer
    int rateLimit = 20;      // requests per second per session; 0 switches it off
    int sessionTtlSeconds = 7 * 24 * 3600;  // idle time after which a session key expires
    int threads = 0;                        // worker threads; 0: a default for the machine
    bool fastHash = false;                  // minimal argon2id cost; for tests only
    // The providers' user endpoints that confirm a sign-in's token (service/providers). Empty:
    // the stand-ins of this process.
    std::string googleUserInfoUrl, facebookGraphUrl, twitterUserUrl;
    // A connection code made by the game is accepted this long after it was issued.
    int codeLifetimeSeconds = 15 * 60;
    // Unknown codes one session may try within a code lifetime before its code requests stop.
    int codeWrongTries = 5;
    int ioThreads = 0;                   // threads that move bytes; 0: a default for the machine
    int requestTimeoutMs = 5000;         // a connection without a complete request is closed then
    int writeTimeoutMs = 10000;          // a client that reads nothing this long is dropped
    int maxConnections = 0;              // in total; 0: a default from the open-file limit
    int maxConnectionsPerAddress = 256;  // from one remote address; 0: no limit
    std::vector<std::string> trustedProxies;  // peers whose X-Forwarded-For names the client
    int eventHeartbeatMs = 15000;             // a comment line on every event stream this often
    int signInThreads = 0;                    // sign-ins (password hashes) at once; 0: one per core
    int loginBudgetPerSecond = 0;  // password checks per second; 0: 10 per sign-in thread
                                   // (1000 with fastHash)
    int accountFailures = 10;      // failed sign-ins of one account before it waits; 0: off
    int accountFailureWindowSeconds = 15 * 60;  // ... within this time

    // Base URLs handed out at login; all end in "/".
    std::string ApiBase() const;     // <public>/api/
    std::string StaticBase() const;  // <public>/
    std::string ImageBase() const;   // <public>/img/
    std::string VideoBase() const;   // <public>/video/
    std::string MediaDir() const;
};

struct RouteContext {
    const protocol::Params& params;
    int64_t parentId;  // 0 for a route without a session
    Db& db;
    const ServiceConfig& cfg;
    int64_t sessionId = 0;       // 0 for a route without a session
    EventHub* events = nullptr;  // publishing to event streams; none in bare handler tests
};

using RouteHandler = std::function<nlohmann::json(RouteContext&)>;

// Thrown by a handler that cannot take the request now: the answer is `STATUS: 420` (protocol)
// or 503 (plain route), which clients retry later.
class ServiceBusy : public std::runtime_error {
  public:
    ServiceBusy() : std::runtime_error("busy") {}
};

// --- Plain HTTP routes (pages and endpoints outside the scrambled protocol) -----------------

// "%41+b" -> "A b" (with `plusIsSpace`); none for a broken or NUL escape.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);

struct HttpRequest {
    std::string method;                                        // "GET", "POST", ...
    std::string path;                                          // percent-decoded, without the query
    std::string query;                                         // the raw text after "?"
    std::vector<std::pair<std::string, std::string>> headers;  // as received
    std::string body;
    std::string remoteAddress;  // the peer's IP address as text

    // The first header of that name (any letter case), or "".
    std::string Header(std::string_view name) const;
    // Query parameters, percent-decoded ("+" is a space); a repeated name keeps the first.
    std::map<std::string, std::string> QueryParams() const;
    std::optional<std::string> Query(std::string_view name) const;
    // Fields of an application/x-www-form-urlencoded body, decoded the same way.
    std::map<std::string, std::string> FormParams() const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;  // CR and LF are dropped
    std::string body;

    static HttpResponse Text(int status, std::string text);
    static HttpResponse Json(int status, const nlohmann::json& body);
    static HttpResponse Html(int status, std::string html);
    static HttpResponse Redirect(std::string location, int status = 302);
};

struct HttpContext {
    const HttpRequest& request;
    Db& db;
    const ServiceConfig& cfg;
    EventHub& events;
    // Turns the answer into a server-sent event stream for `key`: the response headers (status
    // 200, text/event-stream) go out, then the handler's `body` (initial events, written with
    // FormatEvent), then every event published to `key` from the moment of this call on, with
    // a comment line as heartbeat, until the client goes or the service stops.
    // With `endKey` (such as SessionEventKey of the request's session), EventHub::End on it
    // ends the stream: a logout ends the streams its session opened.
    void OpenEventStream(const std::string& key, const std::string& endKey = {}) {
        stream = events.Subscribe(key, endKey);
    }
    std::shared_ptr<EventStream> stream;
};

using HttpHandler = std::function<HttpResponse(HttpContext&)>;

// `err` answer.
nlohmann::json Err(std::string_view message);
// True when the kid (game user) with this id is linked to the session's parent. Kid-specific
// routes refuse otherwise, with ErrNotYourKid().
bool ParentOwnsKid(RouteContext& ctx, int64_t kidId);
nlohmann::json ErrNotYourKid();
// Reads parameter `name` as a kid id and checks ownership: the id, or none after filling `err`
// into `answer` (missing/non-numeric id or someone else's kid).
std::optional<int64_t> RequireOwnKid(RouteContext& ctx, std::string_view name,
                                     nlohmann::json& answer);

// Adds fields of the domain to the login answer (hasKid, feed, aR ...), after the core fields.
using LoginDecorator =
    std::function<void(Db&, int64_t parentId, const ServiceConfig&, nlohmann::json& answer)>;

// Which workers run a protocol route. Sign-in hashes passwords (tens of milliseconds of CPU and
// 64 MiB each), so it runs on a few threads of its own and never takes the ones that answer
// the cheap routes.
enum class RouteLane { General, SignIn };

class RouteRegistry {
  public:
    struct Entry {
        RouteHandler handler;
        bool needsSession;
        RouteLane lane = RouteLane::General;
    };
    // `path` is the route text without the "/api/" base, e.g. protocol::apiKey_GETKIDFAVORITES.
    // Registering a path twice replaces the handler.
    void Register(std::string path, RouteHandler handler, bool needsSession = true,
                  RouteLane lane = RouteLane::General);
    const Entry* Find(std::string_view path) const;

    struct HttpEntry {
        std::string method;  // "*": any
        std::string path;    // ends in "/": a prefix
        HttpHandler handler;
    };
    // A plain HTTP route for `method` ("GET", "POST", ...; "*" for any) and `path`: the exact
    // path, or every path below it when it ends in "/"; the longest match wins. Paths under
    // /api/, /admin/, /img/ and /video/ belong to the service itself and are never looked up
    // here. Adding a method and path twice replaces the handler.
    void AddHttpRoute(std::string method, std::string path, HttpHandler handler);
    const HttpEntry* FindHttp(std::string_view method, std::string_view path) const;

    void AddLoginDecorator(LoginDecorator decorator);
    const std::vector<LoginDecorator>& LoginDecorators() const { return decorators_; }

  private:
    std::map<std::string, Entry, std::less<>> routes_;
    std::vector<HttpEntry> http_;
    std::vector<LoginDecorator> decorators_;
};

}  // namespace ab::service
