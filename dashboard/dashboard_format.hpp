#pragma once
// Texts, tables and geometry the dashboard screens derive from the service's answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/math.hpp"
#include "protocol/records/dashboard.hpp"
#include "protocol/records/kids.hpp"

namespace ab::dashboard {

// The dashboard's kid name: the first word, then every later word that still fits into 13
// characters counted without the joining space. "Ayşe Nur Yılmaz" gives "Ayşe Nur".
inline constexpr std::size_t kNameChars = 13;
std::string KidNameText(std::string_view fullName);

// The online-status label: a green (b == 1) or red dot, then the status lines of `c` joined by
// line breaks: "<color=green>●</color> A\nB".
std::string StatusMarkup(const protocol::KidOnlineStatus& status);
// The status is asked again once more than `period` seconds have passed since the last answer
// was handled; at exactly `period` it is not yet.
bool StatusRefreshDue(double now, double answeredAt, float period);

// ---- favourites

struct FavoritesCategory {
    const char* title;  // the page title
    int picture;        // index among the six header pictures
    bool playable;      // rows play their item
};
// Categories 1 to 6; none for any other number.
const FavoritesCategory* FavoritesCategoryOf(int category);
bool IsPlayableFavoriteCategory(int category);

struct FavoriteRow {
    int rank;  // from 1, in answer order
    std::string key;
    std::string description;
};
// "key:description|key:description", in rank order; an empty text gives no rows. The
// description ends at its own first ":". An item without ":" is shown as a description with no
// key to play.
std::vector<FavoriteRow> FavoriteRows(std::string_view packed);

// ---- skill categories

inline constexpr int kSkillCategories = 5;
// "Dikkat", "Hafıza", "Problem Çözme", "Hız", "Stratejik Planlama" for 1 to 5; none otherwise.
const char* SkillCategoryTitle(int category);

// Gauge arrows: degrees about the axis out of the screen (positive turns counter-clockwise).
inline constexpr float kGaugeRotUpperLimit = -86;
inline constexpr float kGaugeRotLowerLimit = 86;
// Above half the value scales the upper limit, below half the lower one, exactly half is 0:
// 30 gives 25.8, 80 gives -68.8, 0 and 50 both give 0.
float GaugeAngle(int32_t percent);

// ---- skill history graph

struct GraphScale {
    float xMult;  // distance between two neighbouring points
    float yMult;  // height of one value unit (the scale is fixed: 100 fills the height)
};
GraphScale GraphScaleFor(std::size_t points, float width, float height);
// Point i at (xMult * i, LOGVAL * yMult, 0).
std::vector<ui::Vec3> GraphPoints(const std::vector<protocol::GraphNode>& nodes, GraphScale s);
// "Son n günün verisi".
std::string GraphCaption(std::size_t points);

}  // namespace ab::dashboard
