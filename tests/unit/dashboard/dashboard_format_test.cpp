/*
 * Checks the pure helpers that turn dashboard data into display text, lookup results and drawing
 * coordinates. Tests feed literal tables straight to free functions, so no engine or scene is
 * needed. The graph test follows a longer path: raw text is parsed by PrepareObject into
 * graphValues, GraphScaleFor derives the scale from the point count and area size, and GraphPoints
 * combines the two. Expected strings hold Turkish letters, so lengths are in characters, not UTF-8
 * bytes.
 */
#include "dashboard/dashboard_format.hpp"

#include <gtest/gtest.h>

namespace ab::dashboard {
namespace {

using protocol::Text;

// A word is measured against the text kept so far, whose spaces count, but the space that would
// join it does not. "Çağrı Gülşen" is 12 characters, and "Öz" makes 14, so it is dropped.
TEST(DashboardName, KeepsWordsThatFitThirteenCharacters) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"Ayşe Nur Yılmaz", "Ayşe Nur"},     // "Ayşe NurYılmaz" has 14 characters
        {"Ali Abdurrahman Can", "Ali Can"},  // the long word is skipped, the last still fits
        {"Abdurrahmanşahgül", "Abdurrahmanşahgül"},  // one word of any length is shown whole
        {"Çağrı Gül Öz", "Çağrı Gül Öz"},            // "Çağrı GülÖz": 11 characters, 16 bytes
        {"Çağrı Gülşen Öz", "Çağrı Gülşen"},         // the earlier space counts: 14
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(KidNameText(c.name), c.shown) << c.name;
}

// The dot is green for b = 1; the 0 and 2 cases both give red. Each "|" becomes a line break even
// when nothing lies between two of them, and empty text still leaves the dot with its trailing
// space.
TEST(DashboardStatus, DotColourAndLines) {
    struct Case {
        int32_t b;
        const char* c;
        const char* markup;
    } cases[] = {
        {1, "A|B", "<color=green>●</color> A\nB"},
        {0, "A|B", "<color=red>●</color> A\nB"},
        {2, "Son görülme: 12.03.2026 15:06", "<color=red>●</color> Son görülme: 12.03.2026 15:06"},
        {1, "", "<color=green>●</color> "},
        {1, "A||C", "<color=green>●</color> A\n\nC"},
    };
    for (const Case& c : cases) {
        protocol::KidOnlineStatus s;
        s.b = c.b;
        s.c = Text(c.c);
        EXPECT_EQ(StatusMarkup(s), c.markup) << c.c;
    }
}

TEST(DashboardStatus, RefreshIsDueOnlyAfterThePeriod) {
    EXPECT_FALSE(StatusRefreshDue(190, 10, 180));
    EXPECT_TRUE(StatusRefreshDue(190.001, 10, 180));
    EXPECT_FALSE(StatusRefreshDue(100, 10, 180));
}

TEST(DashboardFavorites, CategoriesAndRows) {
    struct Case {
        int category;
        const char* title;
        int picture;
        bool playable;
    } cases[] = {
        {1, "Favori Oyunları", 0, false}, {2, "Favori Okul Egzersizleri", 1, false},
        {3, "Favori Kitapları", 3, true}, {4, "Favori Şarkıları", 4, true},
        {5, "Favori Filmleri", 2, true},  {6, "Favori Sanat Oyunları", 5, false},
    };
    // Picture numbers do not follow category order (5 maps to 2), so they cannot be computed from
    // the category.
    for (const Case& c : cases) {
        const FavoritesCategory* f = FavoritesCategoryOf(c.category);
        ASSERT_NE(f, nullptr) << c.category;
        EXPECT_STREQ(f->title, c.title);
        EXPECT_EQ(f->picture, c.picture) << c.category;
        EXPECT_EQ(IsPlayableFavoriteCategory(c.category), c.playable) << c.category;
    }
    for (int outside : {0, 7, -1}) {
        EXPECT_EQ(FavoritesCategoryOf(outside), nullptr);
        EXPECT_FALSE(IsPlayableFavoriteCategory(outside));
    }

    auto one = FavoriteRows("12:Masal");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].rank, 1);
    EXPECT_EQ(one[0].key, "12");
    EXPECT_EQ(one[0].description, "Masal");
    // "|" separates rows and ":" separates the key from the description. A row without ":" has an
    // empty key and is all description; rank is the position counted from 1.
    auto rows = FavoriteRows("a:Bir|b:Masal: Uzun|tek");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].rank, 2);
    EXPECT_EQ(rows[1].description, "Masal");  // cut before its own ":"
    EXPECT_EQ(rows[2].rank, 3);
    EXPECT_EQ(rows[2].key, "");
    EXPECT_EQ(rows[2].description, "tek");
    EXPECT_TRUE(FavoriteRows("").empty());
}

TEST(DashboardSkills, TitlesAndGaugeAngles) {
    const char* titles[] = {"Dikkat", "Hafıza", "Problem Çözme", "Hız", "Stratejik Planlama"};
    for (int c = 1; c <= 5; ++c) EXPECT_STREQ(SkillCategoryTitle(c), titles[c - 1]);
    EXPECT_EQ(SkillCategoryTitle(0), nullptr);
    EXPECT_EQ(SkillCategoryTitle(6), nullptr);

    // Below 50 the angle is percent × 0.86, from 51 up it is the negative of that, and exactly 50
    // is 0. So 49 gives 42.14 but 51 gives -43.86. Nothing clamps at 100: 120 gives -103.2.
    struct Case {
        int32_t percent;
        float angle;
    } cases[] = {{30, 25.8f}, {50, 0},      {80, -68.8f},  {100, -86},
                 {0, 0},      {49, 42.14f}, {51, -43.86f}, {120, -103.2f}};
    for (const Case& c : cases) EXPECT_NEAR(GaugeAngle(c.percent), c.angle, 1e-4) << c.percent;
}

TEST(DashboardGraph, FixedScalePointsAndCaption) {
    protocol::GraphData g;
    g.c = Text("12.03:40|13.03:55|14.03:70");
    // graphValues is filled here, so this must precede the scale and the points.
    ASSERT_TRUE(g.PrepareObject());
    GraphScale s = GraphScaleFor(g.graphValues.size(), 800, 400);
    auto pts = GraphPoints(g.graphValues, s);
    ASSERT_EQ(pts.size(), 3u);
    // Three points leave two gaps, so x steps by 800 / 2 = 400. Height 400 stands for 100 units,
    // so 40 lands at 40 × 4 = 160.
    const ui::Vec3 want[] = {{0, 160, 0}, {400, 220, 0}, {800, 280, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(pts[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(pts[i].y, want[i].y) << i;
        EXPECT_EQ(pts[i].z, 0) << i;
    }
    EXPECT_EQ(GraphCaption(3), "Son 3 günün verisi");

    // One point sits at the left edge; the scale stays fixed above 100 and below 0.
    protocol::GraphData odd;
    odd.c = Text("150");
    ASSERT_TRUE(odd.PrepareObject());
    GraphScale one = GraphScaleFor(1, 800, 400);
    // A single point has no gap to divide by, so the step is the full width.
    EXPECT_FLOAT_EQ(one.xMult, 800);
    auto p = GraphPoints(odd.graphValues, one);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_FLOAT_EQ(p[0].x, 0);
    EXPECT_FLOAT_EQ(p[0].y, 600);
    odd.graphValues[0].LOGVAL = -20;
    EXPECT_FLOAT_EQ(GraphPoints(odd.graphValues, one)[0].y, -80);
    EXPECT_EQ(GraphCaption(1), "Son 1 günün verisi");
}

}  // namespace
}  // namespace ab::dashboard
