/*
 * Unpacks the packed answer texts of skill detail and skill history into typed values. Both
 * methods read on past a bad item, report only the first fault and return false at the end, so the
 * readable part stays usable. Each empties its list before refilling it, so a repeated call does
 * not double the entries.
 */
#include "protocol/records/dashboard.hpp"

#include "protocol/records/packed.hpp"

namespace ab::protocol {

bool UserSkillDetail::PrepareObject(std::string* error) {
    bool ok = true;
    auto fail = [&](std::string why) {
        if (ok && error) *error = std::move(why);
        ok = false;
    };
    if (!c.empty()) {
        auto items = SplitPacked(c.str());
        globalRank = Text(items[0]);
        // An index past the end leaves the field as it was; the size check below reports the
        // shortage. Text that is not a number also leaves the field unchanged.
        auto number = [&](size_t i, int32_t& out) {
            if (i >= items.size()) return;
            if (items[i].empty()) {
                out = 0;
                return;
            }
            auto v = ParseInt32(items[i]);
            if (v)
                out = *v;
            else
                fail("c item " + std::to_string(i) + " is not a number");
        };
        number(1, skillAccuracy);
        number(2, competitiveness);
        if (items.size() > 3) criteria = Text(items[3]);
        if (items.size() < 4) fail("c has fewer than four items");
    }
    if (!d.empty()) {
        // A fresh list: games the answer or an earlier call left behind must not stay.
        skillGames.clear();
        for (const auto& item : SplitPacked(d.str())) {
            UserSkillGameCount game;
            // The count is the last ":" part, so a game name may itself hold a ":".
            auto colon = item.rfind(':');
            if (colon == std::string::npos) {
                game.GAMEDESC = Text(item);
                fail("game item without ':'");
            } else {
                // "Chess:Blitz:12" gives the name "Chess:Blitz" and the count 12.
                game.GAMEDESC = Text(item.substr(0, colon));
                auto v = ParseInt32(std::string_view(item).substr(colon + 1));
                if (v)
                    game.GAMECOUNT = *v;
                else
                    fail("game count is not a number");
            }
            skillGames.push_back(std::move(game));
        }
    }
    return ok;
}

bool GraphData::PrepareObject(std::string* error) {
    if (c.empty()) return true;
    bool ok = true;
    graphValues.clear();
    for (const auto& item : SplitPacked(c.str())) {
        GraphNode node;
        std::string_view value = item;
        // Unlike the game items, this cuts at the first colon: "0105:42" gives date "0105" and
        // value 42, while "a:b:5" leaves "b:5", which is no number.
        auto colon = item.find(':');
        if (colon == std::string::npos) {
            node.LOGDATE = Text("");
        } else {
            node.LOGDATE = Text(item.substr(0, colon));
            value = std::string_view(item).substr(colon + 1);
        }
        auto v = ParseInt32(value);
        if (v) {
            node.LOGVAL = static_cast<float>(*v);
        } else {
            if (ok && error) *error = "graph value is not a decimal integer";
            ok = false;
        }
        // The node is added even when its value was bad, so the points keep their places in the
        // series.
        graphValues.push_back(std::move(node));
    }
    return ok;
}

}  // namespace ab::protocol
