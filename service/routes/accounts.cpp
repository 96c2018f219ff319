// Linked sign-in methods of the account.
#include <string>

#include "common/log.hpp"
#include "protocol/records/accounts.hpp"
#include "protocol/routes.hpp"
#include "service/auth.hpp"
#include "service/providers/token_check.hpp"
#include "service/routes/common.hpp"
#include "service/routes/groups.hpp"

namespace ab::service::routes {

namespace {

// Both limits count bytes, not characters, so a Turkish letter in UTF-8 can use two of them.
constexpr size_t kMaxIdentifierBytes = 254;
constexpr size_t kMaxPasswordBytes = 256;

// Lists each kind once, ordered by its earliest row: rows of kinds 3, 1, 3 in id order give "3,1".
// A parent without methods gets an empty list.
nlohmann::json LinkedMethods(RouteContext& ctx) {
    protocol::ConnectedAccountsData out;
    std::string list;
    auto st = ctx.db.Prepare(
        "SELECT kind FROM sign_in_methods WHERE parent_id = ? GROUP BY kind ORDER BY MIN(id)");
    st.BindAll(ctx.parentId);
    while (st.Step()) {
        if (!list.empty()) list += ',';
        list += std::to_string(st.Int(0));
    }
    out.a = protocol::Text(list);
    return protocol::ToJsonValue(out);
}

bool LooksLikeEmail(std::string_view s) {
    auto at = s.find('@');
    return at != std::string_view::npos && at > 0 && s.find('.', at) != std::string_view::npos &&
           s.back() != '.' && s.find(' ') == std::string_view::npos;
}

// Accepts 7 to 15 digits with an optional leading '+', so "+1234567" passes. Spaces, dashes and
// brackets are refused, not skipped.
bool LooksLikePhone(std::string_view s) {
    size_t digits = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char ch = s[i];
        if (ch >= '0' && ch <= '9')
            ++digits;
        else if (!(ch == '+' && i == 0))
            return false;
    }
    return digits >= 7 && digits <= 15;
}

// Cheap checks on form and size come first, then the provider's confirmation, and only then the
// database. Each refusal returns before the INSERT, so a refused request adds no row.
nlohmann::json LinkMethod(RouteContext& ctx) {
    auto kind = LoginKindFromNumber(ctx.params.GetInt("a").value_or(0));
    std::string identifier = ctx.params.GetOr("b");
    std::string password = ctx.params.GetOr("c");
    if (!kind) return Err(kBadRequest);
    // A provider sign-in has no password of its own, so an empty one is refused only for the other
    // kinds.
    if (identifier.empty() || (!IsProvider(*kind) && password.empty()))
        return Err("Lütfen doldurulması gereken alanları boş bırakmayınız!");
    if (identifier.size() > kMaxIdentifierBytes || password.size() > kMaxPasswordBytes)
        return Err(kBadRequest);
    if (*kind == LoginKind::Email && !LooksLikeEmail(identifier))
        return Err("Geçerli bir e-posta adresi giriniz.");
    if (*kind == LoginKind::Phone && !LooksLikePhone(identifier))
        return Err("Geçerli bir telefon numarası giriniz.");
    // This may block on an HTTPS request to the provider, so it runs before the transaction opens;
    // moving it below would hold the transaction open for that long.
    if (auto refused = providers::RefuseUnprovenIdentity(
            ctx.cfg, *kind, identifier, ctx.params.GetOr(providers::kTokenParam))) {
        return Err(*refused);
    }
    // The lookup and the INSERT must use the same normalized form, or a differently written
    // identifier would miss the existing row.
    std::string normalized = NormalizeIdentifier(*kind, identifier);
    int kindValue = static_cast<int>(*kind);

    // Covers the ownership checks and the INSERT together, so the decision and the write belong to
    // one transaction.
    Transaction tx(ctx.db);
    auto owner =
        ctx.db.QueryInt("SELECT parent_id FROM sign_in_methods WHERE kind = ? AND identifier = ?",
                        kindValue, normalized);
    if (owner && *owner != ctx.parentId) return Err("Bu hesap başka bir kullanıcıya bağlı.");
    // Reached with an owner only when it is this parent. The second query also refuses another
    // identifier of a kind the parent already has, so this route links at most one per kind.
    if (owner || ctx.db.QueryInt("SELECT 1 FROM sign_in_methods WHERE parent_id = ? AND kind = ?",
                                 ctx.parentId, kindValue))
        return Err("Bu giriş yöntemi hesabınıza zaten bağlı.");
    std::optional<std::string> hash;
    if (!IsProvider(*kind)) hash = HashPassword(password, ctx.cfg.fastHash);
    ctx.db.Run(
        "INSERT INTO sign_in_methods(parent_id, kind, identifier, password_hash, created_at) "
        "VALUES(?, ?, ?, ?, ?)",
        ctx.parentId, kindValue, normalized, hash, Now());
    tx.Commit();
    log::Line("sign-in method " + std::to_string(kindValue) + " linked to parent " +
              std::to_string(ctx.parentId));
    return protocol::ToJsonValue(protocol::ConnectAccountResult{});
}

}  // namespace

void RegisterAccountRoutes(RouteRegistry& registry) {
    registry.Register(std::string(protocol::apiKey_GETUSERAUTHTYPELIST), LinkedMethods);
    registry.Register(std::string(protocol::apiKey_ADDAUTHBYSERVICE), LinkMethod);
}

}  // namespace ab::service::routes
