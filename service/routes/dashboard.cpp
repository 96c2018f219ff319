// Favourites per category, skill category detail and skill history.
#include <optional>
#include <string>
#include <vector>

#include "protocol/records/dashboard.hpp"
#include "protocol/records/packed.hpp"
#include "protocol/routes.hpp"
#include "service/routes/common.hpp"
#include "service/routes/groups.hpp"

namespace ab::service::routes {

namespace {

// Binds as a row LIMIT in SkillHistory, so days without a stored value are skipped and the result
// can reach back further than two calendar weeks.
constexpr int64_t kHistoryDays = 14;

// The caller's own kid of "a" and the skill category of "b"; none with the error in `answer`.
struct KidCategory {
    int64_t kid;
    int64_t category;
};
// Ownership is checked before the category, so a kid that is not the caller's is refused whatever
// "b" holds. The category only has to be an integer; no range is checked here. Callers return
// `answer` as it is when the result is empty.
std::optional<KidCategory> RequireKidAndCategory(RouteContext& ctx, nlohmann::json& answer) {
    auto kid = RequireOwnKid(ctx, "a", answer);
    if (!kid) return std::nullopt;
    auto category = ctx.params.GetInt("b");
    if (!category) {
        answer = Err(kBadRequest);
        return std::nullopt;
    }
    return KidCategory{*kid, *category};
}

nlohmann::json Favorites(RouteContext& ctx) {
    nlohmann::json answer;
    auto target = RequireKidAndCategory(ctx, answer);
    if (!target) return answer;
    const auto [kid, category] = *target;
    // An unknown category simply has no favourites.
    std::vector<std::string> items;
    auto st = ctx.db.Prepare(
        "SELECT item_key, description FROM kid_favorites WHERE kid_id = ? AND category = ? "
        "ORDER BY rank");
    st.BindAll(kid, category);
    while (st.Step()) items.push_back(st.Text(0) + ":" + st.Text(1));
    protocol::KidFavorites out;
    out.c = protocol::Text(PackItems(items));
    return protocol::ToJsonValue(out);
}

// The two queries are independent: a kid without a skill_details row keeps "" in `c` but still
// gets the games in `d`.
nlohmann::json SkillDetail(RouteContext& ctx) {
    nlohmann::json answer;
    auto target = RequireKidAndCategory(ctx, answer);
    if (!target) return answer;
    const auto [kid, category] = *target;
    protocol::UserSkillDetail out;
    out.c = protocol::Text("");
    out.d = protocol::Text("");
    auto st = ctx.db.Prepare(
        "SELECT global_rank, accuracy, competitiveness, criteria FROM skill_details WHERE "
        "kid_id = ? AND category = ?");
    st.BindAll(kid, category);
    if (st.Step()) {
        // The parts have no names, so their order is the format: rank, accuracy, competitiveness,
        // criteria. Values "120", 85, 40 and "x|y" become "120|85|40|x/y", still four parts.
        out.c = protocol::Text(PackItems(
            {st.Text(0), std::to_string(st.Int(1)), std::to_string(st.Int(2)), st.Text(3)}));
    }
    std::vector<std::string> games;
    auto gs = ctx.db.Prepare(
        "SELECT game_desc, game_count FROM skill_games WHERE kid_id = ? AND category = ? ORDER "
        "BY position");
    gs.BindAll(kid, category);
    while (gs.Step()) games.push_back(gs.Text(0) + ":" + std::to_string(gs.Int(1)));
    out.d = protocol::Text(PackItems(games));
    return Pick(protocol::ToJsonValue(out), {"c", "d"});
}

nlohmann::json SkillHistory(RouteContext& ctx) {
    nlohmann::json answer;
    auto target = RequireKidAndCategory(ctx, answer);
    if (!target) return answer;
    const auto [kid, category] = *target;
    // The most recent days that have a value, oldest first.
    std::vector<std::string> items;
    // The inner query must sort descending for LIMIT to keep the newest rows; the outer one turns
    // them round for the graph. With values on days 1 to 20, the inner query picks 20 down to 7
    // and the answer runs from 7 to 20.
    auto st = ctx.db.Prepare(
        "SELECT day, value FROM (SELECT day, value FROM skill_history WHERE kid_id = ? AND "
        "category = ? ORDER BY day DESC LIMIT ?) AS recent ORDER BY day");
    st.BindAll(kid, category, kHistoryDays);
    while (st.Step()) items.push_back(FormatDayMonth(st.Int(0)) + ":" + std::to_string(st.Int(1)));
    protocol::GraphData out;
    out.c = protocol::Text(PackItems(items));
    // Only `c` is sent; the other fields of the record are dropped here.
    return Pick(protocol::ToJsonValue(out), {"c"});
}

}  // namespace

void RegisterDashboardRoutes(RouteRegistry& registry) {
    registry.Register(std::string(protocol::apiKey_GETKIDFAVORITES), Favorites);
    registry.Register(std::string(protocol::apiKey_GETKIDSKILLGROUPDTL), SkillDetail);
    registry.Register(std::string(protocol::apiKey_GETUSERSKILLGROUPLOG), SkillHistory);
}

}  // namespace ab::service::routes
