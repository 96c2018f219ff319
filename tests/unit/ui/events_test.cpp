/*
 * Checks how pointer input finds its target and becomes enter, click, drag and selection changes,
 * and how long event listeners live. The fixture supplies an app with one canvas; boxes are placed
 * by their offset from its centre, and Screen turns the same offsets into screen points for
 * raycasts and taps. Raycasts are asked directly, while injected input needs a frame to be
 * processed before a log or counter is read. The last test works on a bare Event without an app.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "engine/ui/widgets.hpp"

namespace ab::ui {
namespace {

using engine::GameObject;

// Records what the pointer did to one object.
struct Probe : engine::Component,
               IPointerEnterHandler,
               IPointerExitHandler,
               IPointerDownHandler,
               IPointerClickHandler,
               IBeginDragHandler,
               IDragHandler,
               IEndDragHandler {
    // Each handler appends one word and a space, so a single string comparison checks which calls
    // came and in what order.
    std::string log;
    void OnPointerEnter(PointerEventData&) override { log += "enter "; }
    void OnPointerExit(PointerEventData&) override { log += "exit "; }
    void OnPointerDown(PointerEventData&) override { log += "down "; }
    void OnPointerClick(PointerEventData&) override { log += "click "; }
    void OnBeginDrag(PointerEventData&) override { log += "begin "; }
    void OnDrag(PointerEventData&) override { log += "drag "; }
    void OnEndDrag(PointerEventData&) override { log += "end "; }
};

class EventsTest : public ::testing::Test {
  protected:
    // Must stay declared before root and d, whose initialisers use it.
    UiTestApp app;
    GameObject* root = MakeCanvas(app.engine(), "Root");
    UiDriver& d = app.driver();

    Image* Box(GameObject* parent, const char* name, Vec2 pos, Vec2 size) {
        GameObject* g = parent->AddChild(name);
        g->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
        return g->AddComponent<Image>();
    }
    Vec2 Screen(Vec2 canvasFromCentre) {
        // The canvas is 1080 x 1920 units, so adding half of it turns an offset from the centre
        // into a point from the lower-left corner: {100, 0} becomes {640, 960}.
        return UiDriver::CanvasToScreen(canvasFromCentre + Vec2{540, 960});
    }
};

TEST_F(EventsTest, RaycastFindsTheTopmostTargetInDrawingOrder) {
    Image* back = Box(root, "Back", {0, 0}, {600, 600});
    Image* front = Box(root, "Front", {100, 0}, {200, 200});
    Image* label = Box(&front->gameObject(), "Decor", {0, 0}, {50, 50});
    // Decor covers x 75 to 125 and so lies on top at the tested x of 100. With its raycastTarget
    // off, the hit falls through to Front.
    label->raycastTarget = false;
    Vec2 p = Screen({100, 0});
    EXPECT_EQ(EventSystem::RaycastTopmost(p), &front->gameObject());
    EXPECT_EQ(EventSystem::RaycastTopmost(Screen({-200, 0})), &back->gameObject());
    front->gameObject().SetAsFirstSibling();  // now drawn below Back
    EXPECT_EQ(EventSystem::RaycastTopmost(p), &back->gameObject());
    // A second canvas with a higher sort order lies above the first.
    GameObject* overlay = MakeCanvas(app.engine(), "Overlay");
    overlay->GetComponent<Canvas>()->sortOrder = 5;
    overlay->GetComponent<Image>()->raycastTarget = true;  // a blocker over everything
    EXPECT_EQ(EventSystem::RaycastTopmost(p), overlay);
    // Switched off so that the overlay does not take the hits of the checks below.
    overlay->SetActive(false);
    // A mask hides the parts of its children outside it from the pointer too.
    GameObject* clip = Box(root, "Clip", {0, 500}, {100, 100})->gameObject().ref().get();
    clip->AddComponent<Mask>();
    // Wide spans x -400 to 400, but its parent Clip only -50 to 50. At {300, 500} the point is on
    // Wide yet outside the mask, and Back ends at y 300, so nothing is hit.
    Image* wide = Box(clip, "Wide", {0, 0}, {800, 50});
    EXPECT_EQ(EventSystem::RaycastTopmost(Screen({0, 500})), &wide->gameObject());
    EXPECT_EQ(EventSystem::RaycastTopmost(Screen({300, 500})), nullptr) << "outside the mask";
    // x 300 is exactly Back's right edge, which counts as inside here.
    EXPECT_EQ(EventSystem::RaycastTopmost(Screen({300, 200})), &back->gameObject());
    // In a wider window the letterbox bars belong to no canvas, even where a child sticks out.
    app.engine().screen().SetSize(1000, 960);
    // Parked spans x 700 to 1100 from the centre, wholly past the canvas edge at 540, so the point
    // at 800 is on the box but in the bar.
    Box(root, "Parked", {900, 0}, {400, 400});
    EXPECT_EQ(EventSystem::RaycastTopmost(Screen({300, 200})), &back->gameObject());
    EXPECT_EQ(EventSystem::RaycastTopmost(Screen({800, 0})), nullptr);
}

TEST_F(EventsTest, TapClicksAndDragNeedsTheThreshold) {
    Image* box = Box(root, "Box", {0, 0}, {400, 400});
    auto* probe = box->gameObject().AddComponent<Probe>();
    app.Frame();
    d.TapScreen(Screen({0, 0}));
    EXPECT_EQ(probe->log, "enter down click exit ");

    // Threshold 10 px: a 9 px move is still a tap, a 12 px move is a drag and no click.
    EventSystem* es = EventSystem::current();
    ASSERT_NE(es, nullptr);
    EXPECT_EQ(es->pixelDragThreshold(), 10);
    auto& in = app.engine().input();
    Vec2 s = Screen({0, 0});
    // dx is in screen pixels, the unit of the threshold. Press, move and release each get their
    // own frame. The box reaches 100 pixels from its centre, so the pointer stays on it and the
    // logged exit comes with the release.
    auto press = [&](float dx) {
        probe->log.clear();
        in.InjectMouseButton(0, true, {s.x, s.y});
        app.Frame();
        in.InjectMouseMove({s.x + dx, s.y});
        app.Frame();
        in.InjectMouseButton(0, false, {s.x + dx, s.y});
        app.Frame();
        return probe->log;
    };
    EXPECT_EQ(press(9), "enter down click exit ");
    EXPECT_EQ(press(12), "enter down begin drag end exit ");
    // The same 12 px move is now below the threshold and counts as a tap again.
    es->SetPixelDragThreshold(20);
    EXPECT_EQ(press(12), "enter down click exit ");
}

TEST_F(EventsTest, ClicksReachOnlyInteractableButtons) {
    int clicks = 0;
    Button* b = MakeButton(root, "Send", "Gönder");
    // The listener lives as long as this subscription, so the return value must be kept.
    engine::Subscription counting = b->onClick.AddListener([&] { ++clicks; });
    app.Frame();
    EXPECT_EQ(app.TapPath("Root/Send"), "");
    EXPECT_EQ(clicks, 1);
    b->SetInteractable(false);
    // TapPath still reports success on a disabled button, so the unchanged count is what proves
    // that no click arrived.
    EXPECT_EQ(app.TapPath("Root/Send"), "");
    EXPECT_NE(app.TapText("Gönder"), "") << "a disabled button is not offered to tap-text";
    EXPECT_EQ(clicks, 1);
    b->SetInteractable(true);
    // A non-interactable canvas group switches the buttons below it off as well.
    auto* group = root->AddComponent<CanvasGroup>();
    group->interactable = false;
    EXPECT_EQ(app.TapPath("Root/Send"), "");
    EXPECT_EQ(clicks, 1);
    group->interactable = true;
    EXPECT_EQ(app.TapText("Gönder"), "");
    EXPECT_EQ(clicks, 2);
    counting.Reset();
    b->onClick.Invoke();
    EXPECT_EQ(clicks, 2);
    // Pressing on empty space clears the selection.
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), &b->gameObject());
    d.TapScreen(Screen({0, -800}));
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), nullptr);
}

TEST_F(EventsTest, DestroyingTheTargetDuringAClickIsSafe) {
    Button* b = MakeButton(root, "Close", "Kapat");
    // The listener destroys the button from inside its own onClick, so the click must be able to
    // finish after that.
    b->onClick.Bind([&] { engine::Destroy(&b->gameObject()); });
    app.Frame();
    EXPECT_EQ(app.TapText("Kapat"), "");
    app.Frame();
    EXPECT_EQ(app.engine().FindPath("Root/Close"), nullptr);
    EXPECT_NE(app.TapPath("Root/Close"), "");
}

TEST(EventTest, SubscriptionsEndTheirListenerAndMayOutliveTheEvent) {
    std::vector<std::string> seen;
    // Declared outside the block so that it outlives the event.
    engine::Subscription late;
    {
        Event<int> e;
        e.Bind([&](int v) { seen.push_back("bound " + std::to_string(v)); });
        // Declared before it is assigned so that its own listener can capture it and call Reset.
        engine::Subscription once;
        once = e.AddListener([&](int v) {
            seen.push_back("once " + std::to_string(v));
            once.Reset();  // a listener may end its own subscription while it runs
        });
        late = e.AddListener([&](int v) { seen.push_back("late " + std::to_string(v)); });
        {
            engine::Subscription scoped = e.AddListener([&](int) { seen.push_back("scoped"); });
            EXPECT_EQ(e.listenerCount(), 4);
        }
        EXPECT_EQ(e.listenerCount(), 3);
        // Listeners run in the order they were added. "once" ends itself during this call and
        // "late", which comes after it, still runs; the second Invoke reaches just "bound" and
        // "late".
        e.Invoke(1);
        e.Invoke(2);
        e.RemoveAllListeners();
        e.Invoke(3);
        // RemoveAllListeners has dropped the listener, as no "late 3" is recorded, yet the
        // subscription still reports connected.
        EXPECT_TRUE(late.connected());
    }
    late.Reset();  // the event is gone: nothing to disconnect, nothing breaks
    EXPECT_EQ(seen, (std::vector<std::string>{"bound 1", "once 1", "late 1", "bound 2", "late 2"}));
}

}  // namespace
}  // namespace ab::ui
