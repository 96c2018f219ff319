// Push recipient ids, the notification feed (paged by `O`) and the new-notification count.
#include <string>

#include "protocol/records/error_checker.hpp"
#include "protocol/records/notifications.hpp"
#include "protocol/routes.hpp"
#include "service/routes/common.hpp"
#include "service/routes/groups.hpp"

namespace ab::service::routes {

namespace {

constexpr int64_t kMaxPage = 50;
constexpr size_t kMaxFieldBytes = 256;
const char* const kPushTokenTaken = "Bu cihazın bildirimleri başka bir hesaba bağlı.";

nlohmann::json PushToken(RouteContext& ctx) {
    std::string device = ctx.params.GetOr("a");
    auto client = ctx.params.GetInt("b");
    std::string model = ctx.params.GetOr("c");
    std::string token = ctx.params.GetOr("d");
    if (device.empty() || token.empty() || !client || device.size() > kMaxFieldBytes ||
        model.size() > kMaxFieldBytes || token.size() > kMaxFieldBytes)
        return Err(kBadRequest);
    // A recipient id carries one parent's notifications: another account cannot point it at
    // its own (its pushes would show on a phone that is not its).
    if (ctx.db.QueryInt("SELECT 1 FROM push_tokens WHERE token = ? AND parent_id <> ? LIMIT 1",
                        token, ctx.parentId))
        return Err(kPushTokenTaken);
    ctx.db.Run(
        "INSERT INTO push_tokens(parent_id, device_uid, client_id, model, token, updated_at) "
        "VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT(parent_id, device_uid) DO UPDATE SET "
        "client_id = excluded.client_id, model = excluded.model, token = excluded.token, "
        "updated_at = excluded.updated_at",
        ctx.parentId, device, *client, model, token, Now());
    return protocol::ToJsonValue(protocol::ErrorChecker{});
}

// Newest first. `a` is 0 for the first page, else the `O` of the last item already shown;
// `O` is the notification's id, so later pages are stable while new ones arrive.
nlohmann::json Feed(RouteContext& ctx) {
    auto after = IntParam(ctx, "a", 0, INT32_MAX);
    auto size = IntParam(ctx, "b", 1, kMaxPage);
    if (!after || !size) return Err(kBadRequest);
    protocol::NotificationActivityData out;
    auto st = ctx.db.Prepare(
        "SELECT id, kind, text, arg, created_at FROM notifications WHERE parent_id = ? AND "
        "(? = 0 OR id < ?) ORDER BY id DESC LIMIT ?");
    st.BindAll(ctx.parentId, *after, *after, *size);
    int64_t newest = 0, oldest = 0;
    while (st.Step()) {
        protocol::NotificationActivityInfo n;
        n.O = static_cast<int32_t>(st.Int(0));
        n.F = static_cast<int32_t>(st.Int(1));
        n.T = protocol::Text(st.Text(2));
        n.A = protocol::Text(st.Text(3));
        n.D = protocol::Text(FormatDateTime(st.Int(4)));
        if (!newest) newest = n.O;
        oldest = n.O;
        out.c.push_back(std::move(n));
    }
    // What was delivered counts as seen.
    if (newest)
        ctx.db.Run(
            "UPDATE notifications SET read_at = ? WHERE parent_id = ? AND read_at IS NULL AND "
            "id BETWEEN ? AND ?",
            Now(), ctx.parentId, oldest, newest);
    return protocol::ToJsonValue(out);
}

nlohmann::json NewCount(RouteContext& ctx) {
    protocol::NTFFeedInfo out;
    out.a = static_cast<int32_t>(
        ctx.db
            .QueryInt("SELECT COUNT(*) FROM notifications WHERE parent_id = ? AND read_at IS NULL",
                      ctx.parentId)
            .value_or(0));
    return protocol::ToJsonValue(out);
}

}  // namespace

void RegisterNotificationRoutes(RouteRegistry& registry) {
    registry.Register(std::string(protocol::apiKey_SETPARENTDEVICENTFTOKEN), PushToken);
    registry.Register(std::string(protocol::apiKey_GETFEEDPARENTLIST), Feed);
    registry.Register(std::string(protocol::apiKey_GETPARENTNEWFEEDCOUNT), NewCount);
}

}  // namespace ab::service::routes
