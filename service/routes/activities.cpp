// The activity feed, the kid's dated activity rows, video block state and video clips.
#include <string>
#include <vector>

#include "common/log.hpp"
#include "protocol/records/activities.hpp"
#include "protocol/records/packed.hpp"
#include "protocol/routes.hpp"
#include "service/routes/common.hpp"
#include "service/routes/groups.hpp"

namespace ab::service::routes {

namespace {

// Upper bounds for paging requests; IntParam refuses larger values instead of trimming them.
constexpr int64_t kMaxPage = 50;
constexpr int64_t kMaxOffset = 1'000'000;
constexpr size_t kMaxItemKeyBytes = 200;

// The offset counts rows, not pages: a=20 with b=10 skips 20 rows and returns up to 10. The join
// on parent_kids limits the feed to this parent's kids, so no kid id is taken from the request.
nlohmann::json Feed(RouteContext& ctx) {
    auto offset = IntParam(ctx, "a", 0, kMaxOffset);
    auto size = IntParam(ctx, "b", 1, kMaxPage);
    if (!offset || !size) return Err(kBadRequest);
    protocol::ActivityData out;
    // The id breaks ties between equal times; without it, rows of the same second could change
    // places between pages and be repeated or lost.
    auto st = ctx.db.Prepare(
        "SELECT a.id, a.kid_id, a.category, a.text, a.minutes, a.happened_at FROM activities a "
        "JOIN parent_kids pk ON pk.kid_id = a.kid_id WHERE pk.parent_id = ? ORDER BY "
        "a.happened_at DESC, a.id DESC LIMIT ? OFFSET ?");
    st.BindAll(ctx.parentId, *size, *offset);
    while (st.Step()) {
        protocol::Activity a;
        a.ORDERID = static_cast<int32_t>(st.Int(0));
        a.U = static_cast<int32_t>(st.Int(1));
        a.C = static_cast<int32_t>(st.Int(2));
        a.T = protocol::Text(st.Text(3));
        a.D = static_cast<int32_t>(st.Int(4));
        a.H = protocol::Text(FormatDateTime(st.Int(5)));
        out.c.push_back(std::move(a));
    }
    return protocol::ToJsonValue(out);
}

// Returns one kid's rows, newest first, each packed into two strings. Ownership is checked before
// the paging values, so the refusal for someone else's kid comes first.
nlohmann::json Details(RouteContext& ctx) {
    nlohmann::json answer;
    auto kid = RequireOwnKid(ctx, "a", answer);
    if (!kid) return answer;
    auto offset = IntParam(ctx, "b", 0, kMaxOffset);
    auto size = IntParam(ctx, "c", 1, kMaxPage);
    if (!offset || !size) return Err(kBadRequest);
    // The app opens a date header for every row that carries a date, so only the first row
    // of each day carries it; a page that starts inside a day continues the previous header.
    std::string lastDate;
    // Reads the row just before the page: with offset 10 that is the one at offset 9. Its ORDER BY
    // must stay the same as that of the page query below, or the wrong day would be taken as
    // already shown.
    if (*offset > 0) {
        auto before = ctx.db.QueryInt(
            "SELECT happened_at FROM activity_details WHERE kid_id = ? ORDER BY happened_at "
            "DESC, id DESC LIMIT 1 OFFSET ?",
            *kid, *offset - 1);
        if (before) lastDate = FormatDate(*before);
    }
    nlohmann::json rows = nlohmann::json::array();
    auto st = ctx.db.Prepare(
        "SELECT category, item_key, description, minutes, happened_at FROM activity_details "
        "WHERE kid_id = ? ORDER BY happened_at DESC, id DESC LIMIT ? OFFSET ?");
    st.BindAll(*kid, *size, *offset);
    while (st.Step()) {
        protocol::ActivityDetail row;
        row.C = protocol::Text(PackItems({std::to_string(st.Int(0)), st.Text(1), st.Text(2)}));
        int64_t at = st.Int(4);
        // Holds duration and clock time, plus the date as a third item only when the day changes.
        // For three rows on days A, A, B from offset 0, the item counts are 3, 2, 3, because the
        // empty lastDate equals no formatted date.
        std::vector<std::string> times{FormatMinutes(st.Int(3)), FormatClock(at)};
        std::string date = FormatDate(at);
        if (date != lastDate) times.push_back(date);
        lastDate = date;
        row.T = protocol::Text(PackItems(times));
        // Keeps only C and T in the row, whatever other fields the record writes.
        rows.push_back(Pick(protocol::ToJsonValue(row), {"C", "T"}));
    }
    return nlohmann::json{{"d", std::move(rows)}};
}

// A missing, empty or over-long key gives none, which the callers answer with kBadRequest before
// any query uses it.
std::optional<std::string> ItemKey(RouteContext& ctx, std::string_view name) {
    auto key = ctx.params.Get(name);
    if (!key || key->empty() || key->size() > kMaxItemKeyBytes) return std::nullopt;
    return key;
}

// The presence of a row is the whole state: 1 means blocked, 0 means not blocked.
int BlockState(Db& db, int64_t kid, const std::string& key) {
    return db.QueryInt("SELECT 1 FROM video_blocks WHERE kid_id = ? AND item_key = ?", kid, key)
               ? 1
               : 0;
}

nlohmann::json GetBlock(RouteContext& ctx) {
    nlohmann::json answer;
    auto kid = RequireOwnKid(ctx, "a", answer);
    if (!kid) return answer;
    auto key = ItemKey(ctx, "b");
    if (!key) return Err(kBadRequest);
    protocol::VideoStatus out;
    out.c = BlockState(ctx.db, *kid, *key);
    return protocol::ToJsonValue(out);
}

// Flips the state instead of setting it, so the same request sent twice ends where it began. The
// client names no wanted state.
nlohmann::json ToggleBlock(RouteContext& ctx) {
    nlohmann::json answer;
    auto kid = RequireOwnKid(ctx, "a", answer);
    if (!kid) return answer;
    auto key = ItemKey(ctx, "b");
    if (!key) return Err(kBadRequest);
    Transaction tx(ctx.db);
    // The number of deleted rows tells the earlier state: 0 means the video was not blocked, so a
    // row is inserted and the answer is 1; otherwise the delete has unblocked it and the answer is
    // 0. The transaction keeps both statements one step.
    int removed =
        ctx.db.Run("DELETE FROM video_blocks WHERE kid_id = ? AND item_key = ?", *kid, *key);
    if (removed == 0)
        ctx.db.Run("INSERT INTO video_blocks(kid_id, item_key, blocked_at) VALUES(?, ?, ?)", *kid,
                   *key, Now());
    tx.Commit();
    // The new state goes back too, though the app does not read it.
    protocol::VideoStatus out;
    out.c = removed == 0 ? 1 : 0;
    return protocol::ToJsonValue(out);
}

// Looks a clip up by category and item key together; only the first matching row is read.
nlohmann::json VideoLink(RouteContext& ctx) {
    auto category = ctx.params.GetInt("a");
    auto key = ItemKey(ctx, "b");
    if (!category || !key) return Err(kBadRequest);
    auto st = ctx.db.Prepare(
        "SELECT file, p_start, p_end FROM videos WHERE category = ? AND item_key = ?");
    st.BindAll(*category, *key);
    if (!st.Step()) return Err("Video bulunamadı.");
    protocol::VideoInfo out;
    out.url = protocol::Text(EscapeAll(ctx.cfg.VideoBase() + st.Text(0)));
    out.pStart = static_cast<float>(st.Double(1));
    out.pEnd = static_cast<float>(st.Double(2));
    return protocol::ToJsonValue(out);
}

}  // namespace

// All five keep the default needsSession; the feed and the ownership checks need the parent id
// that a session supplies.
void RegisterActivityRoutes(RouteRegistry& registry) {
    registry.Register(std::string(protocol::apiKey_GETKIDACTIONLIST), Feed);
    registry.Register(std::string(protocol::apiKey_GETKIDACTIONS), Details);
    registry.Register(std::string(protocol::apiKey_GETVIDEODISABLESTATUS), GetBlock);
    registry.Register(std::string(protocol::apiKey_SETVIDEODISABLESTATUS), ToggleBlock);
    registry.Register(std::string(protocol::apiKey_GETYOUTUBELINK), VideoLink);
}

}  // namespace ab::service::routes
