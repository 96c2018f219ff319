/*
 * Checks the error dialogs on the loaded Login scene: stacking, closing, text and size.
 * SpawnCustomDialogBox puts a box under the overlay panel and into the manager's list. A box
 * leaves through its own CloseDialog or its button, or together with the others through
 * CloseErrorPanel, and the overlay hides with the last one. The tests run a frame after closing
 * before they count, because a closed box may still hang in the tree until then.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/ui/graphics.hpp"
#include "tests/scenes/spine/login_fixture.hpp"

namespace ab {
namespace {

using DialogType = ErrorDialogManager::DialogType;

class DialogsTest : public test_support::LoginFixture {
  protected:
    // The scene is loaded before the test body because dialogs() dereferences the manager's
    // instance, which comes with the scene.
    void SetUp() override { app.LoadScene("Login"); }
    std::string TextOf(engine::GameObject* box) {
        return box->GetComponent<ErrorDialogBehavior>()->view().errorText.get()->text();
    }
    // Children already marked for destruction are left out, since childCount() would still include
    // them until they are really removed.
    int OpenBoxes() {
        int n = 0;
        for (int i = 0; i < panel()->childCount(); ++i) {
            if (!panel()->GetChild(i)->destroyPending()) ++n;
        }
        return n;
    }
};

TEST_F(DialogsTest, ThreeBoxesStackAndCloseOutOfOrder) {
    auto* a = dialogs().SpawnCustomDialogBox("Birinci mesaj", DialogType::Normal);
    auto* b = dialogs().SpawnCustomDialogBox("İkinci mesaj", DialogType::Normal);
    auto* c = dialogs().SpawnCustomDialogBox("Üçüncü mesaj", DialogType::Normal);
    app.Frame();
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(panel()->activeSelf());
    ASSERT_EQ(panel()->childCount(), 3);
    EXPECT_EQ(panel()->GetChild(2), c);  // newest last, drawn on top
    EXPECT_EQ(TextOf(b), "İkinci mesaj");
    ASSERT_EQ(dialogs().dialogs().size(), 3u);
    EXPECT_EQ(dialogs().dialogs()[0].get(), a);

    // The middle one closes through its own action; the others stay, so does the overlay.
    b->GetComponent<ErrorDialogBehavior>()->CloseDialog();
    app.Frame();
    EXPECT_EQ(OpenBoxes(), 2);
    EXPECT_TRUE(panel()->activeSelf());
    EXPECT_EQ(dialogs().dialogs().size(), 2u);
    EXPECT_EQ(panel()->GetChild(0), a);
    // The newest box moves from index 2 to 1, so the drawing order of the remaining boxes is kept
    // when one in the middle goes.
    EXPECT_EQ(panel()->GetChild(1), c);

    // The top box's button is a real button: a tap on it closes that box.
    EXPECT_EQ(app.TapPath("Dialogs/ErrorPanel/ErrorDialog/CloseButton"), "");
    app.Frame();
    // Path lookup finds the first "ErrorDialog", which is the oldest; the top one is `c`.
    EXPECT_EQ(OpenBoxes(), 2) << "the tap must hit the topmost box only";
    EXPECT_EQ(app.TapText("Tamam"), "");
    app.Frame();
    EXPECT_EQ(OpenBoxes(), 1);
    EXPECT_TRUE(panel()->activeSelf());

    a->GetComponent<ErrorDialogBehavior>()->CloseDialog();
    app.Frame();
    EXPECT_EQ(OpenBoxes(), 0);
    EXPECT_FALSE(panel()->activeSelf());
    EXPECT_TRUE(dialogs().dialogs().empty());
}

// Passes the type as a bare number. Only 1 gives the large box; numbers outside the known types,
// here 7 and -1, fall back to the normal one and still produce a box.
TEST_F(DialogsTest, TypeOneIsLargeAndEveryOtherNumberNormal) {
    struct Case {
        int type;
        const char* name;
    } cases[] = {
        {0, "ErrorDialog"}, {1, "LargeErrorDialog"}, {7, "ErrorDialog"}, {-1, "ErrorDialog"}};
    for (const auto& c : cases) {
        auto* box = dialogs().SpawnCustomDialogBox("metin", c.type);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->name(), c.name) << "type " << c.type;
        EXPECT_EQ(TextOf(box), "metin");
    }
    // The loop closes nothing, so four boxes are open here and this one call has to clear them
    // together with the overlay.
    dialogs().CloseErrorPanel();
    app.Frame();
    EXPECT_EQ(OpenBoxes(), 0);
    EXPECT_FALSE(panel()->activeSelf());
}

TEST_F(DialogsTest, TextIsShownUnchangedAndEmptyBoxesWork) {
    // Outer spaces, tags, an ampersand and a percent sign are the parts that trimming, markup or
    // formatting would change.
    const std::string raw = "  <b>kalın değil</b> & 100% ";
    auto* box = dialogs().SpawnCustomDialogBox(raw, DialogType::Normal);
    auto* empty = dialogs().SpawnCustomDialogBox("", DialogType::Normal);
    app.Frame();
    EXPECT_EQ(TextOf(box), raw);
    auto* label = box->GetComponent<ErrorDialogBehavior>()->view().errorText.get();
    EXPECT_EQ(label->plainText(), raw);  // no markup is applied to a message
    EXPECT_EQ(TextOf(empty), "");
    EXPECT_TRUE(panel()->activeSelf());
}

TEST_F(DialogsTest, ClosingThePanelWithNoBoxesOnlyHidesIt) {
    // Shows the overlay by hand with no box in it, a state that spawning does not lead to, so the
    // close call meets an empty list.
    panel()->SetActive(true);
    dialogs().CloseErrorPanel();
    app.Frame();
    EXPECT_FALSE(panel()->activeSelf());
    EXPECT_EQ(panel()->childCount(), 0);
    EXPECT_TRUE(ErrorDialogManager::instance);
}

// The newcomer takes its whole object with it, and the instance still points to the scene's
// manager.
TEST_F(DialogsTest, ASecondManagerRemovesItself) {
    auto* extra = app.engine().CreateObject("ExtraManager");
    extra->AddComponent<ErrorDialogManager>();
    app.Frame();
    EXPECT_EQ(app.FindPath("ExtraManager"), nullptr);
    EXPECT_EQ(&dialogs().gameObject(), app.FindPath("Dialogs"));
}

TEST_F(DialogsTest, StackedBoxesOfBothSizesStayInsideTheScreenWidth) {
    // Normal and large boxes alternate, and one more large one follows, which makes three of each.
    // If stacked boxes are shifted sideways, the last ones are the likeliest to leave the screen.
    for (int i = 0; i < 5; ++i) {
        dialogs().SpawnCustomDialogBox("Mesaj",
                                       i % 2 == 0 ? DialogType::Normal : DialogType::Large);
    }
    dialogs().SpawnCustomDialogBox("Mesaj", DialogType::Large);
    app.Frame();
    for (auto& d : dialogs().dialogs()) {
        auto corners = ui::RectOf(d.get())->GetWorldCorners();
        // World units to canvas units: 200 per unit, origin at the screen centre.
        const float left = corners[0].x * 200 + 540;
        // Corner 0 gives the left edge and corner 2 the right. A world x of 2.7 becomes 2.7 * 200
        // + 540 = 1080, the right border, and -2.7 becomes 0.
        const float right = corners[2].x * 200 + 540;
        EXPECT_GE(left, 0) << d.get()->name();
        EXPECT_LE(right, 1080) << d.get()->name();
    }
}

// Long texts in either box: the card stays on the screen with its close button, and the
// text's whole height is inside the scroll content, so it can be scrolled to its end.
TEST_F(DialogsTest, LongMessagesScrollInsideCardsThatStayOnScreenAndClosable) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "Bu satır kartın uzamasını sağlayacak kadar uzun. ";
    for (DialogType type : {DialogType::Normal, DialogType::Large}) {
        SCOPED_TRACE(type == DialogType::Large ? "Large" : "Normal");
        auto* box = dialogs().SpawnCustomDialogBox(text, type);
        app.Frame();
        auto corners = ui::RectOf(box)->GetWorldCorners();
        // Corner 0 is at the bottom and corner 1 at the top. With half the height, 960, as the
        // offset, world y -4.8 becomes 0 and 4.8 becomes 1920.
        EXPECT_GE(corners[0].y * 200 + 960, 0);
        EXPECT_LE(corners[1].y * 200 + 960, 1920);
        ui::Text* label = box->GetComponent<ErrorDialogBehavior>()->view().errorText.get();
        // Relies on the box's structure: the label sits directly in the scroll content, and the
        // content directly in the viewport.
        engine::GameObject* content = label->gameObject().parent();
        engine::GameObject* viewport = content->parent();
        // The first check makes sure that no line is cut off at the end of the content, the second
        // that the text really is too long for the viewport, so there is something to scroll.
        EXPECT_GE(ui::RectOf(content)->rect().height, label->PreferredHeight());
        EXPECT_GT(ui::RectOf(content)->rect().height, ui::RectOf(viewport)->rect().height);
        // Closing the box here also leaves the overlay empty for the other type's round.
        EXPECT_EQ(app.TapText("Tamam"), "");
        app.Frame();
        EXPECT_EQ(OpenBoxes(), 0);
        EXPECT_FALSE(panel()->activeSelf());
    }
}

TEST_F(DialogsTest, NormalCardGrowsWithItsTextAndStaysOnScreen) {
    auto* shortBox = dialogs().SpawnCustomDialogBox("Kısa.", DialogType::Normal);
    std::string longText;
    for (int i = 0; i < 12; ++i) longText += "Bu satır kartın uzamasını sağlayacak kadar uzun. ";
    auto* longBox = dialogs().SpawnCustomDialogBox(longText, DialogType::Normal);
    app.Frame();
    app.Frame();
    const float shortH = ui::RectOf(shortBox)->rect().height;
    const float longH = ui::RectOf(longBox)->rect().height;
    EXPECT_GE(shortH, 300);
    // The 200 units of margin make sure that the card grew by several lines and not by a rounding
    // difference, while 300 is the least height even for one short word.
    EXPECT_GT(longH, shortH + 200);
    EXPECT_LT(longH, 1920);
    // Screenshot of the stack for a visual check: ANNEBABA_SHOT_DIR=/some/dir.
    dialogs().SpawnCustomDialogBox("Hesap ekleme başarılı!", DialogType::Normal);
    app.Frame();
    // Without the variable no picture is written and the test ends here; the third box is spawned
    // either way.
    if (const char* dir = std::getenv("ANNEBABA_SHOT_DIR")) {
        EXPECT_TRUE(app.SavePng((std::filesystem::path(dir) / "dialogs_stacked.png").string()));
    }
}

}  // namespace
}  // namespace ab
