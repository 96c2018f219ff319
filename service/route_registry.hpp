#pragma once
// How routes plug into the service. A handler gets the decoded parameters, the signed-in
// parent and this thread's database connection, and returns the answer record as JSON; the
// server scrambles it and sends it with `STATUS: 200`. A refusal is an answer with `err`.
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/params.hpp"
#include "protocol/scrambler.hpp"
#include "service/db.hpp"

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
    int threads = 0;                        // 0: a default for the machine
    bool fastHash = false;                  // minimal argon2id cost; for tests only
    // The providers' user endpoints that confirm a sign-in's token (service/providers). Empty:
    // the stand-ins of this process.
    std::string googleUserInfoUrl, facebookGraphUrl, twitterUserUrl;
    // A connection code made by the game is accepted this long after it was issued.
    int codeLifetimeSeconds = 15 * 60;
    // Unknown codes one session may try within a code lifetime before its code requests stop.
    int codeWrongTries = 5;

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
    int64_t sessionId = 0;  // 0 for a route without a session
};

using RouteHandler = std::function<nlohmann::json(RouteContext&)>;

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

class RouteRegistry {
  public:
    struct Entry {
        RouteHandler handler;
        bool needsSession;
    };
    // `path` is the route text without the "/api/" base, e.g. protocol::apiKey_GETKIDFAVORITES.
    // Registering a path twice replaces the handler.
    void Register(std::string path, RouteHandler handler, bool needsSession = true);
    const Entry* Find(std::string_view path) const;

    void AddLoginDecorator(LoginDecorator decorator);
    const std::vector<LoginDecorator>& LoginDecorators() const { return decorators_; }

  private:
    std::map<std::string, Entry, std::less<>> routes_;
    std::vector<LoginDecorator> decorators_;
};

}  // namespace ab::service
