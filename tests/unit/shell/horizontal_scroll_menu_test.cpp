/*
 * Drives a swipeable panel carousel through injected mouse input and simulated frames, then reads
 * back panel positions, scales, visibility and the indices reported to a listener. Build creates
 * the scene, DragBy plays a whole press-drag-release gesture, and Settle gives the resulting snap
 * time to finish. Checks made before Settle see the state at the moment of release, those after it
 * see the final placement. Later tests add a page navigation and an enclosing list, and check that
 * the carousel borrows the swipe from them and hands it back.
 */
#include "shell/horizontal_scroll_menu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/game_instance_information.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/navigation.hpp"

namespace ab {
namespace {

using engine::GameObject;
using Dir = HorizontalScrollMenu::GestureDirection;

// A carousel over the whole canvas of a 1080 x 1920 screen (one pixel per canvas unit), with
// n panels and a recording listener.
class CarouselTest : public ::testing::Test {
  protected:
    ui::UiTestApp app{1080, 1920};
    GameObject* root = nullptr;
    HorizontalScrollMenu* menu = nullptr;
    std::vector<GameObject*> panels;
    std::vector<int> calls;

    void SetUp() override { GameInstanceInformation::ResetStateForTests(); }

    // Appends to panels and does not clear it, so a test that builds twice must empty the vector
    // and destroy the old root first. The default start index of 1 lies past the end when n is 1,
    // which the single-panel test relies on.
    void Build(int n, int startIndex = 1) {
        {
            auto batch = app.engine().BeginBuild();
            root = ui::MakeCanvas(app.engine(), "Root");
            ui::Image* area = ui::MakePanel(root, "Carousel", ui::Color::Clear());
            menu = area->gameObject().AddComponent<HorizontalScrollMenu>();
            HorizontalScrollMenu::View view;
            view.startIndex = startIndex;
            for (int i = 0; i < n; ++i) {
                ui::Image* p = ui::MakePanel(&area->gameObject(), "P" + std::to_string(i),
                                             ui::palette::kCard, 24);
                ui::RectOf(&p->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 800});
                view.videoPanels.emplace_back(ui::RectOf(&p->gameObject()));
                panels.push_back(&p->gameObject());
            }
            menu->SetView(std::move(view));
            // Bound before Settle runs the first frames, so the index reported at start is
            // recorded too. Tests that count later reports therefore clear calls after Build.
            menu->OnValueChangedEvent.Bind([this](int i) { calls.push_back(i); });
        }
        Settle();
    }
    // Hands the running carousel a page navigation and an enclosing list, as a scene would.
    void Surround(Navigation* nav, ui::ScrollRect* list) {
        HorizontalScrollMenu::View view = menu->view();
        // The view is copied whole and handed back, so startIndex is set to the panel centred now;
        // otherwise the index given to Build would be passed again.
        view.startIndex = menu->currentPanelIndex();
        view.navigation = nav;
        view.scrollRect = list;
        menu->SetView(std::move(view));
    }
    // Lets every running move end.
    void Settle() { app.RunFor(0.3); }

    // These helpers index by build order. After SetPanels with another order, i no longer matches
    // the carousel's own panel index.
    float X(int i) { return ui::RectOf(panels[i])->localPosition().x; }
    float Scale(int i) { return ui::RectOf(panels[i])->localScale().x; }
    bool Active(int i) { return panels[i]->activeSelf(); }

    // A finger drag from the screen centre: first far enough to start the drag, then to
    // dx pixels in total, then released.
    void DragBy(float dx, float firstDy = 0) {
        // Each injected step gets its own frame, so press, drag start, final position and release
        // are seen one after another. A nonzero firstDy adds a vertical move before the sideways
        // one.
        auto& in = app.engine().input();
        float x0 = 540, y0 = 960;
        in.InjectMouseButton(0, true, {x0, y0});
        app.Frame();
        if (firstDy != 0) {
            in.InjectMouseMove({x0, y0 + firstDy});
            app.Frame();
        }
        float sign = dx < 0 ? -1.0f : 1.0f;
        in.InjectMouseMove({x0 + sign * 150, y0 + firstDy});
        app.Frame();
        in.InjectMouseMove({x0 + dx, y0 + firstDy});
        app.Frame();
        in.InjectMouseButton(0, false, {x0 + dx, y0 + firstDy});
        app.Frame();
    }
};

TEST_F(CarouselTest, StartCentresThePanelAndPlacesItsNeighbours) {
    Build(3);
    EXPECT_EQ(menu->currentPanelIndex(), 1);
    // Neighbours rest 450 units to either side at scale 0.8, and the centre panel rests at 0 with
    // scale 1.
    EXPECT_FLOAT_EQ(X(0), -450);
    EXPECT_FLOAT_EQ(X(1), 0);
    EXPECT_FLOAT_EQ(X(2), 450);
    EXPECT_FLOAT_EQ(Scale(0), 0.8f);
    EXPECT_FLOAT_EQ(Scale(1), 1.0f);
    EXPECT_EQ(panels[1]->GetSiblingIndex(), 2);  // the centre panel is drawn on top
    EXPECT_EQ(calls, std::vector<int>{1});
    EXPECT_TRUE(menu->readSwipeInput());
}

// The release position of the centre panel decides; 300 itself snaps back on both sides.
TEST_F(CarouselTest, SnapThresholdsAreStrict) {
    // A drag to the right brings in the previous panel and a drag to the left the next: from index
    // 1, 301 leads to 0 and -301 to 2.
    struct Case {
        float dx;
        int index;
    } cases[] = {{300, 1}, {-300, 1}, {301, 0}, {-301, 2}, {150, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        panels.clear();
        calls.clear();
        // The previous case's carousel is destroyed and a frame is run before the new one is
        // built, so that it does not lie under the pointer and take part in the drag.
        if (root) engine::Destroy(root);
        app.Frame();
        Build(3);
        calls.clear();
        DragBy(c.dx);
        EXPECT_FLOAT_EQ(X(1), c.dx) << "the panel follows the finger one to one";
        Settle();
        EXPECT_EQ(menu->currentPanelIndex(), c.index);
        // One report is expected per release, even when the panel snaps back and the index stays
        // 1.
        EXPECT_EQ(calls, std::vector<int>{c.index});
        EXPECT_FLOAT_EQ(X(c.index), 0);
        EXPECT_FLOAT_EQ(Scale(c.index), 1.0f);
    }
}

TEST_F(CarouselTest, DragScalesCrossFadeWhileTheFingerMoves) {
    Build(3);
    auto& in = app.engine().input();
    in.InjectMouseButton(0, true, {540, 960});
    app.Frame();
    in.InjectMouseMove({740, 960});  // drag starts
    app.Frame();
    // Offsets of the centre panel that keep both scales strictly between their bounds, so the
    // cross-fade itself is measured: the growing neighbour follows the side the panel moves to.
    const float s = 0.8f;
    for (float p : {240.0f, 360.0f, -240.0f}) {
        SCOPED_TRACE(p);
        // The offset is counted from the press point at 540, not from 740 where the drag began, so
        // the panel's x equals p.
        in.InjectMouseMove({540 + p, 960});
        app.Frame();
        EXPECT_FLOAT_EQ(X(1), p);
        // For p = 240 the change is 240 * 0.8 / 1920 = 0.1, so the centre panel shrinks to 0.9 and
        // the neighbour grows from 0.8 to 0.9. For p = 360 the change is 0.15, giving 0.85 and
        // 0.95.
        const float shrunk = 1 - std::fabs(p) * s / 1920, grown = s + std::fabs(p) * s / 1920;
        ASSERT_GT(shrunk, s);
        ASSERT_LT(grown, 1.0f);
        EXPECT_NEAR(Scale(1), shrunk, 1e-5);
        EXPECT_NEAR(Scale(p > 0 ? 0 : 2), grown, 1e-5) << "the neighbour on the far side grows";
        EXPECT_FLOAT_EQ(Scale(p > 0 ? 2 : 0), s);
    }
    // The drag went as far as 360, beyond the 300 that decides a snap, yet the current panel is
    // unchanged: moving the finger does not switch panels before the release.
    EXPECT_EQ(menu->GetCurrentObject(), panels[1]);
    in.InjectMouseButton(0, false, {300, 960});
    app.Frame();
}

TEST_F(CarouselTest, EndsSnapBackAndStillReportTheIndex) {
    Build(3, 0);
    calls.clear();
    DragBy(400);  // right on the first panel
    Settle();
    EXPECT_EQ(menu->currentPanelIndex(), 0);
    EXPECT_EQ(calls, std::vector<int>{0});
    EXPECT_FLOAT_EQ(X(0), 0);
    EXPECT_FLOAT_EQ(X(1), 450);

    menu->GoToIndex(2);
    Settle();
    calls.clear();
    DragBy(-400);  // left on the last panel
    Settle();
    EXPECT_EQ(menu->currentPanelIndex(), 2);
    EXPECT_EQ(calls, std::vector<int>{2});
    EXPECT_FLOAT_EQ(X(2), 0);
    EXPECT_FLOAT_EQ(X(1), -450);
}

TEST_F(CarouselTest, SinglePanelSnapsBackWithoutNeighbours) {
    Build(1);
    EXPECT_EQ(menu->currentPanelIndex(), 0) << "the start index past the end becomes 0";
    for (float dx : {400.0f, -400.0f}) {
        calls.clear();
        DragBy(dx);
        Settle();
        EXPECT_EQ(calls, std::vector<int>{0});
        EXPECT_FLOAT_EQ(X(0), 0);
        EXPECT_FLOAT_EQ(Scale(0), 1);
        EXPECT_TRUE(Active(0));
    }
}

TEST_F(CarouselTest, GoToIndexPastTheEndAndOnAnEmptyList) {
    Build(3);
    calls.clear();
    // An index past the end selects panel 0, not the last panel, and is reported as 0.
    menu->GoToIndex(7);
    Settle();
    EXPECT_EQ(menu->currentPanelIndex(), 0);
    EXPECT_EQ(calls, std::vector<int>{0});
    EXPECT_FLOAT_EQ(X(0), 0);

    calls.clear();
    // With an empty list neither SetPanels nor GoToIndex may report an index, and the current
    // index reads 0. The old panel objects still exist but no longer belong to the carousel.
    menu->SetPanels({}, 0);
    menu->GoToIndex(1);
    app.Frame();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(menu->currentPanelIndex(), 0);
    DragBy(-400);  // nothing to drag, nothing breaks
    EXPECT_TRUE(calls.empty());
}

TEST_F(CarouselTest, FarPanelsAreParkedAndHiddenAfterEverySnap) {
    Build(6);
    // Panels two or more places from the centre must be inactive and stand at 900 units on their
    // own side. With centre 3, panels 0 and 1 are at -900, panel 5 is at 900, and 2 to 4 stay
    // active.
    auto checkParked = [&](int centre) {
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(k);
            if (k <= centre - 2) {
                EXPECT_FALSE(Active(k));
                EXPECT_FLOAT_EQ(X(k), -900);
            } else if (k >= centre + 2) {
                EXPECT_FALSE(Active(k));
                EXPECT_FLOAT_EQ(X(k), 900);
            } else {
                EXPECT_TRUE(Active(k));
            }
        }
    };
    menu->GoToIndex(3);
    Settle();
    checkParked(3);
    DragBy(-400);
    Settle();
    ASSERT_EQ(menu->currentPanelIndex(), 4);
    checkParked(4);
    // There is no Settle between these two drags, and the expected result is a single step from 4
    // to 3, not two steps to 2.
    DragBy(400);
    DragBy(400);  // arrives while nothing moves any more
    Settle();
    EXPECT_EQ(menu->currentPanelIndex(), 3);
    checkParked(3);
}

TEST_F(CarouselTest, NoInputIsReadWhilePanelsMove) {
    Build(3);
    // Asking for the panel that is already centred still counts as a move, which gives a period of
    // blocked input without changing the index.
    menu->GoToIndex(1);  // a move starts now
    EXPECT_FALSE(menu->readSwipeInput());
    DragBy(-400);  // press, drag and release within the move
    EXPECT_FLOAT_EQ(X(1), 0) << "the centre panel was not dragged";
    Settle();
    EXPECT_EQ(menu->currentPanelIndex(), 1);
    EXPECT_TRUE(menu->readSwipeInput());
}

TEST_F(CarouselTest, VerticalFirstPressNeverDrags) {
    Build(3);
    // The sideways distance of 500 would be plenty to change panels. The index stays 1 because the
    // gesture began with 150 pixels of vertical movement.
    DragBy(-500, /*firstDy=*/150);
    Settle();
    EXPECT_EQ(menu->currentPanelIndex(), 1);
    EXPECT_FLOAT_EQ(X(1), 0);
}

TEST_F(CarouselTest, HidingMidMovePutsPanelsInPlaceAndKeepsInputAlive) {
    Build(3);
    menu->GoToIndex(2);
    app.Frame();
    // No frame runs between hiding and the position checks, so the interrupted move has to be
    // completed inside the deactivation itself. Input must work again afterwards, as no move is
    // left that could end and switch it back on.
    root->SetActive(false);
    EXPECT_FLOAT_EQ(X(2), 0);
    EXPECT_FLOAT_EQ(X(1), -450);
    root->SetActive(true);
    app.Frame();
    EXPECT_TRUE(menu->readSwipeInput());
    DragBy(400);
    Settle();
    EXPECT_EQ(menu->currentPanelIndex(), 1);
}

TEST_F(CarouselTest, SetPanelsWhileHiddenPlacesAtOnce) {
    Build(2);
    root->SetActive(false);
    // The reversed list is P1, P0, so index 1 now means P0. The helpers still use build order,
    // which is why X(0) is the centre and X(1) the left neighbour.
    std::vector<GameObject*> list(panels.rbegin(), panels.rend());
    calls.clear();
    menu->SetPanels(list, 1);
    EXPECT_EQ(calls, std::vector<int>{1});
    EXPECT_FLOAT_EQ(X(0), 0) << "old panel 0 is the new centre panel 1";
    EXPECT_FLOAT_EQ(X(1), -450);
    root->SetActive(true);
    app.Frame();
    DragBy(400);
    Settle();
    EXPECT_EQ(menu->currentPanelIndex(), 0);
}

TEST_F(CarouselTest, PressOverTheCarouselTakesTheSwipeFromThePagesAndFreezesTheList) {
    Build(3);
    Navigation* nav = root->AddComponent<Navigation>();
    ui::ScrollRect* list = ui::MakeScrollView(root, "List");
    Surround(nav, list);
    // A list behind the carousel: the carousel stays the topmost target.
    ui::RectOf(&list->gameObject())->SetAsFirstSibling();
    app.Frame();

    auto& in = app.engine().input();
    in.InjectMouseButton(0, true, {540, 960});
    app.Frame();
    EXPECT_FALSE(nav->detectInput()) << "the pointer entered the carousel";
    EXPECT_TRUE(list->vertical);
    in.InjectMouseMove({700, 960});
    app.Frame();
    EXPECT_FALSE(list->vertical) << "frozen while the carousel drags";
    // The release returns both the page swipe and the list's scrolling in the same frame, without
    // waiting for the snap to end.
    in.InjectMouseButton(0, false, {700, 960});
    app.Frame();
    EXPECT_TRUE(nav->detectInput());
    EXPECT_TRUE(list->vertical);
    Settle();
    EXPECT_FALSE(menu->detectInput()) << "a new drag needs the pointer to enter again";

    // Hidden between pointer enter and leave: the page swipe must not stay switched off.
    ui::PointerEventData e;
    menu->OnPointerEnter(e);
    ASSERT_FALSE(nav->detectInput());
    menu->gameObject().SetActive(false);
    EXPECT_TRUE(nav->detectInput());
}

// Showing the carousel hands the page swipe and the list back and waits for the pointer to
// enter; with overrideEventHandlers its owner decides, and enter and leave change nothing.
TEST_F(CarouselTest, ShowingResetsAndOverriddenPointerEventsAreIgnored) {
    Build(3);
    Navigation* nav = root->AddComponent<Navigation>();
    ui::ScrollRect* list = ui::MakeScrollView(root, "List");
    Surround(nav, list);
    app.Frame();

    menu->gameObject().SetActive(false);
    // Navigation, list and carousel are all put in the state opposite to the expected one while
    // hidden, so the checks below can pass only if showing the carousel resets them.
    nav->PauseDetection();
    list->vertical = false;
    menu->ToggleDetection(true);
    menu->gameObject().SetActive(true);
    EXPECT_TRUE(nav->detectInput());
    EXPECT_TRUE(list->vertical);
    EXPECT_FALSE(menu->detectInput());

    {
        HorizontalScrollMenu::View view = menu->view();
        view.startIndex = menu->currentPanelIndex();
        view.overrideEventHandlers = true;
        menu->SetView(std::move(view));
    }
    ui::PointerEventData e;
    menu->OnPointerEnter(e);
    EXPECT_FALSE(menu->detectInput());
    EXPECT_TRUE(nav->detectInput());
    // Both flags are set opposite to what they were after the enter event, so an exit handler that
    // still acted on them would be noticed.
    menu->ToggleDetection(true);
    nav->PauseDetection();
    menu->OnPointerExit(e);
    EXPECT_TRUE(menu->detectInput());
    EXPECT_FALSE(nav->detectInput());
}

}  // namespace
}  // namespace ab
