// The on-screen keyboard: opened by a finger's focus and not by a mouse click, typing through
// its keys (Turkish letters with their own capitals), the layouts per field kind, the symbols
// page, a held backspace, and the ways it closes: its own key, the back key (taken from the
// rest of the frame), the enter key, the focus leaving, a touch-first device.
#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/game_object.hpp"
#include "engine/ui/keyboard.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "engine/ui/widgets.hpp"
#include "tests/support/frame_diff.hpp"

namespace ab::ui {
namespace {

using engine::GameObject;

// Sees the back key in Update as every controller does.
class BackReader : public engine::Component {
  public:
    int seen = 0;

  protected:
    void Update() override {
        if (engine().input().GetKeyDown(engine::kBackKey)) ++seen;
    }
};

// Holds a form with one field for each kind of layout. Taps go through the driver as touches
// unless a test sets touchInput to false.
class KeyboardTest : public ::testing::Test {
  protected:
    // The fields hang from the canvas top 200 units apart and are 130 high, which leaves 70 units
    // free between them. The first frame runs before any test taps a field.
    KeyboardTest() {
        GameObject* canvas = MakeCanvas(app.engine(), "Form");
        name = MakeInputField(canvas, "Name", "Ad");
        RectOf(&name->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -200}, {800, 130});
        mail = MakeInputField(canvas, "Mail", "E-posta", ContentType::EmailAddress);
        RectOf(&mail->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -400}, {800, 130});
        phone = MakeInputField(canvas, "Phone", "Telefon", ContentType::Phone);
        RectOf(&phone->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -600}, {800, 130});
        number = MakeInputField(canvas, "Age", "Yaş", ContentType::IntegerNumber);
        RectOf(&number->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -800}, {800, 130});
        reader = canvas->AddComponent<BackReader>();
        app.Frame();
        app.driver().touchInput = true;
    }
    // The touch-first setting is static and outlives the fixture. Resetting it here also covers a
    // test that an ASSERT ended early.
    ~KeyboardTest() override { OnScreenKeyboard::SetTouchFirst(false); }

    OnScreenKeyboard* kb() { return OnScreenKeyboard::Find(app.engine()); }
    // Find may give null, so it is checked before isOpen is asked.
    bool Open() { return kb() && kb()->isOpen(); }
    // The shown page's name (Letters, Email, Symbols, Digits, Phone).
    std::string Page() {
        if (!Open()) return "closed";
        GameObject* panel = kb()->panel();
        // Takes the first active child of the panel as the page, which relies on the other pages
        // being inactive.
        for (int i = 0; i < panel->childCount(); ++i)
            if (panel->GetChild(i)->activeSelf()) return panel->GetChild(i)->name();
        return "none";
    }
    // The path is built from the page shown at the moment of the call, such as
    // OnScreenKeyboard/Panel/Letters/Row3/Key_shift. The result is TapPath's: empty on success,
    // otherwise an error text.
    std::string Key(const std::string& row, const std::string& key) {
        return app.TapPath("OnScreenKeyboard/Panel/" + Page() + "/" + row + "/Key_" + key);
    }

    UiTestApp app;
    InputField *name, *mail, *phone, *number;
    BackReader* reader;
};

TEST_F(KeyboardTest, AFingersFocusOpensItAndItsKeysTypeTurkishLetters) {
    ASSERT_EQ(app.TapPath("Form/Name"), "");
    ASSERT_TRUE(name->isFocused());
    ASSERT_TRUE(Open());
    EXPECT_TRUE(OnScreenKeyboard::IsOpenFor(name));
    EXPECT_EQ(Page(), "Letters");
    // The keys keep their lower-case names in the path even while shift is on. Shift then i types
    // İ and uses the shift up, so the next ı stays small; a second shift then ı gives I.
    for (auto [row, key] : std::vector<std::pair<std::string, std::string>>{{"Row3", "shift"},
                                                                            {"Row2", "i"},
                                                                            {"Row1", "ı"},
                                                                            {"Row3", "shift"},
                                                                            {"Row1", "ı"},
                                                                            {"Row2", "ş"},
                                                                            {"Row1", "ğ"},
                                                                            {"Row3", "ç"},
                                                                            {"Row3", "ö"},
                                                                            {"Row1", "ü"},
                                                                            {"Row4", "space"},
                                                                            {"Row2", "a"}})
        ASSERT_EQ(Key(row, key), "") << key;
    EXPECT_EQ(name->text(), "İıIşğçöü a") << "shift gives one capital; i and ı keep their own";
    EXPECT_TRUE(name->isFocused()) << "keys never take the field's focus";
    EXPECT_FALSE(kb()->shifted());
    ASSERT_EQ(Key("Row3", "backspace"), "");
    EXPECT_EQ(name->text(), "İıIşğçöü ");
}

TEST_F(KeyboardTest, AMouseClickLeavesTypingToThePhysicalKeyboard) {
    app.driver().touchInput = false;
    ASSERT_EQ(app.TapPath("Form/Name"), "");
    EXPECT_TRUE(name->isFocused());
    EXPECT_FALSE(Open());
    app.Type("ayşe");
    EXPECT_EQ(name->text(), "ayşe");
    // A finger on the focused field brings it up; the mouse again does not close it by itself.
    app.driver().touchInput = true;
    // The field already has the focus from the mouse click, so the tap itself must open the
    // keyboard, without a change of focus.
    ASSERT_EQ(app.TapPath("Form/Name"), "");
    EXPECT_TRUE(Open());
}

TEST_F(KeyboardTest, TheLayoutFollowsTheFieldKind) {
    struct Case {
        const char* path;
        const char* page;
        const char* row;
        const char* key;
        std::string typed;
    } cases[] = {
        {"Form/Mail", "Email", "Row4", "@", "@"},
        {"Form/Phone", "Phone", "Row4", "+", "+"},
        {"Form/Age", "Digits", "Row4", "-", "-"},
        {"Form/Name", "Letters", "Row4", ",", ","},
    };
    // The cases run on one form without closing the keyboard in between, so each tap after the
    // first also checks that the page changes with the field.
    for (const Case& c : cases) {
        ASSERT_EQ(app.TapPath(c.path), "") << c.path;
        EXPECT_EQ(Page(), c.page) << c.path;
        ASSERT_EQ(Key(c.row, c.key), "") << c.path;
        auto* field = app.FindPath(c.path)->GetComponent<InputField>();
        EXPECT_EQ(field->text(), c.typed) << c.path;
    }
    ASSERT_EQ(app.TapPath("Form/Phone"), "");
    for (const char* d : {"0", "5", "3"}) {
        // Picks the row of the digit pad: 0 is in Row4, 5 in Row2 and 3 in Row1.
        std::string row = std::string(d) == "0" ? "Row4" : std::string(d) == "5" ? "Row2" : "Row1";
        ASSERT_EQ(Key(row, d), "");
    }
    // The "+" was typed by the Phone case above and stayed in the field while others had the
    // focus.
    EXPECT_EQ(phone->text(), "+053");
}

TEST_F(KeyboardTest, TheSymbolsPageHasTheDigitsAndGoesBack) {
    ASSERT_EQ(app.TapPath("Form/Mail"), "");
    // The layout key exists on both pages and switches either way; Key finds the right one because
    // it asks for the current page each time.
    ASSERT_EQ(Key("Row4", "layout"), "");
    EXPECT_EQ(Page(), "Symbols");
    ASSERT_EQ(Key("Row1", "1"), "");
    ASSERT_EQ(Key("Row2", "₺"), "");
    ASSERT_EQ(Key("Row4", "layout"), "");
    EXPECT_EQ(Page(), "Email") << "back to the field's own letters";
    // The field kind selects the page but does not keep ₺ out of an e-mail field.
    EXPECT_EQ(mail->text(), "1₺");
}

TEST_F(KeyboardTest, TheBackKeyClosesItAndNothingElseSeesThatPress) {
    ASSERT_EQ(app.TapPath("Form/Name"), "");
    ASSERT_TRUE(Open());
    // Cleared so that the count covers just the presses that follow.
    reader->seen = 0;
    app.PressKey(engine::kBackKey);
    EXPECT_FALSE(Open());
    EXPECT_EQ(reader->seen, 0) << "a panel must not close with the keyboard";
    EXPECT_TRUE(name->isFocused()) << "the field keeps its focus";
    app.PressKey(engine::kBackKey);
    EXPECT_EQ(reader->seen, 1) << "with the keyboard gone the back key is the app's again";
}

TEST_F(KeyboardTest, ItClosesByItsKeyTheEnterKeyAndWhenTheFocusLeaves) {
    ASSERT_EQ(app.TapPath("Form/Name"), "");
    ASSERT_EQ(Key("Row4", "hide"), "");
    EXPECT_FALSE(Open());
    EXPECT_TRUE(name->isFocused());

    // The field kept its focus when the hide key closed the keyboard, so this also shows that a
    // tap on a focused field opens it again.
    ASSERT_EQ(app.TapPath("Form/Name"), "");
    ASSERT_EQ(Key("Row4", "enter"), "");
    EXPECT_FALSE(Open());
    EXPECT_FALSE(name->isFocused()) << "enter ends the editing";

    // A tap beside the fields takes the focus away.
    ASSERT_EQ(app.TapPath("Form/Name"), "");
    // Canvas y counts from the bottom: the top field begins 200 units below the upper edge, at
    // 1720, so 1850 is above it.
    app.driver().TapScreen(UiDriver::CanvasToScreen({540, 1850}));
    EXPECT_FALSE(name->isFocused());
    EXPECT_FALSE(Open());

    // The focus moving to another field keeps it up, in that field's layout.
    ASSERT_EQ(app.TapPath("Form/Name"), "");
    ASSERT_EQ(app.TapPath("Form/Mail"), "");
    EXPECT_TRUE(OnScreenKeyboard::IsOpenFor(mail));
    EXPECT_EQ(Page(), "Email");

    // The field going away takes the keyboard with it.
    mail->gameObject().SetActive(false);
    // The closing is checked after a further frame, not directly after SetActive.
    app.Frame();
    EXPECT_FALSE(Open());
}

TEST_F(KeyboardTest, AHeldBackspaceRepeatsAndItsReleaseDeletesNoMore) {
    ASSERT_EQ(app.TapPath("Form/Name"), "");
    // size() counts bytes, so the test types plain a, one byte each. Letters such as ş take two in
    // UTF-8 and would upset the counts below.
    for (int i = 0; i < 12; ++i) ASSERT_EQ(Key("Row2", "a"), "");
    GameObject* back = app.FindPath("OnScreenKeyboard/Panel/Letters/Row3/Key_backspace");
    auto at = app.driver().ScreenCenter(back);
    ASSERT_TRUE(at);
    app.Touch(0, engine::TouchPhase::Began, at->x, at->y);
    // Stops 0.1 short of the delay; the next run adds that 0.1, five repeat intervals and a small
    // margin.
    app.RunFor(OnScreenKeyboard::kRepeatDelay - 0.1);
    EXPECT_EQ(name->text().size(), 12u) << "nothing before the delay";
    app.RunFor(0.1 + 5 * OnScreenKeyboard::kRepeatInterval + 0.01);
    const size_t held = name->text().size();
    // One deletion at the delay and five repeats would leave 6 of 12 letters. The bounds 5 and 7
    // allow one deletion more or less, since time advances in frames.
    EXPECT_LE(held, 7u);
    EXPECT_GE(held, 5u);
    app.Touch(0, engine::TouchPhase::Ended, at->x, at->y);
    app.RunFrames(3);
    // The release must not count as one more press of the key.
    EXPECT_EQ(name->text().size(), held);
    // A plain tap deletes one.
    ASSERT_EQ(Key("Row3", "backspace"), "");
    EXPECT_EQ(name->text().size(), held - 1);
}

TEST_F(KeyboardTest, ATouchFirstDeviceOpensItForEveryFocus) {
    app.driver().touchInput = false;
    // With mouse input, the tap below would otherwise leave the keyboard closed.
    OnScreenKeyboard::SetTouchFirst(true);
    ASSERT_EQ(app.TapPath("Form/Age"), "");
    EXPECT_TRUE(OnScreenKeyboard::IsOpenFor(number));
    EXPECT_EQ(Page(), "Digits");
    number->DeactivateInputField();
    app.Frame();
    EXPECT_FALSE(Open());
    name->ActivateInputField();
    // Checked without a frame in between: focus given by code opens the keyboard at once, whereas
    // the closing above is checked after a frame.
    EXPECT_TRUE(OnScreenKeyboard::IsOpenFor(name));
}

// The frame is repainted only where it changed: every change of the keyboard's looks (opening,
// the shift key's labels and colour, a typed letter, another page, closing) must reach the
// screen, so the kept frame equals a full repaint after each.
TEST_F(KeyboardTest, EachChangeOfItsLooksReachesTheRepaintedFrame) {
    UiSystem& ui = UiSystem::For(app.engine());
    // Runs a frame, then compares the kept surface with a full repaint of the same tree. The
    // reference surface belongs to the caller and must be destroyed here; the one from Frame()
    // must not.
    auto diff = [&] {
        app.Frame();
        cairo_surface_t* ref = ui.RenderReference();
        int d = test_support::MaxDiff(ui.Frame(), ref);
        cairo_surface_destroy(ref);
        return d;
    };
    ASSERT_EQ(diff(), 0) << "at rest before";
    // The steps build on each other: shift needs the open keyboard, and the capital needs the
    // shift. Each act runs when its turn comes, so Key sees the page that the step before left.
    struct Step {
        const char* what;
        std::function<std::string()> act;
    } steps[] = {
        {"opened", [&] { return app.TapPath("Form/Name"); }},
        {"shift", [&] { return Key("Row3", "shift"); }},
        {"a capital typed", [&] { return Key("Row2", "i"); }},
        {"symbols page", [&] { return Key("Row4", "layout"); }},
        {"letters again", [&] { return Key("Row4", "layout"); }},
        {"closed", [&] { return Key("Row4", "hide"); }},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(s.act(), "") << s.what;
        EXPECT_LE(diff(), 2) << s.what;
    }
    // One letter in all: the shift, layout and hide keys type nothing.
    EXPECT_EQ(name->text(), "İ");
}

}  // namespace
}  // namespace ab::ui
