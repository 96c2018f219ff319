// What every route reads from its parameter string. The first byte picks the route, the second
// who calls (the demo parent, a parent without kids, nobody signed in); the rest is the
// parameter text as it arrives once unscrambled. A handler must answer with a record or a
// database refusal, never crash, and never fail on a malformed value by throwing something
// the server can only report as an internal error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz/scratch_dir.hpp"
#include "protocol/params.hpp"
#include "protocol/routes.hpp"
#include "service/auth.hpp"
#include "service/db.hpp"
#include "service/migrations.hpp"
#include "service/route_registry.hpp"
#include "service/routes/register.hpp"
#include "service/seed.hpp"

using namespace ab;
using namespace ab::service;

namespace {

struct World {
    fuzz::ScratchDir dir;
    ServiceConfig cfg;
    RouteRegistry registry;
    std::unique_ptr<Db> db;
    int64_t demoParent = 0, loneParent = 0;
    int runs = 0;

    World() {
        ::setenv("ANNEBABA_SEED_VIDEOS", "0", 1);  // the demo clip takes seconds to encode
        cfg.publicUrl = "https://svc.test:8443";
        cfg.mediaDir = (dir.path() / "media").string();
        cfg.fastHash = true;
        RegisterCoreRoutes(registry);
        RegisterDomainRoutes(registry);
        Fresh();
    }

    // Routes write (sign-ups, sessions, links), so the store starts over now and then to stay
    // small and fast; a finding still reproduces from its input on a fresh store.
    void Fresh() {
        db = Db::Open(":memory:");
        ApplyMigrations(*db, AllMigrations());
        SeedDemo(*db, cfg);
        demoParent = db->QueryInt("SELECT MIN(id) FROM parents").value_or(0);
        db->Run("INSERT INTO parents(first_name, created_at) VALUES(?, ?)", "Yalnız",
                static_cast<int64_t>(std::time(nullptr)));
        loneParent = db->LastInsertId();
        runs = 0;
    }
};

World& TheWorld() {
    static World w;
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    World& w = TheWorld();
    if (++w.runs > 2000) w.Fresh();

    const auto& route = protocol::kRouteTable[data[0] % protocol::kRouteTable.size()];
    const RouteRegistry::Entry* entry = w.registry.Find(route.path);
    if (!entry) return 0;  // a route the service does not serve answers "unknown route"
    int64_t callers[] = {w.demoParent, w.loneParent, 0};
    int64_t parent = callers[data[1] % 3];
    if (entry->needsSession && parent == 0) parent = w.demoParent;

    std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    auto params = protocol::Params::Parse(text);
    if (!params) return 0;  // the server answers "unreadable" before any handler runs
    RouteContext ctx{*params, entry->needsSession ? parent : 0, *w.db, w.cfg,
                     entry->needsSession ? 1 : 0};
    try {
        nlohmann::json body = entry->handler(ctx);
        (void)body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const DbError&) {
        // A refusal of the database (a constraint, a busy store) is answered with `err`.
    } catch (const ServiceBusy&) {
        // The busy answer: sign-ins beyond the login budget, which thousands of sign-ins a
        // second here soon are.
    } catch (const std::exception& e) {
        std::fprintf(stderr, "route %s threw: %s\n", std::string(route.name).c_str(), e.what());
        std::abort();
    }
    return 0;
}
