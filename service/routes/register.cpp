/*
 * Collects the route groups of the domain in one registry and extends the login answer. The
 * decorator runs per login and reads its two values from the database for the parent who signed
 * in.
 */
#include "service/routes/register.hpp"

#include "service/providers/standins.hpp"
#include "service/routes/groups.hpp"
#include "service/routes/push.hpp"

namespace ab::service {

void RegisterDomainRoutes(RouteRegistry& registry) {
    routes::RegisterAccountRoutes(registry);
    routes::RegisterKidRoutes(registry);
    routes::RegisterConnectionRoutes(registry);
    routes::RegisterDashboardRoutes(registry);
    routes::RegisterActivityRoutes(registry);
    routes::RegisterNotificationRoutes(registry);
    routes::RegisterPushChannelRoutes(registry);
    routes::RegisterShellRoutes(registry);
    providers::RegisterProviderStandIns(registry);
    registry.AddLoginDecorator([](Db& db, int64_t parentId, const ServiceConfig& cfg,
                                  nlohmann::json& answer) {
        answer["feed"] = db.QueryInt(
                               "SELECT COUNT(*) FROM notifications WHERE parent_id = ? AND "
                               "read_at IS NULL",
                               parentId)
                             .value_or(0);
        // Asked until the parent has answered the rating prompt once.
        bool answered =
            db.QueryInt("SELECT 1 FROM ratings WHERE parent_id = ? LIMIT 1", parentId).has_value();
        // One row in ratings ends the prompt, whatever its value: Rated stores 0 as well as 1, and
        // both count as an answer.
        answer["aR"] = cfg.askRating && !answered;
    });
}

}  // namespace ab::service
