// Contact messages, the rating answer and the diagnostics text.
#include <string>

#include "common/log.hpp"
#include "protocol/records/error_checker.hpp"
#include "protocol/routes.hpp"
#include "service/migrations.hpp"
#include "service/routes/common.hpp"
#include "service/routes/groups.hpp"

namespace ab::service::routes {

namespace {

// Counted in bytes, so a message with many Turkish letters, which take two bytes each in UTF-8,
// reaches the limit with fewer characters.
constexpr size_t kMaxMessageBytes = 4000;

nlohmann::json ContactMessage(RouteContext& ctx) {
    std::string message = ctx.params.GetOr("a");
    // find_first_not_of returns npos for an empty message as well as for one of blanks only, so a
    // single test covers both.
    if (message.find_first_not_of(" \t\r\n") == std::string::npos)
        return Err("Lütfen mesajınızı yazınız.");
    if (message.size() > kMaxMessageBytes) return Err("Mesajınız çok uzun.");
    ctx.db.Run("INSERT INTO contact_messages(parent_id, message, created_at) VALUES(?, ?, ?)",
               ctx.parentId, message, Now());
    log::Line("contact message stored for parent " + std::to_string(ctx.parentId));
    // A default ErrorChecker is the answer on success; failures go through Err instead.
    return protocol::ToJsonValue(protocol::ErrorChecker{});
}

// Each call adds a row and never updates an earlier one. The login decorator in register.cpp asks
// only whether a row exists, so repeated answers do no harm there.
nlohmann::json Rated(RouteContext& ctx) {
    auto value = IntParam(ctx, "a", 0, 1);
    if (!value) return Err(kBadRequest);
    ctx.db.Run("INSERT INTO ratings(parent_id, value, created_at) VALUES(?, ?, ?)", ctx.parentId,
               *value, Now());
    return protocol::ToJsonValue(protocol::ErrorChecker{});
}

// Plain lines for support; nothing secret (no keys, no identifiers of sign-in methods).
nlohmann::json DebugInfo(RouteContext& ctx) {
    // Every statement passed in must have exactly one placeholder, which receives the parent's id.
    // A query without a result prints as 0.
    auto count = [&](const char* sql) {
        return std::to_string(ctx.db.QueryInt(sql, ctx.parentId).value_or(0));
    };
    std::string text;
    text += "annebaba-service\n";
    text += "Veritabanı sürümü: " + std::to_string(SchemaVersion(ctx.db)) + "\n";
    text += "Sunucu saati: " + FormatDateTime(Now()) + "\n";
    text += "Ebeveyn no: " + std::to_string(ctx.parentId) + "\n";
    text += "Oturum no: " + std::to_string(ctx.sessionId) + "\n";
    text += "Bağlı çocuk: " + count("SELECT COUNT(*) FROM parent_kids WHERE parent_id = ?") + "\n";
    text += "Okunmamış bildirim: " +
            count("SELECT COUNT(*) FROM notifications WHERE parent_id = ? AND read_at IS NULL") +
            "\n";
    text +=
        "Açık oturum: " + count(
                              "SELECT COUNT(*) FROM sessions WHERE parent_id = ? AND expires_at > "
                              "strftime('%s','now')");
    return nlohmann::json(text);
}

}  // namespace

// These handlers are registered by API key, unlike the push channel's routes, which are added by
// HTTP method and path.
void RegisterShellRoutes(RouteRegistry& registry) {
    registry.Register(std::string(protocol::apiKey_ADDCONTACTMESSAGE), ContactMessage);
    registry.Register(std::string(protocol::apiKey_SETPARENTUSERRATED), Rated);
    registry.Register(std::string(protocol::apiKey_GETDEBUGINFO), DebugInfo);
}

}  // namespace ab::service::routes
