#include <gtest/gtest.h>

#include "engine/core/game_object.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "engine/ui/widgets.hpp"

namespace ab::ui {
namespace {

using engine::GameObject;
using engine::KeyCode;

class WidgetsTest : public ::testing::Test {
  protected:
    UiTestApp app;
    GameObject* root = MakeCanvas(app.engine(), "Root");
    UiDriver& d = app.driver();
};

TEST_F(WidgetsTest, InputFieldTakesTurkishLettersUpToTheLimit) {
    InputField* f = MakeInputField(root, "Name", "Adınız");
    f->characterLimit = 8;
    std::vector<std::string> changes;
    std::string ended;
    f->onValueChanged.Bind([&](const std::string& t) { changes.push_back(t); });
    f->onEndEdit.Bind([&](const std::string& t) { ended = t; });
    app.Frame();
    EXPECT_TRUE(app.HasText("Adınız"));
    EXPECT_EQ(app.TypeInto("Root/Name", "Işıl Çağ"), "");
    EXPECT_TRUE(f->isFocused());
    EXPECT_EQ(f->text(), "Işıl Çağ");
    EXPECT_FALSE(app.HasText("Adınız")) << "placeholder hides once there is text";
    // Eight characters (not bytes) fill the field; the rest is refused, and the field says so:
    // the counter shows and the border turns to the limit colour for a moment.
    auto* border = f->gameObject().GetComponent<Image>();
    const Color idleBorder = border->borderColor;
    EXPECT_TRUE(app.FindPath("Root/Name/LimitCounter")->activeInHierarchy());
    EXPECT_EQ(app.Label("Root/Name/LimitCounter"), "8/8");
    EXPECT_FALSE(f->showingLimit()) << "reaching the limit is not refusing anything";
    EXPECT_EQ(app.TypeInto("Root/Name", "üğ"), "");
    EXPECT_EQ(f->text(), "Işıl Çağ");
    EXPECT_TRUE(f->showingLimit());
    EXPECT_EQ(border->borderColor, f->limitColor);
    app.RunFor(1.0);
    EXPECT_FALSE(f->showingLimit());
    EXPECT_EQ(border->borderColor, idleBorder);
    app.PressKey(KeyCode::Backspace);
    EXPECT_EQ(f->text(), "Işıl Ça");
    EXPECT_EQ(app.TypeInto("Root/Name", "ğş"), "");
    EXPECT_EQ(f->text(), "Işıl Çağ");
    EXPECT_EQ(changes.back(), "Işıl Çağ");
    EXPECT_EQ(app.Label("Root/Name/TextArea/Text"), "Işıl Çağ");
    // Tapping elsewhere ends editing with the final text.
    d.TapScreen({5, 5});
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(ended, "Işıl Çağ");
    // Typed markup stays literal in the label.
    f->characterLimit = 0;
    f->SetText("<color=red>x</color>");
    EXPECT_EQ(app.Label("Root/Name/TextArea/Text"), "<color=red>x</color>");
}

// A text longer than the field is clipped to it and scrolls so the caret stays in view; an idle
// field shows the start of its text.
TEST_F(WidgetsTest, LongTextIsClippedAndFollowsItsCaret) {
    InputField* f = MakeInputField(root, "Long", "", ContentType::Standard, {600, 130});
    app.Frame();
    const std::string longText(60, 'm');
    ASSERT_EQ(app.TypeInto("Root/Long", longText), "");
    app.Frame();
    RectTransform* area = f->textArea.get();
    ASSERT_NE(area, nullptr);
    EXPECT_NE(f->textArea.get()->gameObject().GetComponent<Mask>(), nullptr);
    auto caretX = [&] {
        engine::GameObject* caret = app.FindPath("Root/Long/TextArea/Text/Caret");
        return caret ? RectOf(caret)->GetWorldCorners()[0].x : -1.0f;
    };
    const float areaLeft = area->GetWorldCorners()[0].x, areaRight = area->GetWorldCorners()[2].x;
    EXPECT_GT(f->scrollOffset(), 0);
    EXPECT_GE(caretX(), areaLeft);
    EXPECT_LE(caretX(), areaRight) << "the caret at the end is inside the field";
    // Back to the start: the view follows the caret to the left edge.
    app.PressKey(engine::KeyCode::Home);
    app.Frame();
    EXPECT_FLOAT_EQ(f->scrollOffset(), 0);
    EXPECT_GE(caretX(), areaLeft);
    app.PressKey(engine::KeyCode::End);
    app.Frame();
    EXPECT_GT(f->scrollOffset(), 0);
    d.TapScreen({5, 5});
    app.Frame();
    EXPECT_FLOAT_EQ(f->scrollOffset(), 0);
}

TEST_F(WidgetsTest, ContentTypesFilterAndMask) {
    struct Case {
        ContentType type;
        const char* typed;
        const char* kept;
        const char* shown;
    } cases[] = {
        {ContentType::IntegerNumber, "-12a3-4", "-1234", "-1234"},
        {ContentType::Phone, "+90 (555) x12+3", "+90 (555) 123", "+90 (555) 123"},
        // An e-mail field keeps what was typed: quoted spaces and a second @ are addresses too.
        {ContentType::EmailAddress, "\"a b\"@ö@x.com", "\"a b\"@ö@x.com", "\"a b\"@ö@x.com"},
        {ContentType::Password, "şifre&1", "şifre&1", "*******"},
        {ContentType::Standard,
         "a\x01"
         "b",
         "ab", "ab"},
    };
    int i = 0;
    for (const auto& c : cases) {
        std::string name = "F" + std::to_string(i++);
        InputField* f = MakeInputField(root, name, "", c.type);
        RectOf(&f->gameObject())->SetAnchoredPosition({0, 700.0f - i * 200});
        app.Frame();
        EXPECT_EQ(app.TypeInto("Root/" + name, c.typed), "") << c.typed;
        EXPECT_EQ(f->text(), c.kept) << c.typed;
        EXPECT_EQ(app.Label("Root/" + name + "/TextArea/Text"), c.shown) << c.typed;
    }
}

TEST_F(WidgetsTest, SliderClampsRoundsAndFollowsTheFinger) {
    Slider* s = MakeSlider(root, "Hours", 0, 10, 5, {1000, 100});
    std::vector<float> seen;
    s->onValueChanged.Bind([&](float v) { seen.push_back(v); });
    s->SetValue(14);
    EXPECT_FLOAT_EQ(s->value(), 10);
    s->SetValue(-3);
    EXPECT_FLOAT_EQ(s->value(), 0);
    s->SetWholeNumbers(true);
    s->SetValue(3.6f);
    EXPECT_FLOAT_EQ(s->value(), 4);
    s->SetValue(4.2f);  // rounds to the same value: no event
    EXPECT_EQ(seen, (std::vector<float>{10, 0, 4}));
    app.Frame();
    // The fill ends at the value.
    EXPECT_FLOAT_EQ(s->fillRect.get()->anchorMax().x, 0.4f);
    // Dragging from the left end to 70 % of the track.
    Vec2 left = UiDriver::CanvasToScreen({40 + 10, 960});
    Vec2 at70 = UiDriver::CanvasToScreen({40 + 700, 960});
    d.Swipe(UiDriver::ScreenToCanvas(left), UiDriver::ScreenToCanvas(at70), 0.2);
    EXPECT_FLOAT_EQ(s->value(), 7);
    s->SetInteractable(false);
    d.TapScreen(left);
    EXPECT_FLOAT_EQ(s->value(), 7);
}

// A list of items in a vertical scroll view of 1000 units.
class ScrollTest : public WidgetsTest {
  protected:
    ScrollRect* sv = nullptr;
    RectTransform* content = nullptr;
    void SetUp() override {
        GameObject* holder = MakeObject(root, "Holder");
        RectOf(holder)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {800, 1000});
        sv = MakeScrollView(holder, "List");
        for (int i = 0; i < 20; ++i) {
            auto* item = MakePanel(sv->content.get()->gameObject().ref().get(),
                                   "Item" + std::to_string(i), palette::kCard, 20);
            RectOf(&item->gameObject())->SetSizeDelta({0, 150});
        }
        content = sv->content.get();
        app.Frame();
    }
    float Y() const { return content->anchoredPosition().y; }
};

// Holds a finger on the list and moves it by dy canvas units (positive: down) in steps.
void Hold(UiTestApp& app, Vec2 fromCanvas, float dy, int steps) {
    auto& in = app.engine().input();
    Vec2 a = UiDriver::CanvasToScreen(fromCanvas);
    in.InjectMouseButton(0, true, {a.x, a.y});
    app.Frame();
    for (int i = 1; i <= steps; ++i) {
        Vec2 p = UiDriver::CanvasToScreen(fromCanvas - Vec2{0, dy * i / steps});
        in.InjectMouseMove({p.x, p.y});
        app.Frame();
    }
}
void Release(UiTestApp& app) {
    Vec2 m{app.engine().input().mousePosition().x, app.engine().input().mousePosition().y};
    app.engine().input().InjectMouseButton(0, false, {m.x, m.y});
    app.Frame();
}

TEST_F(ScrollTest, PullingPastTheTopStretchesAndSpringsBack) {
    ASSERT_NEAR(Y(), 0, 0.01);
    EXPECT_GT(content->size().y, 3000) << "the fitter sized the content";
    Hold(app, {540, 960}, 400, 10);
    // Pulled down past the top, by less than the finger moved (rubber band).
    EXPECT_LT(Y(), -100);
    EXPECT_GT(Y(), -400);
    EXPECT_LT(sv->Overscroll().y, -100) << "negative: pulled down past the top";
    Release(app);
    app.RunFor(1.0);
    EXPECT_NEAR(Y(), 0, 0.01) << "sprang back to the top";
    EXPECT_EQ(sv->velocity(), Vec2{});
    // Resting: no more redraws.
    int drawn = UiSystem::For(app.engine()).framesDrawn();
    app.RunFor(0.5);
    EXPECT_EQ(UiSystem::For(app.engine()).framesDrawn(), drawn);
}

TEST_F(ScrollTest, FlickKeepsMovingAndSwitchingVerticalOffFreezesIt) {
    // Flick up: the content follows, then glides on after release and slows down.
    Hold(app, {540, 700}, -300, 3);
    float atRelease = Y();
    EXPECT_NEAR(atRelease, 300, 1) << "the content follows the finger from the press";
    Release(app);
    app.RunFor(0.2);
    float glide = Y();
    EXPECT_GT(glide, atRelease + 50) << "inertia";
    app.RunFor(5);
    EXPECT_EQ(sv->velocity(), Vec2{});
    float rest = Y();
    // Switched off at run time, a drag leaves the list where it is; on again, it scrolls.
    sv->vertical = false;
    Hold(app, {540, 700}, -300, 5);
    EXPECT_NEAR(Y(), rest, 0.01);
    sv->vertical = true;
    for (int i = 1; i <= 5; ++i) {
        Vec2 p = UiDriver::CanvasToScreen({540, 1000.0f + 20 * i});
        app.engine().input().InjectMouseMove({p.x, p.y});
        app.Frame();
    }
    EXPECT_NEAR(Y(), rest + 100, 1.0) << "follows the finger from where it was";
    Release(app);
    // The normalized position runs from 1 at the top to 0 at the bottom.
    sv->StopMovement();
    sv->SetVerticalNormalizedPosition(1);
    EXPECT_NEAR(Y(), 0, 0.01);
    sv->SetVerticalNormalizedPosition(0);
    EXPECT_NEAR(Y(), content->size().y - 1000, 0.5);
}

}  // namespace
}  // namespace ab::ui
