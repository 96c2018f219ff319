/*
 * Builds the kids page inside an existing main menu shell and wires it to its managers.
 * BuildKidsPage first adds the managers to the shell's root, then creates the widgets, whose click
 * handlers hold a Ref to a manager and only forward the tap. The helpers above it each build one
 * part and return pointers to the pieces that matter. Once the parts exist, SetView hands them to
 * the managers, and the KidsPage result gives them to the caller. The order of the six hour
 * pickers is shared between the helper that creates them and the view that receives them.
 */
#include "kids/kids_page.hpp"

#include <string>

#include "core/authentication_script.hpp"
#include "core/kid_display.hpp"
#include "core/view_check.hpp"
#include "engine/core/engine.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/widgets.hpp"
#include "kids/kid_behavior.hpp"
#include "kids/kid_connectivity_checker.hpp"
#include "kids/kid_manager.hpp"
#include "kids/kid_settings_manager.hpp"
#include "shell/back_button_behavior.hpp"
#include "shell/horizontal_scroll_menu.hpp"
#include "shell/main_menu_manager.hpp"
#include "shell/navigation.hpp"
#include "ui/scroll_to_refresh.hpp"
#include "ui/ui_object_fade_animation.hpp"

namespace ab {

using engine::GameObject;
using ui::Vec2;

namespace {

// Top-centre placement inside the parent: y is the distance of the top edge from the parent's
// top (negative downward).
void PlaceTop(GameObject* go, float y, Vec2 size) {
    // Anchor and pivot are both the top centre, so x = 0 centres the box and y = -45 leaves 45
    // units free above it.
    ui::RectOf(go)->Place({0.5f, 1}, {0.5f, 1}, {0, y}, size);
}

// For parents without a column: the position is given by hand, where RowLabel leaves it to the
// column.
ui::Text* Label(GameObject* parent, const std::string& name, const std::string& text, float size,
                float y, Vec2 box, ui::Color color = ui::palette::kText,
                ui::TextAnchor align = ui::TextAnchor::MiddleCenter) {
    ui::Text* t = ui::MakeText(parent, name, text, size, color, align);
    PlaceTop(&t->gameObject(), y, box);
    return t;
}

// A label that is one row of a column: its box gives the row its size.
ui::Text* RowLabel(GameObject* column, const std::string& name, const std::string& text, float size,
                   Vec2 box, ui::Color color = ui::palette::kText,
                   ui::TextAnchor align = ui::TextAnchor::MiddleCenter) {
    ui::Text* t = ui::MakeText(column, name, text, size, color, align);
    ui::SetRowSize(&t->gameObject(), box);
    return t;
}

// Can be null for a button without a text, so both callers test the result.
ui::Text* ButtonLabel(ui::Button* b) {
    return b->gameObject().GetComponentInChildren<ui::Text>(true);
}

// A carousel area that receives the pointer over its whole rectangle.
HorizontalScrollMenu* MakeCarousel(GameObject* parent, const std::string& name) {
    // The menu is returned without its View, which the caller has to set: a picker gets panels and
    // positions, the kid carousel a scroll rectangle and navigation.
    ui::Image* area = ui::MakePanel(parent, name, ui::Color::Clear());
    return area->gameObject().AddComponent<HorizontalScrollMenu>();
}

// One option panel of an hour picker; a tap centres it.
void AddOption(HorizontalScrollMenu* picker, int index, std::string_view label) {
    GameObject* area = &picker->gameObject();
    ui::Image* pill =
        ui::MakePanel(area, "Option" + std::to_string(index), ui::palette::kCard, 30, 12);
    pill->borderWidth = 3;
    pill->borderColor = ui::palette::kLine;
    // Each pill starts in the middle of the area; the side positions are given to the menu in
    // MakePicker's view.
    ui::RectOf(&pill->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {230, 116});
    ui::Text* t = ui::MakeText(&pill->gameObject(), "Text", std::string(label), 46,
                               ui::palette::kText, ui::TextAnchor::MiddleCenter);
    t->fontStyle = ui::FontStyle::Bold;
    auto* b = pill->gameObject().AddComponent<ui::Button>();
    engine::Ref<HorizontalScrollMenu> menu = picker;
    // The tap takes the same GoToIndex route as the moves in KidSettingsManager::AdjustSelf, so
    // the chosen position reaches the limits through the menu's event and needs no handling here.
    b->onClick.Bind([menu, index] {
        if (HorizontalScrollMenu* m = menu.get()) m->GoToIndex(index);
    });
}

// Panel i must show table entry i, because KidSettingsManager uses the reported position as an
// index into the same table. Taking the size from the table lets one function serve the six-entry
// hour tables and the seven-entry totals.
template <std::size_t N>
HorizontalScrollMenu* MakePicker(GameObject* column, const std::string& name,
                                 const std::string& caption,
                                 const std::array<KidSettingsManager::HourOption, N>& table) {
    GameObject* row = ui::MakeObject(column, name);
    ui::SetRowSize(row, {980, 150});
    ui::Text* label =
        ui::MakeText(row, "Label", caption, 40, ui::palette::kText, ui::TextAnchor::MiddleLeft);
    ui::RectOf(&label->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {10, 0}, {330, 150});
    HorizontalScrollMenu* picker = MakeCarousel(row, "Picker");
    // Anchored to the row's right edge by its centre, so -320, half the width of 640, puts it
    // flush right. In the 980 wide row it starts at 340, exactly where the caption ends (10 +
    // 330).
    ui::RectOf(&picker->gameObject())->Place({1, 0.5f}, {0.5f, 0.5f}, {-320, 0}, {640, 150});
    HorizontalScrollMenu::View view;
    // At the out-of-focus scale a 230 wide pill is 172.5 wide. Centred on 215 it covers 128.75 to
    // 301.25: clear of the middle pill, which ends at 115, and inside the area, which ends at 320.
    // Centred on 430 it begins at 343.75, beyond the edge. A change to the pill or area width
    // needs these numbers worked out again.
    view.leftPosition = {-215, 0, 0};
    view.leftOffScreen = {-430, 0, 0};
    view.rightPosition = {215, 0, 0};
    view.rightOffScreen = {430, 0, 0};
    view.outOfFocusScale = {0.75f, 0.75f, 0.75f};
    // Position 0 is "Limitsiz" in all three tables.
    view.startIndex = 0;
    for (std::size_t i = 0; i < N; ++i) {
        AddOption(picker, static_cast<int>(i), table[i].label);
        // Child i is the pill just added only as long as the options are the area's sole children;
        // any other child added before them would shift the panels against the table.
        view.videoPanels.emplace_back(
            ui::RectOf(picker->gameObject().GetChild(static_cast<int>(i))));
    }
    picker->SetView(std::move(view));
    return picker;
}

// The panel and name text go on to KidManager's view; the panel and both buttons also leave
// through KidsPage.
struct RemoveConfirmation {
    GameObject* panel;
    ui::Text* kidName;
    ui::Button* confirm;
    ui::Button* cancel;
};

// Builds the question shown before a kid is removed. Both answers go to
// KidManager::VerificationResult, as true or false; neither handler hides the panel itself.
RemoveConfirmation BuildRemoveConfirmation(GameObject* host, KidManager* km) {
    ui::Image* dim =
        ui::MakePanel(host, "RemoveConfirmation", ui::Color{0.1f, 0.12f, 0.16f, 0.55f});
    GameObject* panel = &dim->gameObject();
    ui::Image* card = ui::MakePanel(panel, "Card", ui::palette::kCard, 40, 30);
    GameObject* c = &card->gameObject();
    ui::RectOf(c)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 640});
    // The card keeps its fixed height of 640, since the two buttons are placed from its bottom
    // edge and not by the column.
    ui::MakeColumn(c, {.spacing = 10, .padding = {0, 0, 50, 0}, .fitHeight = false});
    RowLabel(c, "Title", "<b>Çocuğu kaldır</b>", 56, {800, 90});
    RowLabel(c, "Question", "Bu çocuğu hesabınızdan kaldırmak istediğinize emin misiniz?", 40,
             {800, 150}, ui::palette::kTextMuted);
    // Empty here; KidManager receives this text as removalKidName.
    ui::Text* name = RowLabel(c, "KidName", "", 52, {800, 90}, ui::palette::kDanger);
    name->fontStyle = ui::FontStyle::Bold;
    // The two answers side by side along the card's bottom edge.
    ui::Button* yes = ui::MakeButton(c, "Confirm", "Kaldır", ui::ButtonStyle::Primary, {380, 130});
    // Removing is destructive: the button says so in red.
    auto* yesBg = yes->GetComponent<ui::Image>();
    yesBg->SetColor(ui::palette::kDanger);
    yesBg->shadowColor = ui::palette::kDanger.WithAlpha(0.35f);
    // Taken out of the column first, so that the placement below decides where the button sits.
    ui::FloatOverColumn(&yes->gameObject());
    // The buttons are 380 wide and centred at 205 and -205, so they cover 15 to 395 on either
    // side: a gap of 30 between them, and 55 left to each edge of the 900 wide card.
    ui::RectOf(&yes->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {205, 60}, {380, 130});
    ui::Button* no = ui::MakeButton(c, "Cancel", "Vazgeç", ui::ButtonStyle::Secondary, {380, 130});
    ui::FloatOverColumn(&no->gameObject());
    ui::RectOf(&no->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {-205, 60}, {380, 130});
    // In the back-key queue while shown: the back key cancels, and page swipes wait.
    no->gameObject().AddComponent<BackButtonBehavior>();
    engine::Ref<KidManager> k = km;
    yes->onClick.Bind([k] {
        if (KidManager* m = k.get()) m->VerificationResult(true);
    });
    no->onClick.Bind([k] {
        if (KidManager* m = k.get()) m->VerificationResult(false);
    });
    // Hidden only after the whole card is built, so the page opens without the question.
    panel->SetActive(false);
    return {panel, name, yes, no};
}

// Everything but the root goes into KidManager's view, which is how the sheet gets its content.
struct KidInfoParts {
    GameObject* root;
    ui::Image* avatar;
    ui::Text *name, *hours, *devices;
};

// Lays out the sheet with empty name, hours and devices texts. Only the two section titles are
// fixed, so they are not returned.
KidInfoParts BuildKidInfo(GameObject* host) {
    GameObject* root = ui::MakeObject(host, "KidInfo");
    ui::MakeColumn(root, {.spacing = 10, .padding = {0, 0, 40, 0}, .fitHeight = false});
    ui::Image* avatar = ui::MakeImage(root, "Avatar", KidAvatarPictures()[0], {300, 300});
    ui::Text* name = RowLabel(root, "Name", "", 60, {960, 100});
    name->fontStyle = ui::FontStyle::Bold;
    ui::SpaceBefore(&name->gameObject(), 10);
    ui::Text* ht = RowLabel(root, "HoursTitle", "Oyun saatleri", 44, {940, 70},
                            ui::palette::kTextMuted, ui::TextAnchor::MiddleLeft);
    ht->fontStyle = ui::FontStyle::Bold;
    ui::SpaceBefore(&ht->gameObject(), 30);
    // Aligned to the upper left because the box has room for several lines; a short text then
    // stays right under its title.
    ui::Text* hours =
        RowLabel(root, "Hours", "", 40, {940, 220}, ui::palette::kText, ui::TextAnchor::UpperLeft);
    ui::Text* dt = RowLabel(root, "DevicesTitle", "Cihazlar", 44, {940, 70},
                            ui::palette::kTextMuted, ui::TextAnchor::MiddleLeft);
    dt->fontStyle = ui::FontStyle::Bold;
    ui::SpaceBefore(&dt->gameObject(), 30);
    ui::Text* devices = RowLabel(root, "Devices", "", 40, {940, 560}, ui::palette::kText,
                                 ui::TextAnchor::UpperLeft);
    return {root, avatar, name, hours, devices};
}

// The pickers are in a fixed order: weekday lower, upper, total, then weekend lower, upper, total.
// BuildKidsPage reads them by index.
struct HourSettingsParts {
    GameObject* root;
    std::vector<HorizontalScrollMenu*> pickers;
    ui::Button* save;
    ui::Text* kidName;
};

HourSettingsParts BuildHourSettings(GameObject* host, KidSettingsManager* ks) {
    GameObject* root = ui::MakeObject(host, "HourSettings");
    ui::MakeColumn(root, {.spacing = 10, .padding = {0, 0, 30, 0}, .fitHeight = false});
    // Returns the object rather than the text, so that a call can be passed straight to
    // SpaceBefore.
    auto title = [&](const std::string& name, const std::string& text) {
        ui::Text* t = RowLabel(root, name, text, 46, {980, 80}, ui::palette::kBrandDark,
                               ui::TextAnchor::MiddleLeft);
        t->fontStyle = ui::FontStyle::Bold;
        return &t->gameObject();
    };
    using K = KidSettingsManager;
    HourSettingsParts out{root, {}, nullptr, nullptr};
    // Whose hours these are: the sheet covers the kid carousel that chose the kid.
    out.kidName = RowLabel(root, "KidName", "", 52, {980, 90}, ui::palette::kText);
    out.kidName->fontStyle = ui::FontStyle::Bold;
    ui::SpaceBefore(title("WeekdayTitle", "Hafta içi"), 10);
    // Each picker takes the table that its handler in KidSettingsManager reads. With another table
    // the parent would see one hour and the save would send a different one.
    out.pickers.push_back(MakePicker(root, "WdLower", "En erken saat", K::startHours));
    out.pickers.push_back(MakePicker(root, "WdUpper", "En geç saat", K::endHours));
    out.pickers.push_back(MakePicker(root, "WdTotal", "Toplam saat", K::totalHours));
    ui::SpaceBefore(title("WeekendTitle", "Hafta sonu"), 30);
    out.pickers.push_back(MakePicker(root, "WeLower", "En erken saat", K::startHours));
    out.pickers.push_back(MakePicker(root, "WeUpper", "En geç saat", K::endHours));
    out.pickers.push_back(MakePicker(root, "WeTotal", "Toplam saat", K::totalHours));
    out.save = ui::MakeButton(root, "Save", "Kaydet", ui::ButtonStyle::Primary, {700, 140});
    ui::SpaceBefore(&out.save->gameObject(), 50);
    engine::Ref<KidSettingsManager> k = ks;
    // No check for a running save is needed here: SetHourLimits ignores the tap itself.
    out.save->onClick.Bind([k] {
        if (KidSettingsManager* m = k.get()) m->SetHourLimits();
    });
    return out;
}

}  // namespace

std::vector<ui::Picture> KidAvatarPictures() {
    return AvatarPictures();
}

// Makes one new card under the given parent at each call. KidManager gets this function as its
// kidTemplate, so cards are created from the kid list later and none exist when the page is built.
GameObject* BuildKidCard(GameObject& parent, const std::vector<ui::Picture>& avatars) {
    ui::Image* card = ui::MakePanel(&parent, "KidCard", ui::palette::kCard, 48, 28);
    card->gameObject().AddComponent<ui::CachedLayer>();  // carousel moves compose one picture
    GameObject* go = &card->gameObject();
    ui::RectOf(go)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {560, 600});
    ui::MakeColumn(go, {.spacing = 40, .padding = {0, 0, 50, 0}, .fitHeight = false});
    // An empty avatar list gives a blank picture instead of a read past the end of the vector.
    ui::Image* avatar =
        ui::MakeImage(go, "Avatar", avatars.empty() ? ui::Picture() : avatars[0], {330, 330});
    ui::Text* name = RowLabel(go, "Name", "", 64, {520, 110});
    name->fontStyle = ui::FontStyle::Bold;
    auto* button = go->AddComponent<ui::Button>();
    auto* kb = go->AddComponent<KidBehavior>();
    // The button and texts have to exist by now, since KidBehavior takes them all in one view.
    kb->SetView({.kidText = name, .avatarImage = avatar, .avatars = avatars, .button = button});
    return go;
}

// The shell must have the kids page's content and the bodies of both kid panels. The managers are
// created first because the widgets refer to them, and get their views last because those refer to
// the widgets.
KidsPage BuildKidsPage(const MainMenuShell& shell) {
    KidsPage out;
    const MainMenuShell::Page& kidsPage = shell.page(MainMenuPage::Kids);
    GameObject* kidInfoBody = shell.panel(MainMenuPanel::KidInfo).body;
    GameObject* hourBody = shell.panel(MainMenuPanel::HourSettings).body;
    // Tested before anything is created, so a failed build adds nothing to the shell and returns a
    // default KidsPage.
    if (!shell.root || !kidsPage.content || !kidInfoBody || !hourBody) {
        ReportSceneBuildError("BuildKidsPage: the shell has no kids page or kid panels");
        return out;
    }
    // The add-kid entry at the right of the page's header; not kid-dependent.
    if (kidsPage.title && kidsPage.title->gameObject().parent()) {
        out.addKidButton = ui::MakeButton(kidsPage.title->gameObject().parent(), "AddKidButton",
                                          "Çocuk Ekle", ui::ButtonStyle::Secondary, {350, 120});
        ui::RectOf(&out.addKidButton->gameObject())
            ->Place({1, 0.5f}, {1, 0.5f}, {-48, 0}, {350, 120});
        // Starts hidden and with no click handler bound here; the button is handed out through
        // KidsPage, as is its twin on the no-kid card.
        out.addKidButton->gameObject().SetActive(false);
    }
    GameObject* view = ui::MakeObject(kidsPage.content, "KidsView");
    {
        auto* rt = ui::RectOf(view);
        // Stretched over the full width of the content and hung from its top; no height is set, as
        // the column below supplies it.
        rt->SetAnchors({0, 1}, {1, 1});
        rt->SetPivot({0.5f, 1});
        rt->SetAnchoredPosition({0, 0});
    }
    ui::MakeColumn(view, {.padding = {0, 0, 20, 20}});
    out.view = view;

    // The managers sit on the shell's root, not on the page's own view, as they also serve the two
    // panels and the removal question outside it.
    auto* km = shell.root->AddComponent<KidManager>();
    auto* ks = shell.root->AddComponent<KidSettingsManager>();
    auto* checker = shell.root->AddComponent<KidConnectivityChecker>();
    const std::vector<ui::Picture> avatars = KidAvatarPictures();

    // Pull-to-refresh: the indicator rides on the scrolling content above the cards.
    ui::Image* indicator =
        ui::MakeImage(view, "RefreshIndicator", ui::Picture::Asset("icons/refresh"), {84, 84});
    // The pull is reported to KidManager, the same object that the other parts of the page call.
    indicator->gameObject().AddComponent<ScrollToRefresh>()->SetView({.refreshObj = km});

    // The busy badge floats over the pull indicator.
    ui::Image* loading = ui::MakePanel(view, "Loading", ui::palette::kBrand, 40, 12);
    ui::FloatOverColumn(&loading->gameObject());
    // The -20 matches the column's top padding and the height of 84 matches the indicator, so the
    // badge covers the indicator's row.
    PlaceTop(&loading->gameObject(), -20, {380, 84});
    ui::MakeText(&loading->gameObject(), "Text", "Yükleniyor…", 38, ui::palette::kCard,
                 ui::TextAnchor::MiddleCenter);
    loading->gameObject().SetActive(false);
    out.loading = &loading->gameObject();

    HorizontalScrollMenu* carousel = MakeCarousel(view, "KidCarousel");
    // Cards sit at the carousel's pivot, so it is the middle of the area.
    ui::SetRowSize(&carousel->gameObject(), {1080, 640});
    ui::SpaceBefore(&carousel->gameObject(), 16);
    {
        // No panels are given yet, unlike in MakePicker: the carousel is KidManager's listParent,
        // where the cards made by kidTemplate go.
        HorizontalScrollMenu::View cv;
        cv.scrollRect = kidsPage.scroll;
        cv.navigation = shell.navigation;
        carousel->SetView(std::move(cv));
    }
    out.carousel = carousel;

    // Shown instead of the cards when the parent has no kid: it floats over the empty carousel.
    ui::Image* warning = ui::MakePanel(view, "NoKidWarning", ui::palette::kCard, 48, 28);
    ui::FloatOverColumn(&warning->gameObject());
    PlaceTop(&warning->gameObject(), -170, {900, 520});
    Label(&warning->gameObject(), "Title", "<b>Henüz bağlı bir çocuğunuz yok</b>", 44, -45,
          {820, 100});
    Label(&warning->gameObject(), "Hint",
          "Çocuğunuzun oyun hesabını bağladığınızda burada görünecek. Listeyi yenilemek için "
          "aşağı çekin.",
          40, -140, {800, 170}, ui::palette::kTextMuted);
    out.noKidAddKidButton = ui::MakeButton(&warning->gameObject(), "AddKidButton", "Çocuk Ekle",
                                           ui::ButtonStyle::Primary, {560, 124});
    // The hint ends at 140 + 170 = 310, and the button covers 346 to 470 of the card's 520, so a
    // longer hint has 36 units to grow before it meets the button.
    PlaceTop(&out.noKidAddKidButton->gameObject(), -346, {560, 124});
    out.noKidAddKidButton->gameObject().SetActive(false);
    out.noKidWarning = &warning->gameObject();

    GameObject* actions = ui::MakeObject(view, "Actions");
    // Four buttons of 136 and three gaps of 30 need 634 of the 700. The height is fixed, so hiding
    // a button closes the gap without changing the length of the page. Across, 130 + 820 + 130
    // fills the 1080.
    ui::SetRowSize(actions, {1080, 700});
    ui::SpaceBefore(actions, 40);
    // A hidden button leaves no gap.
    ui::MakeColumn(actions, {.spacing = 30, .padding = {130, 130, 0, 0}, .fitHeight = false});
    auto action = [&](const std::string& name, const std::string& label, ui::ButtonStyle style) {
        return ui::MakeButton(actions, name, label, style, {820, 136});
    };
    // The four actions all go through KidManager, even the one for hours: KidManager holds the
    // KidSettingsManager as kidSettings and opens the sheet for a kid.
    engine::Ref<KidManager> k = km;
    out.infoButton = action("InfoButton", "Çocuk Bilgileri", ui::ButtonStyle::Primary);
    out.infoButton->onClick.Bind([k] {
        if (KidManager* m = k.get()) m->OpenKidInfoPanel();
    });
    out.hourButton = action("HourButton", "Oyun Saatleri", ui::ButtonStyle::Primary);
    out.hourButton->onClick.Bind([k] {
        if (KidManager* m = k.get()) m->OpenKidSettingsPanel();
    });
    out.addDeviceButton = action("AddDeviceButton", "Cihaz Ekle", ui::ButtonStyle::Secondary);
    out.addDeviceButton->onClick.Bind([k] {
        if (KidManager* m = k.get()) m->OpenAddDevicePanel();
    });
    // Hidden from the start, so the column shows three buttons until something activates it.
    out.addDeviceButton->gameObject().SetActive(false);
    out.removeButton = action("RemoveButton", "Çocuğu Kaldır", ui::ButtonStyle::Flat);
    if (ui::Text* t = ButtonLabel(out.removeButton)) t->SetColor(ui::palette::kDanger);
    out.removeButton->onClick.Bind([k] {
        if (KidManager* m = k.get()) m->RemoveKidUser();
    });

    // The action labels fade in whenever another kid is centred.
    auto* fade = actions->AddComponent<UIObjectFadeAnimation>();
    fade->totalAnimTime = 0.6f;
    UIObjectFadeAnimation::View fading;
    // The hidden device button is included, so its label fades with the others once it is shown. A
    // button without a text is skipped.
    for (ui::Button* b : {out.infoButton, out.hourButton, out.addDeviceButton, out.removeButton})
        if (ui::Text* t = ButtonLabel(b)) fading.fadeTexts.emplace_back(t);
    fade->SetView(std::move(fading));

    // Only the four actions on a chosen kid are listed; the add-kid buttons stay out because they
    // do not depend on one.
    checker->SetView({.buttonsToDisable = {out.infoButton, out.hourButton, out.addDeviceButton,
                                           out.removeButton}});

    // Hung from the shell's root rather than the scrolling view, so the question does not move
    // with the page.
    RemoveConfirmation removal = BuildRemoveConfirmation(shell.root, km);
    out.removeConfirmation = removal.panel;
    out.confirmRemoval = removal.confirm;
    out.cancelRemoval = removal.cancel;
    KidInfoParts info = BuildKidInfo(kidInfoBody);
    out.kidInfo = info.root;
    HourSettingsParts hours = BuildHourSettings(hourBody, ks);
    out.hourSettings = hours.root;
    out.pickers = hours.pickers;
    out.saveButton = hours.save;

    // Comes this late because it needs pieces from every part built above. The card function
    // captures its own copy of the avatars, as it is called after this function's local list is
    // gone. The same carousel is passed twice, as the parent of the cards and as the menu that
    // moves them.
    km->SetView({
        .loading = &loading->gameObject(),
        .removalVerificationPanel = removal.panel,
        .removalKidName = removal.kidName,
        .kidTemplate = [avatars](GameObject& parent) { return BuildKidCard(parent, avatars); },
        .listParent = &carousel->gameObject(),
        .navigation = shell.navigation,
        .noKidWarning = &warning->gameObject(),
        .kidSettings = ks,
        .hsMenu = carousel,
        .fadeObjs = {fade},
        .avatarSprites = avatars,
        .infoAvatar = info.avatar,
        .infoNameText = info.name,
        .infoPlayTimeText = info.hours,
        .infoDeviceDescText = info.devices,
    });
    // The indices follow the push_back order in BuildHourSettings. All six have the same type, so
    // the compiler would not notice a swap: with 0 and 1 exchanged, a tap on "19" would set the
    // start hour to 6.
    ks->SetView({.wd_Lower = hours.pickers[0],
                 .wd_Upper = hours.pickers[1],
                 .wd_Total = hours.pickers[2],
                 .we_Lower = hours.pickers[3],
                 .we_Upper = hours.pickers[4],
                 .we_Total = hours.pickers[5],
                 .kManager = km,
                 .kidNameText = hours.kidName});

    // The session start's first kid-list fetch.
    if (shell.session)
        shell.session->k_Manager = [] { KidManager::FetchKidsOfInstance(); };
    else
        ReportSceneBuildError("BuildKidsPage: the shell has no session start to fetch kids");

    out.kidManager = km;
    out.kidSettings = ks;
    out.checker = checker;
    return out;
}

}  // namespace ab
