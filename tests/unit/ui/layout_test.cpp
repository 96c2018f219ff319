/*
 * Checks where rectangles end up once anchors, pivots, rotation, layout groups and fitters have
 * been applied. Each test builds a small tree below the fixture's canvas root, sets layout
 * properties and compares the result with hand-worked sums. Three spaces meet here: canvas units
 * (1080 x 1920 in portrait), world units of 200 canvas units with the origin at the canvas centre,
 * and window pixels. Plain rectangle properties are read back straight after being set, whereas
 * the group and fitter tests run app.Frame() first so that the children have been placed.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "engine/ui/widgets.hpp"

namespace ab::ui {
namespace {

using engine::GameObject;

// The same tolerance serves world, canvas and pixel values, so its strictness depends on the unit:
// 0.01 world units are 2 canvas units, while a canvas check allows only 0.01 of one.
constexpr float kEps = 0.01f;

void ExpectNear(Vec2 a, Vec2 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, kEps) << what;
    EXPECT_NEAR(a.y, b.y, kEps) << what;
}

class LayoutTest : public ::testing::Test {
  protected:
    UiTestApp app;
    // Must stay below `app`: members are initialised in declaration order and this one calls
    // app.engine().
    GameObject* root = MakeCanvas(app.engine(), "Root");
};

TEST_F(LayoutTest, AnchorsPivotAndSizeGiveTheRectangle) {
    GameObject* panel = MakeObject(root, "Panel");
    auto* rt = RectOf(panel);
    // Anchored to the top-right corner, pivot at its own top-right, 100 in from each edge.
    rt->Place({1, 1}, {1, 1}, {-100, -100}, {300, 200});
    // rect() is relative to the pivot. With the pivot at the top-right, the box reaches 300 left
    // and 200 down from it, so its origin is (-300, -200).
    EXPECT_EQ(rt->rect(), (Rect{-300, -200, 300, 200}));
    ExpectNear(rt->localPosition().xy(), {540 - 100, 960 - 100}, "local position");
    auto c = rt->GetWorldCorners();
    // Lower-left corner at canvas (1080-400, 1920-300) -> world relative to centre / 200.
    ExpectNear(c[0].xy(), {(680 - 540) / 200.0f, (1620 - 960) / 200.0f}, "lower-left");
    ExpectNear(c[2].xy(), {(980 - 540) / 200.0f, (1820 - 960) / 200.0f}, "upper-right");

    // Stretched anchors: size follows the parent plus sizeDelta.
    GameObject* child = MakeObject(panel, "Child");
    auto* crt = RectOf(child);
    // The anchors span half the panel's width and its full height, 150 x 200. The sizeDelta is
    // added to that span: 150 - 20 = 130 and 200 - 40 = 160.
    crt->SetAnchors({0, 0}, {0.5f, 1});
    crt->SetSizeDelta({-20, -40});
    crt->SetAnchoredPosition({0, 0});
    EXPECT_EQ(crt->size(), (Vec2{130, 160}));
    // Offsets are the corner distances from the anchors.
    crt->SetOffsetMin({10, 10});
    crt->SetOffsetMax({-10, -10});
    EXPECT_EQ(crt->size(), (Vec2{130, 180}));
    ExpectNear(crt->offsetMin(), {10, 10}, "offsetMin");

    // World position setter round-trips through the parent's space.
    rt->SetLocalScale({2, 2, 1});
    // The parent is now scaled by 2 and sits off centre, so the setter has to undo both scale and
    // offset for the getter to return the same point.
    crt->SetPosition({1, -1, 0});
    ExpectNear(crt->position().xy(), {1, -1}, "world position");
}

TEST_F(LayoutTest, RotationAboutThePivotTurnsTheCorners) {
    GameObject* arrow = MakeObject(root, "Arrow");
    auto* rt = RectOf(arrow);
    rt->Place({0.5f, 0.5f}, {0.5f, 0}, {0, 0}, {20, 200});
    rt->SetLocalRotation(Quat::RotationZ(90));
    auto c = rt->GetWorldCorners();
    // Pointing up before; after +90 degrees (counter-clockwise) the tip points left.
    Vec2 tip = (c[1].xy() + c[2].xy()) * 0.5f;
    ExpectNear(tip, {-1, 0}, "tip");
    EXPECT_NEAR(rt->localEulerAngles().z, 90, 0.01);
    // Spherical interpolation halfway between 0 and 90 degrees.
    EXPECT_NEAR(Slerp(Quat::Identity(), Quat::RotationZ(90), 0.5f).EulerAngles().z, 45, 0.01);
    // From -86 to 86 is an arc of 172 degrees through 0. A quarter of it is 43, which gives -43,
    // and EulerAngles() reports that as 317.
    EXPECT_NEAR(Slerp(Quat::RotationZ(-86), Quat::RotationZ(86), 0.25f).EulerAngles().z, 360 - 43,
                0.05);
}

TEST_F(LayoutTest, CameraProjectsWorldToPixelsForAnyWindow) {
    // 540 x 960: half scale, origin at the centre.
    Vec3 p = Camera::main().WorldToScreenPoint({1, 2, 0});
    // One world unit is 200 canvas units, or 100 pixels at half scale. Screen y grows upwards, so
    // world y = 2 adds 200 to the centre at 480.
    EXPECT_NEAR(p.x, 270 + 100, kEps);
    EXPECT_NEAR(p.y, 480 + 200, kEps);
    // A wider window letterboxes: the height decides the scale.
    app.engine().screen().SetSize(1000, 960);
    p = Camera::main().WorldToScreenPoint({1, 0, 0});
    EXPECT_NEAR(p.x, 500 + 100, kEps);
    Vec3 back = Camera::main().ScreenToWorldPoint(p);
    EXPECT_NEAR(back.x, 1, kEps);
    // Landscape turns the reference canvas: 1920 x 1080 on a 960 x 540 window.
    app.engine().screen().SetOrientation(engine::ScreenOrientation::LandscapeLeft);
    app.engine().screen().SetSize(960, 540);
    EXPECT_EQ(CanvasReferenceSize(), (Vec2{1920, 1080}));
    EXPECT_EQ(RectOf(root)->size(), (Vec2{1920, 1080}));
    EXPECT_NEAR(Camera::main().WorldToScreenPoint({1, 0, 0}).x, 480 + 100, kEps);
}

TEST_F(LayoutTest, VerticalGroupStacksChildrenAndFitterFollowsContent) {
    GameObject* list = root->AddChild("List");
    auto* lrt = list->AddComponent<RectTransform>();
    lrt->Place({0.5f, 1}, {0.5f, 1}, {0, 0}, {600, 10});
    auto* g = list->AddComponent<VerticalLayoutGroup>();
    // The order is left, right, top, bottom: 10 and 20 narrow the children, 30 and 40 add to the
    // list's height.
    g->padding = {10, 20, 30, 40};
    g->spacing = 5;
    auto* fit = list->AddComponent<ContentSizeFitter>();
    fit->verticalFit = FitMode::PreferredSize;
    std::vector<RectTransform*> items;
    for (float h : {100.0f, 50.0f, 70.0f}) {
        GameObject* it = list->AddChild("Item");
        auto* rt = it->AddComponent<RectTransform>();
        rt->SetSizeDelta({10, h});
        items.push_back(rt);
    }
    GameObject* hidden = list->AddChild("Hidden");
    // A height of 999 would stand out in the total if an inactive child were counted.
    hidden->AddComponent<RectTransform>()->SetSizeDelta({10, 999});
    hidden->SetActive(false);
    app.Frame();

    EXPECT_FLOAT_EQ(lrt->size().y, 30 + 100 + 5 + 50 + 5 + 70 + 40);
    // Widths are driven to the inner width; tops follow one another from the top padding.
    float top = lrt->rect().yMax();
    float expectTop[] = {30, 135, 190};
    for (int i = 0; i < 3; ++i) {
        Rect r = items[i]->rect();
        Vec2 lp = items[i]->localPosition().xy();
        EXPECT_FLOAT_EQ(r.width, 600 - 10 - 20) << i;
        // lp.y + r.yMax() is the item's upper edge in the list's space, so the check holds
        // whatever the item's pivot. The expected tops are 30, 30 + 100 + 5 = 135 and 135 + 50 + 5
        // = 190.
        EXPECT_NEAR(top - (lp.y + r.yMax()), expectTop[i], kEps) << i;
        EXPECT_NEAR(lp.x + r.xMin(), lrt->rect().xMin() + 10, kEps) << i;
    }

    // Switched off, the fitter keeps the size; applied by hand it takes the new content.
    const float fitted = lrt->size().y;
    fit->SetEnabled(false);
    items[0]->SetSizeDelta({10, 300});
    app.Frame();
    EXPECT_FLOAT_EQ(lrt->size().y, fitted) << "kept while the fitter is off";
    // A direct call takes effect even while the component is disabled. The first item grew from
    // 100 to 300, so the height rises by 200.
    fit->SetLayoutVertical();
    EXPECT_FLOAT_EQ(lrt->size().y, fitted + 200);
    LayoutRebuilder::ForceRebuildLayoutImmediate(lrt);
    EXPECT_NEAR(lrt->rect().yMax() - (items[1]->localPosition().y + items[1]->rect().yMax()),
                30 + 300 + 5, kEps)
        << "immediate rebuild moved the next item down";
}

TEST_F(LayoutTest, HorizontalGroupAlignmentAndAspectFitter) {
    GameObject* row = root->AddChild("Row");
    auto* rrt = row->AddComponent<RectTransform>();
    rrt->SetSizeDelta({1000, 200});
    auto* g = row->AddComponent<HorizontalLayoutGroup>();
    g->spacing = 20;
    // With height neither controlled nor expanded, the children keep their own 100 in a row 200
    // high, so the vertical centring has room to show.
    g->childControlHeight = false;
    g->childForceExpandHeight = false;
    g->childAlignment = TextAnchor::MiddleCenter;
    std::vector<RectTransform*> kids;
    for (int i = 0; i < 3; ++i) {
        auto* rt = row->AddChild("K")->AddComponent<RectTransform>();
        rt->SetSizeDelta({100, 100});
        kids.push_back(rt);
    }
    GameObject* photo = root->AddChild("Photo");
    auto* prt = photo->AddComponent<RectTransform>();
    // The height of 10 gets replaced by the fitter, which derives it from the width: 400 * 9 / 16
    // = 225.
    prt->SetSizeDelta({400, 10});
    auto* asp = photo->AddComponent<AspectRatioFitter>();
    asp->aspectMode = AspectMode::WidthControlsHeight;
    asp->SetAspectRatio(16.0f / 9.0f);
    app.Frame();
    // 3 x 100 + 2 x 20 = 340 centred in 1000: starts at 330 from the left edge.
    float left = rrt->rect().xMin();
    EXPECT_NEAR(kids[0]->localPosition().x + kids[0]->rect().xMin() - left, 330, kEps);
    EXPECT_NEAR(kids[2]->localPosition().x + kids[2]->rect().xMax() - left, 670, kEps);
    EXPECT_NEAR(kids[1]->localPosition().y, 0, kEps) << "vertically centred";
    EXPECT_NEAR(prt->size().y, 225, kEps);
}

TEST_F(LayoutTest, WrappedTextSetsThePreferredHeight) {
    GameObject* list = root->AddChild("List");
    list->AddComponent<RectTransform>()->SetSizeDelta({500, 10});
    list->AddComponent<VerticalLayoutGroup>()->childControlHeight = true;
    list->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
    auto* t = MakeText(list, "T", "kısa", 40);
    app.Frame();
    float one = RectOf(list)->size().y;
    EXPECT_GT(one, 40);
    EXPECT_LT(one, 60);
    t->SetText("Bu uzun açıklama satırı dar bir kutuda birkaç satıra bölünmek zorunda kalır.");
    app.Frame();
    // More than 2.5 single lines means that the text broke into at least three and the list grew
    // with it.
    EXPECT_GT(RectOf(list)->size().y, 2.5f * one);
}

}  // namespace
}  // namespace ab::ui
