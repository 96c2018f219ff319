/*
 * Turns service answers into label markup, rows, gauge angles and graph coordinates. The functions
 * keep no state; apart from two constant tables, results depend on the arguments alone. Category
 * numbers start at 1 and table positions at 0, so the lookups check the range, subtract one and
 * give nullptr outside it.
 */
#include "dashboard/dashboard_format.hpp"

#include "core/kid_display.hpp"
#include "protocol/records/packed.hpp"

namespace ab::dashboard {

std::string KidNameText(std::string_view fullName) {
    return FitWords(fullName, kNameChars);
}

std::string StatusMarkup(const protocol::KidOnlineStatus& status) {
    std::string out = "<color=";
    out += status.b == 1 ? "green" : "red";
    out += ">●</color> ";
    // Puts a break between lines and none after the last.
    bool first = true;
    for (const auto& line : protocol::SplitPacked(status.c.str())) {
        if (!first) out += '\n';
        out += line;
        first = false;
    }
    return out;
}

namespace {

// Sorted by category, while the number picks the header picture, whose order differs: category 5,
// the films, uses picture 2.
constexpr FavoritesCategory kFavorites[] = {
    {"Favori Oyunları", 0, false}, {"Favori Okul Egzersizleri", 1, false},
    {"Favori Kitapları", 3, true}, {"Favori Şarkıları", 4, true},
    {"Favori Filmleri", 2, true},  {"Favori Sanat Oyunları", 5, false},
};

constexpr const char* kSkillTitles[kSkillCategories] = {"Dikkat", "Hafıza", "Problem Çözme", "Hız",
                                                        "Stratejik Planlama"};

}  // namespace

bool StatusRefreshDue(double now, double answeredAt, float period) {
    return now - answeredAt > period;
}

const FavoritesCategory* FavoritesCategoryOf(int category) {
    // The bound 6 is the length of kFavorites; both must change together.
    if (category < 1 || category > 6) return nullptr;
    return &kFavorites[category - 1];
}

bool IsPlayableFavoriteCategory(int category) {
    const FavoritesCategory* c = FavoritesCategoryOf(category);
    return c && c->playable;
}

std::vector<FavoriteRow> FavoriteRows(std::string_view packed) {
    std::vector<FavoriteRow> rows;
    if (packed.empty()) return rows;
    int rank = 0;
    for (const auto& item : protocol::SplitPacked(packed)) {
        FavoriteRow row{++rank, {}, {}};
        auto colon = item.find(':');
        if (colon == std::string::npos) {
            row.description = item;
        } else {
            row.key = item.substr(0, colon);
            auto rest = std::string_view(item).substr(colon + 1);
            // With no second colon, find gives npos and substr keeps the whole rest. "7:Ali:x"
            // gives key "7" and description "Ali".
            row.description = std::string(rest.substr(0, rest.find(':')));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

const char* SkillCategoryTitle(int category) {
    if (category < 1 || category > kSkillCategories) return nullptr;
    return kSkillTitles[category - 1];
}

float GaugeAngle(int32_t percent) {
    float v = static_cast<float>(percent) / 100.0f;
    if (v > 0.5f) return v * kGaugeRotUpperLimit;
    if (v < 0.5f) return v * kGaugeRotLowerLimit;
    return 0;
}

GraphScale GraphScaleFor(std::size_t points, float width, float height) {
    // n points have n - 1 gaps: five points over 720 are 180 apart. One point would divide by
    // zero, and for none the unsigned subtraction would wrap.
    float xMult = points > 1 ? width / static_cast<float>(points - 1) : width;
    return {xMult, height / 100.0f};
}

std::vector<ui::Vec3> GraphPoints(const std::vector<protocol::GraphNode>& nodes, GraphScale s) {
    std::vector<ui::Vec3> points;
    points.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        points.push_back({s.xMult * static_cast<float>(i), nodes[i].LOGVAL * s.yMult, 0});
    return points;
}

std::string GraphCaption(std::size_t points) {
    return "Son " + std::to_string(points) + " günün verisi";
}

}  // namespace ab::dashboard
