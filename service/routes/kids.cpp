// The kid list with its packed fields, devices, removal, hour limits and online status.
#include <array>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "protocol/records/error_checker.hpp"
#include "protocol/records/kids.hpp"
#include "protocol/records/packed.hpp"
#include "protocol/routes.hpp"
#include "service/routes/common.hpp"
#include "service/routes/groups.hpp"
#include "service/routes/kid_data.hpp"

namespace ab::service::routes {

// Devices added in the same second are ordered by id, so the text stays the same from one call to
// the next. KidRecord and DeviceList both use it and therefore show the same list.
std::string DevicesPacked(Db& db, int64_t kidId) {
    std::vector<std::string> items;
    auto st = db.Prepare(
        "SELECT d.description FROM kid_devices kd JOIN devices d ON d.id = kd.device_id "
        "WHERE kd.kid_id = ? ORDER BY kd.added_at, d.id");
    st.BindAll(kidId);
    while (st.Step()) items.push_back(st.Text(0));
    return PackItems(items);
}

// Worked example: 200 minutes over 3 played days, 100 of them in category 1 and 50 in category 2,
// give 200 / 3 = 66 minutes, then 50, 25 and four zeros.
std::string PlayTimePacked(Db& db, int64_t kidId) {
    // Average minutes per played day, then each content category's share of all minutes.
    auto days = db.QueryInt("SELECT COUNT(DISTINCT day) FROM play_times WHERE kid_id = ?", kidId)
                    .value_or(0);
    auto total =
        db.QueryInt("SELECT SUM(minutes) FROM play_times WHERE kid_id = ?", kidId).value_or(0);
    // Both values are divisors below, so this return also prevents a division by zero.
    if (days <= 0 || total <= 0) return {};
    std::vector<std::string> items{FormatMinutes(total / days)};
    // Starts at zero so that a category without play still fills its place and the later
    // percentages do not shift.
    std::array<int64_t, 6> perCategory{};
    // The category filter keeps the index below within 0 to 5. `total` has no such filter, so
    // minutes in any other category lower these shares, and the six may add up to less than 100.
    auto st = db.Prepare(
        "SELECT category, SUM(minutes) FROM play_times WHERE kid_id = ? AND category BETWEEN 1 "
        "AND 6 GROUP BY category");
    st.BindAll(kidId);
    while (st.Step()) perCategory[static_cast<size_t>(st.Int(0) - 1)] = st.Int(1);
    // Multiplying first matters in integer arithmetic: 50 / 200 would already be 0, while 50 * 100
    // / 200 gives 25. Results round down, so three equal shares show as 33 each.
    for (int64_t m : perCategory) items.push_back(std::to_string(m * 100 / total));
    return PackItems(items);
}

namespace {

// Reads the row the caller's statement stands on and never steps it. The further queries run per
// kid while that statement is still open, so the cost of the list grows with the number of kids.
protocol::ConnectedKid KidRecord(Db& db, Stmt& row) {
    // row: id, name, avatar, hour_start, hour_end, hour_limit, weekend_*
    protocol::ConnectedKid kid;
    int64_t id = row.Int(0);
    kid.I = static_cast<int32_t>(id);
    kid.N = protocol::Text(row.Text(1));
    std::vector<std::string> hours;
    // Depends on the column order of the SELECT in KidList: avatar first, then start, end and
    // limit for the week and again for the weekend, such as "3|8|21|2|10|22|4". A column inserted
    // there shifts these values.
    for (int col = 2; col <= 8; ++col) hours.push_back(std::to_string(row.Int(col)));
    kid.H = protocol::Text(PackItems(hours));
    kid.D = protocol::Text(DevicesPacked(db, id));

    std::vector<std::string> favorites;
    // One list across all categories, holding descriptions only; the Favorites route, by contrast,
    // serves a single category with its item keys.
    auto fav = db.Prepare(
        "SELECT description FROM kid_favorites WHERE kid_id = ? ORDER BY category, rank");
    fav.BindAll(id);
    while (fav.Step()) favorites.push_back(fav.Text(0));
    kid.F = protocol::Text(PackItems(favorites));

    // One rank text per skill category 1..5, empty where the kid has no data.
    std::vector<std::string> ranks(5);
    // The category picks the slot, so category 3 goes to index 2 however many others are missing.
    // The BETWEEN must match the vector's size of 5, or the write below would run past its end.
    auto rk = db.Prepare(
        "SELECT category, global_rank FROM skill_details WHERE kid_id = ? AND category BETWEEN 1 "
        "AND 5");
    rk.BindAll(id);
    while (rk.Step()) ranks[static_cast<size_t>(rk.Int(0) - 1)] = rk.Text(1);
    kid.S = protocol::Text(PackItems(ranks));
    kid.A = protocol::Text(PlayTimePacked(db, id));
    return kid;
}

nlohmann::json KidList(RouteContext& ctx) {
    // Created as an array so that a parent without kids gets an empty list in "a" and not null.
    nlohmann::json list = nlohmann::json::array();
    auto st = ctx.db.Prepare(
        "SELECT k.id, k.name, k.avatar, k.hour_start, k.hour_end, k.hour_limit, "
        "k.weekend_hour_start, k.weekend_hour_end, k.weekend_hour_limit FROM parent_kids pk "
        "JOIN kids k ON k.id = pk.kid_id WHERE pk.parent_id = ? ORDER BY pk.created_at, k.id");
    st.BindAll(ctx.parentId);
    while (st.Step()) {
        // Only the packed fields travel; the app unpacks them itself.
        list.push_back(Pick(protocol::ToJsonValue(KidRecord(ctx.db, st)),
                            {"I", "N", "H", "D", "F", "S", "A"}));
    }
    return nlohmann::json{{"a", std::move(list)}};
}

nlohmann::json DeviceList(RouteContext& ctx) {
    nlohmann::json answer;
    auto kid = RequireOwnKid(ctx, "a", answer);
    if (!kid) return answer;
    protocol::ConnectedDevices out;
    out.b = protocol::Text(DevicesPacked(ctx.db, *kid));
    return protocol::ToJsonValue(out);
}

nlohmann::json RemoveKid(RouteContext& ctx) {
    nlohmann::json answer;
    auto kid = RequireOwnKid(ctx, "a", answer);
    if (!kid) return answer;
    // Deletes only the link between this parent and the kid. The statement does not touch the
    // kid's own row, its devices or the links of other parents.
    ctx.db.Run("DELETE FROM parent_kids WHERE parent_id = ? AND kid_id = ?", ctx.parentId, *kid);
    log::Line("kid " + std::to_string(*kid) + " removed from parent " +
              std::to_string(ctx.parentId));
    return protocol::ToJsonValue(protocol::ErrorChecker{});
}

// The latest start allowed is 10 and the earliest end is 19, so a start always lies before its end
// and SetHourLimits need not compare the two.
bool ValidStart(int64_t v) {
    return v == 0 || (v >= 6 && v <= 10);
}
bool ValidEnd(int64_t v) {
    return v == 24 || (v >= 19 && v <= 23);
}
bool ValidTotal(int64_t v) {
    return v == 24 || (v >= 1 && v <= 6);
}

nlohmann::json SetHourLimits(RouteContext& ctx) {
    nlohmann::json answer;
    auto kid = RequireOwnKid(ctx, "a", answer);
    if (!kid) return answer;
    std::array<int64_t, 6> v{};
    // The order of these names must match the placeholders of the UPDATE below: "b" to "d" are
    // start, end and limit for the week, "e" to "g" the same for the weekend.
    const char* names[] = {"b", "c", "d", "e", "f", "g"};
    for (size_t i = 0; i < 6; ++i) {
        auto p = ctx.params.GetInt(names[i]);
        if (!p) return Err(kBadRequest);
        v[i] = *p;
    }
    // All six values are checked before anything is written, so one bad value leaves the stored
    // limits unchanged.
    if (!ValidStart(v[0]) || !ValidEnd(v[1]) || !ValidTotal(v[2]) || !ValidStart(v[3]) ||
        !ValidEnd(v[4]) || !ValidTotal(v[5]))
        return Err("Geçersiz saat sınırı.");
    // The limits sit on the kid's row and not on the parent link, so a change by one parent
    // applies to every parent connected to this kid.
    ctx.db.Run(
        "UPDATE kids SET hour_start = ?, hour_end = ?, hour_limit = ?, weekend_hour_start = ?, "
        "weekend_hour_end = ?, weekend_hour_limit = ? WHERE id = ?",
        v[0], v[1], v[2], v[3], v[4], v[5], *kid);
    return protocol::ToJsonValue(protocol::ErrorChecker{});
}

nlohmann::json OnlineStatus(RouteContext& ctx) {
    nlohmann::json answer;
    auto kid = RequireOwnKid(ctx, "a", answer);
    if (!kid) return answer;
    auto st = ctx.db.Prepare("SELECT online, last_seen, last_device FROM kids WHERE id = ?");
    st.BindAll(*kid);
    protocol::KidOnlineStatus out;
    if (!st.Step()) return Err(kBadRequest);
    bool online = st.Int(0) == 1;
    int64_t lastSeen = st.Int(1);
    std::string device = st.Text(2);
    std::vector<std::string> lines;
    // The online flag takes precedence over the last-seen time; a time of 0 counts as never seen.
    if (online)
        lines.push_back("Şu an çevrimiçi");
    else if (lastSeen > 0)
        lines.push_back("Son görülme: " + FormatDateTime(lastSeen));
    else
        lines.push_back("Henüz hiç görülmedi");
    // The device line is left out when none is recorded, so `c` packs either one line or two.
    if (!device.empty()) lines.push_back("Cihaz: " + device);
    out.b = online ? 1 : 0;
    out.c = protocol::Text(PackItems(lines));
    return protocol::ToJsonValue(out);
}

}  // namespace

void RegisterKidRoutes(RouteRegistry& registry) {
    registry.Register(std::string(protocol::apiKey_GETCONNECTEDKIDUSERS), KidList);
    registry.Register(std::string(protocol::apiKey_GETUSERDEVICESSTR), DeviceList);
    registry.Register(std::string(protocol::apiKey_REMOVEKIDUSERFROMPARENT), RemoveKid);
    registry.Register(std::string(protocol::apiKey_SETKIDUSERHOURLIMITS), SetHourLimits);
    registry.Register(std::string(protocol::apiKey_GETKIDONLINESTATUS), OnlineStatus);
}

}  // namespace ab::service::routes
