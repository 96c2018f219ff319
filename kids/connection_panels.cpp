/*
 * Builds the widgets of the add-kid and add-device panels in code, then hands them to the
 * components that run them. Each panel is a column of pages of which only the scanner page starts
 * shown; button handlers and the managers switch pages by setting them active or inactive.
 * Construction has an order: a page stores its widgets in ConnectionPanels or AddKidParts, later
 * pages copy handles from there, and the SetView calls come last, when every widget exists.
 * Handlers hold engine::Ref handles and test them on each click, so a click after a component has
 * gone does nothing. The kids page's own buttons are bound at the very end.
 */
#include "kids/connection_panels.hpp"

#include <string>

#include "core/view_check.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/widgets.hpp"
#include "kids/account_manager.hpp"
#include "kids/add_kid_from_same_device.hpp"
#include "kids/add_new_device_manager.hpp"
#include "kids/avatar_selection_button.hpp"
#include "kids/device_user_behavior.hpp"
#include "kids/kid_manager.hpp"
#include "kids/qr_manager.hpp"
#include "shell/back_button_behavior.hpp"
#include "shell/guidance_script.hpp"
#include "shell/main_menu_manager.hpp"
#include "shell/navigation.hpp"
#include "shell/open_hyperlink_script.hpp"
#include "shell/request_input.hpp"

namespace ab {

using engine::GameObject;
using ui::Vec2;
namespace palette = ui::palette;

namespace {

// Matches the inner width of a Page: 1080 less 70 of padding on each side leaves 940. Change one
// and the other has to follow, or rows no longer fill the page.
constexpr float kWidth = 940;  // rows inside a panel body

// Our own backdrops of the avatar picker: an empty slot with a plus, and a ring around a choice.
constexpr const char* kSlotEmptySvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)"
    R"(<circle cx="50" cy="50" r="46" fill="#EEF3FC" stroke="#9DB8E8" stroke-width="3" )"
    R"(stroke-dasharray="8 6"/><path d="M50 34v32M34 50h32" stroke="#3D7BE0" )"
    R"(stroke-width="5" stroke-linecap="round"/></svg>)";
constexpr const char* kSlotChosenSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)"
    R"(<circle cx="50" cy="50" r="46" fill="#FFFFFF" stroke="#3D7BE0" stroke-width="5"/></svg>)";

// Makes one line of text as a row of a column. The box is given to the column through SetRowSize,
// so it decides how much room the text takes up; the returned text lets the caller style it or
// fill it later.
ui::Text* Row(GameObject* column, const std::string& name, const std::string& text, float size,
              Vec2 box, ui::Color color = palette::kText,
              ui::TextAnchor align = ui::TextAnchor::MiddleCenter) {
    ui::Text* t = ui::MakeText(column, name, text, size, color, align);
    ui::SetRowSize(&t->gameObject(), box);
    return t;
}

ui::Text* Title(GameObject* column, const std::string& text) {
    ui::Text* t = Row(column, "Title", text, 54, {kWidth, 100});
    t->fontStyle = ui::FontStyle::Bold;
    return t;
}

// The default height of 150 leaves room for a hint that wraps; callers with shorter text pass
// less, such as 90 or 110, to save space on the page.
ui::Text* Hint(GameObject* column, const std::string& name, const std::string& text,
               float height = 150) {
    return Row(column, name, text, 40, {kWidth, height}, palette::kTextMuted);
}

// A page of the panel: a column of rows from the top, hidden until opened.
GameObject* Page(GameObject* parent, const std::string& name, bool shown = false) {
    // The page is sized as a row of its parent and is itself a column for its own rows. Pages are
    // therefore siblings in one column, and whoever shows one has to hide the one before it.
    GameObject* page = ui::MakeObject(parent, name);
    ui::SetRowSize(page, {1080, 0});
    ui::MakeColumn(page, {.spacing = 24, .padding = {70, 70, 10, 10}});
    page->SetActive(shown);
    return page;
}

// Takes any callable, so a handler can be a plain lambda or the result of the wizard's call
// helper. The button is returned because several callers add to it afterwards: space before it, a
// back-key behaviour or a handler that can only be bound later.
template <class F>
ui::Button* Action(GameObject* column, const std::string& name, const std::string& label,
                   ui::ButtonStyle style, F onClick, float width = 820) {
    ui::Button* b = ui::MakeButton(column, name, label, style, {width, 136});
    b->onClick.Bind(std::move(onClick));
    return b;
}

// A "Geri" button that the back key also presses while its page is shown.
template <class F>
ui::Button* Back(GameObject* column, F onClick) {
    // Only for buttons labelled "Geri". Pages whose way back has another label, such as "Vazgeç"
    // or "QR Kod Okut", add BackButtonBehavior to their button themselves.
    ui::Button* b = Action(column, "Back", "Geri", ui::ButtonStyle::Flat, std::move(onClick));
    b->gameObject().AddComponent<BackButtonBehavior>();
    return b;
}

// A slider with its value written above it; `describe` turns the value into that text.
template <class D>
ui::Slider* ValueSlider(GameObject* column, const std::string& name, float min, float max,
                        D describe) {
    // The slider starts at min without firing a change, so the text is written here from the same
    // value. For the age slider that is describe(0), which shows the "Seçiniz" prompt.
    ui::Text* value = Row(column, name + "Value", describe(static_cast<int>(min)), 44, {kWidth, 80},
                          palette::kText, ui::TextAnchor::MiddleLeft);
    ui::Slider* s = ui::MakeSlider(column, name, min, max, min, {kWidth, 120});
    ui::SetRowSize(&s->gameObject(), {kWidth, 120});
    // With whole steps the cast to int in the change handler loses nothing: 7.0 becomes 7. With
    // fractional values it would cut 7.9 down to 7.
    s->SetWholeNumbers(true);
    // The handler keeps a checked handle instead of the raw pointer, so a slider that outlives its
    // label skips the update and does not write to a destroyed text. The describe function is
    // copied into it as well.
    engine::Ref<ui::Text> label = value;
    s->onValueChanged.Bind([label, describe](float v) {
        if (ui::Text* t = label.get()) t->SetText(describe(static_cast<int>(v)));
    });
    return s;
}

// In the three text functions 0 means that nothing has been chosen yet and gives a muted prompt;
// AgeText(7) gives "Yaşı: <b>7</b>". The sliders start at 0, so an untouched field always reads as
// a prompt. The tags need a text that renders rich markup.
std::string AgeText(int age) {
    return age == 0 ? "Yaşı: <color=#7A8594>Seçiniz</color>"
                    : "Yaşı: <b>" + std::to_string(age) + "</b>";
}
// Called with 0 to 2, the range of the gender slider. 0 is caught here, so GenderName is asked
// only for 1 and 2.
std::string GenderText(int g) {
    return g == 0 ? "Cinsiyeti: <color=#7A8594>Seçiniz</color>"
                  : "Cinsiyeti: <b>" + AccountManager::GenderName(g) + "</b>";
}
// Called with 0 to 3 by both relation sliders, the one on page 2 and the one for an existing kid.
// RelationName sees only 1 to 3.
std::string RelationText(int r) {
    return r == 0 ? "Yakınlığınız: <color=#7A8594>Seçiniz</color>"
                  : "Yakınlığınız: <b>" + AccountManager::RelationName(r) + "</b>";
}

// The busy badge over a panel: a dim layer that keeps taps away while a request runs.
GameObject* Loading(GameObject* parent) {
    ui::Image* dim = ui::MakePanel(parent, "Loading", ui::Color{0.96f, 0.97f, 0.98f, 0.7f});
    // Lifts the layer out of the column's flow, so that the stretch on the next line can cover the
    // whole panel. As an ordinary row it would push the pages about each time it was shown.
    ui::FloatOverColumn(&dim->gameObject());
    ui::RectOf(&dim->gameObject())->Stretch(0, 0, 0, 0);
    ui::Image* pill = ui::MakePanel(&dim->gameObject(), "Badge", palette::kBrand, 40, 12);
    ui::RectOf(&pill->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {420, 96});
    ui::MakeText(&pill->gameObject(), "Text", "Yükleniyor…", 40, palette::kCard,
                 ui::TextAnchor::MiddleCenter);
    // Starts hidden. The object is returned so that it can go into a manager's view as its loading
    // field, which is how the badge is reached later.
    dim->gameObject().SetActive(false);
    return &dim->gameObject();
}

// The parts of a camera preview that a QRManager needs in its view. They are plain pointers into
// the scene, meant to be passed on to SetView during the build and not kept.
struct Preview {
    ui::RawImage* picture;
    ui::AspectRatioFitter* fitter;
    ui::Text* status;
    GameObject* placeholder;
};

// The camera picture in a dark rounded frame (a camera icon while there is none), and the
// camera's status below it.
Preview MakePreview(GameObject* column, float size) {
    // The frame is square, and its parts are placed relative to its centre or edges, so one
    // function serves both the 800 preview of the add-kid panel and the 700 preview of the
    // add-device panel.
    ui::Image* frame = ui::MakePanel(column, "Preview", ui::Color::Rgb(0x1E2633), 36, 20);
    ui::SetRowSize(&frame->gameObject(), {size, size});
    GameObject* pic = frame->gameObject().AddChild("Picture");
    auto* rt = pic->AddComponent<ui::RectTransform>();
    rt->Stretch(24, 24, 24, 24);
    auto* raw = pic->AddComponent<ui::RawImage>();
    raw->raycastTarget = false;
    auto* fitter = pic->AddComponent<ui::AspectRatioFitter>();
    // Fits the whole camera picture inside the frame at its own proportions, so a wide or tall
    // image is neither stretched nor cropped.
    fitter->aspectMode = ui::AspectMode::FitInParent;
    // The picture starts hidden and the icon below starts visible, which is the state without a
    // camera. Both go into the scanner's view, as image and placeholder.
    pic->SetActive(false);
    ui::Image* icon =
        ui::MakeImage(&frame->gameObject(), "Icon", ui::Picture::Asset("icons/camera"), {160, 160});
    icon->SetColor(ui::Color{1, 1, 1, 0.3f});
    icon->raycastTarget = false;
    ui::RectOf(&icon->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {160, 160});
    // Corner marks: where the code goes. Each is an L of two bars meeting at the corner.
    const float off = size / 2 - 90;
    for (int i = 0; i < 4; ++i) {
        // Turns the index into the signs of a corner: i = 0 gives (-1, -1), 1 gives (1, -1), 2
        // gives (-1, 1) and 3 gives (1, 1). For a size of 800 the offset is 310, so i = 3 puts the
        // corner at (310, 310).
        const float sx = (i % 2) ? 1.f : -1.f, sy = (i / 2) ? 1.f : -1.f;
        const ui::Vec2 corner{sx * off, sy * off};
        // Each bar is 80 long and its centre is moved 35 from the corner towards the middle, so it
        // reaches 5 past the corner and 75 inwards. At corner (310, 310) the flat bar runs from
        // 235 to 315 in x, the upright one the same in y, and their ends overlap to close the L.
        const ui::Vec2 centers[2] = {{corner.x - sx * 35, corner.y},
                                     {corner.x, corner.y - sy * 35}};
        const ui::Vec2 boxes[2] = {{80, 12}, {12, 80}};
        for (int bar = 0; bar < 2; ++bar) {
            ui::Image* m =
                ui::MakePanel(&frame->gameObject(), "Mark", ui::Color{1, 1, 1, 0.85f}, 6);
            m->raycastTarget = false;
            ui::RectOf(&m->gameObject())
                ->Place({0.5f, 0.5f}, {0.5f, 0.5f}, centers[bar], boxes[bar]);
        }
    }
    ui::Text* status = Row(column, "Status", "", 38, {kWidth, 100}, palette::kTextMuted);
    return {raw, fitter, status, &icon->gameObject()};
}

// Makes one card of the device's user list. The wizard receives this function as its
// deviceUserTemplate and calls it with the list as parent, so the card has to be complete when
// returned, with its DeviceUserBehavior already wired.
GameObject* DeviceUserButton(GameObject& parent) {
    ui::Image* card = ui::MakePanel(&parent, "DeviceUser", palette::kCard, 32, 16);
    GameObject* go = &card->gameObject();
    ui::SetRowSize(go, {kWidth, 150});
    ui::Image* icon = ui::MakeImage(go, "Icon", ui::Picture::Asset("icons/user"), {72, 72});
    icon->SetColor(palette::kBrand);
    // Icons on the card take no taps, so a touch on them reaches the card, which is the button's
    // target graphic.
    icon->raycastTarget = false;
    ui::RectOf(&icon->gameObject())->Place({0, 0.5f}, {0.5f, 0.5f}, {80, 0}, {72, 72});
    ui::Text* name = ui::MakeText(go, "Name", "", 46, palette::kText, ui::TextAnchor::MiddleLeft);
    name->fontStyle = ui::FontStyle::Bold;
    ui::RectOf(&name->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {150, 0}, {560, 150});
    ui::Text* connected =
        ui::MakeText(go, "Connected", "Bağlı", 38, palette::kSuccess, ui::TextAnchor::MiddleRight);
    ui::RectOf(&connected->gameObject())->Place({1, 0.5f}, {1, 0.5f}, {-40, 0}, {200, 150});
    // The "Bağlı" label and the plus icon share the right-hand end of the card. The label starts
    // hidden, and both go to DeviceUserBehavior, so a new card looks like a user that can still be
    // added.
    connected->gameObject().SetActive(false);
    ui::Image* add = ui::MakeImage(go, "AddIcon", ui::Picture::Asset("icons/plus"), {64, 64});
    add->SetColor(palette::kBrand);
    add->raycastTarget = false;
    ui::RectOf(&add->gameObject())->Place({1, 0.5f}, {0.5f, 0.5f}, {-80, 0}, {64, 64});
    auto* button = go->AddComponent<ui::Button>();
    button->targetGraphic = card;
    go->AddComponent<DeviceUserBehavior>()->SetView({.infoText = name,
                                                     .addIcon = add,
                                                     .button = button,
                                                     .connectedLabel = &connected->gameObject()});
    return go;
}

// Carries widgets from the page builders to the SetView calls at the end of BuildAddKid. It holds
// those that have no place in ConnectionPanels; each pointer stays null until the builder of its
// page has run, so no page may read one that a later page fills.
struct AddKidParts {
    ConnectionPanels* out;
    AccountManager* wizard;
    ui::Image* avatarField = nullptr;
    ui::Image* avatarBackdrop = nullptr;
    ui::Text *nameOverview = nullptr, *ageOverview = nullptr, *genderOverview = nullptr,
             *relationOverview = nullptr;
    ui::Image* avatarOverview = nullptr;
    ui::Text* existingName = nullptr;
    Preview preview{};
};

// Needs out.addKid to be set already, because the same-device connector is attached to that object
// here. Sets out.qrPanel and out.kidScanner, which the manual page and the views rely on later.
void BuildQrPanel(GameObject* root, AddKidParts& p) {
    ConnectionPanels& out = *p.out;
    GameObject* qr = Page(root, "QRPanel", true);
    out.qrPanel = qr;
    Title(qr, "QR kod ile bağlayın");
    p.preview = MakePreview(qr, 800);
    engine::Ref<QRManager> scanner;  // bound below, once made
    out.kidScanner = qr->AddComponent<QRManager>();
    scanner = out.kidScanner;
    // The handler copies the scanner handle when the lambda is made, so the handle has to be
    // filled before this line. A copy taken earlier would stay empty and the button would do
    // nothing.
    Action(qr, "ManualButton", "Eşleme Kodunu Gir", ui::ButtonStyle::Secondary, [scanner] {
        if (QRManager* s = scanner.get()) s->GoToManuelConnection();
    });
    // Made with an empty handler because its real one needs AddKidFromSameDevice, which is
    // attached only further down. The button has to be made here all the same, to keep its place
    // in the column.
    ui::Button* same = Action(qr, "SameDeviceButton", "Bu Cihazdaki Oyundan Bağla",
                              ui::ButtonStyle::Secondary, [] {});
    // Its handler is bound in a second step too, since OpenHyperlinkScript sits on the button
    // itself and cannot exist before it. The address is set on the component, and the click only
    // asks it to open.
    ui::Button* store = Action(
        qr, "StoreLink", "Oyun yüklü değil mi? Oyunu indirin", ui::ButtonStyle::Flat, [] {}, 900);
    auto* link = store->gameObject().AddComponent<OpenHyperlinkScript>();
    link->url = std::string(kGameStorePage);
    engine::Ref<OpenHyperlinkScript> l = link;
    store->onClick.Bind([l] {
        if (OpenHyperlinkScript* s = l.get()) s->OpenURL();
    });
    // Bound once the same-device connector exists.
    out.addKid->AddComponent<AddKidFromSameDevice>();
    engine::Ref<AddKidFromSameDevice> sd = out.addKid->GetComponent<AddKidFromSameDevice>();
    same->onClick.Bind([sd] {
        if (AddKidFromSameDevice* s = sd.get()) s->GetConnectionCode();
    });
}

// Has to run after out.sameDevice and out.qrPanel are set: the handlers below copy both handles,
// and copies of empty ones would never be filled.
void BuildManualPanel(GameObject* root, AddKidParts& p) {
    ConnectionPanels& out = *p.out;
    GameObject* manual = Page(root, "ManualPanel");
    out.manualPanel = manual;
    Title(manual, "Eşleme kodu ile bağlayın");
    Hint(manual, "Hint", "Oyunun ebeveyn ekranında görünen eşleme kodunu yazın.");
    out.manualCode = ui::MakeInputField(manual, "CodeField", "Eşleme kodu",
                                        ui::ContentType::Standard, {kWidth, 140});
    ui::SetRowSize(&out.manualCode->gameObject(), {kWidth, 140});
    out.manualCode->characterLimit = 24;
    engine::Ref<AddKidFromSameDevice> sd = out.sameDevice;
    ui::SpaceBefore(&Action(manual, "Confirm", "Devam", ui::ButtonStyle::Primary,
                            [sd] {
                                if (AddKidFromSameDevice* s = sd.get()) s->TryGetConnectedKidInfo();
                            })
                         ->gameObject(),
                    20);
    // Going back to the scanner hides this page before showing the other, as both are rows of the
    // same column and would otherwise stand one below the other.
    engine::Ref<GameObject> qr = out.qrPanel, m = manual;
    ui::Button* toQr = Action(manual, "ToQr", "QR Kod Okut", ui::ButtonStyle::Flat, [qr, m] {
        if (GameObject* g = m.get()) g->SetActive(false);
        if (GameObject* g = qr.get()) g->SetActive(true);
    });
    // Lets the back key return to the scanner from this page instead of needing a separate "Geri"
    // button.
    toQr->gameObject().AddComponent<BackButtonBehavior>();
}

// Builds the pages that AccountManager moves between, all of them hidden. The buttons only call
// its methods; which page follows which is decided there and not here.
void BuildWizardPages(GameObject* root, AddKidParts& p) {
    ConnectionPanels& out = *p.out;
    engine::Ref<AccountManager> w = p.wizard;
    // Turns a wizard method without arguments into a click handler. Both the handle and the method
    // pointer are captured by value, so the handlers stay valid after this function returns, and
    // each click tests that the wizard still exists.
    auto call = [w](void (AccountManager::*fn)()) {
        return [w, fn] {
            if (AccountManager* a = w.get()) (a->*fn)();
        };
    };

    // The device's game users.
    GameObject* users = Page(root, "DeviceUsers");
    out.deviceUsers = users;
    Title(users, "Bu cihazdaki çocuklar");
    Hint(users, "Hint", "Bağlamak istediğiniz çocuğu seçin ya da yeni bir çocuk ekleyin.");
    // An empty column of its own for the user cards. Being separate from the page, it can be
    // filled and emptied without touching the title, the hint or the two buttons below it.
    GameObject* list = ui::MakeObject(users, "List");
    ui::SetRowSize(list, {kWidth, 0});
    ui::MakeColumn(list, {.spacing = 20, .padding = {}});
    out.deviceUserList = list;
    // Written as its own lambda because OpenPage1 takes an argument, which the call helper does
    // not support.
    ui::SpaceBefore(&Action(users, "NewKid", "Yeni Çocuk Ekle", ui::ButtonStyle::Primary,
                            [w] {
                                if (AccountManager* a = w.get()) a->OpenPage1(true);
                            })
                         ->gameObject(),
                    20);
    Action(users, "Cancel", "Vazgeç", ui::ButtonStyle::Flat,
           call(&AccountManager::CloseConnectedKidsPanel))
        ->gameObject()
        .AddComponent<BackButtonBehavior>();

    // Connecting an existing game user.
    GameObject* existing = Page(root, "Existing");
    out.existing = existing;
    Title(existing, "Çocuğunuzu bağlayın");
    ui::Image* who = ui::MakePanel(existing, "Kid", palette::kCard, 32, 16);
    ui::SetRowSize(&who->gameObject(), {kWidth, 150});
    ui::Image* whoIcon =
        ui::MakeImage(&who->gameObject(), "Icon", ui::Picture::Asset("icons/user"), {72, 72});
    whoIcon->SetColor(palette::kBrand);
    ui::RectOf(&whoIcon->gameObject())->Place({0, 0.5f}, {0.5f, 0.5f}, {80, 0}, {72, 72});
    // Left empty here; the wizard gets it as existingKidName in its view. The same goes for the
    // value texts of the overview page.
    p.existingName = ui::MakeText(&who->gameObject(), "Name", "", 46, palette::kText,
                                  ui::TextAnchor::MiddleLeft);
    p.existingName->fontStyle = ui::FontStyle::Bold;
    ui::RectOf(&p.existingName->gameObject())->Stretch(150, 0, 40, 0);
    Hint(existing, "Question", "Bu çocukla yakınlığınızı seçin.", 90);
    // A separate slider from the relation slider on page 2, so the two paths, connecting an
    // existing user and making a new kid, each have their own field in the wizard's view.
    out.existingRelationField = ValueSlider(existing, "Relation", 0, 3, RelationText);
    ui::SpaceBefore(&Action(existing, "Confirm", "Bağla", ui::ButtonStyle::Primary,
                            call(&AccountManager::GetExistingRelationInfo))
                         ->gameObject(),
                    30);
    Back(existing, call(&AccountManager::CloseExistingKidPanel));

    // Page 1: name and age.
    GameObject* page1 = Page(root, "Page1");
    out.page1 = page1;
    Title(page1, "Yeni çocuk (1/2)");
    Row(page1, "NameCaption", "Çocuğunuzun adı", 44, {kWidth, 70}, palette::kText,
        ui::TextAnchor::MiddleLeft);
    out.nameField =
        ui::MakeInputField(page1, "Name", "Ad", ui::ContentType::Standard, {kWidth, 140});
    ui::SetRowSize(&out.nameField->gameObject(), {kWidth, 140});
    out.nameField->characterLimit = 40;
    ui::SpaceBefore(&out.nameField->gameObject(), 0);
    // Ages 1 to 14 can be chosen; 0 is the slider's start and stands for no age chosen.
    out.ageField = ValueSlider(page1, "Age", 0, 14, AgeText);
    ui::SpaceBefore(&out.ageField->gameObject(), 0);
    ui::SpaceBefore(&Action(page1, "Next", "İleri", ui::ButtonStyle::Primary,
                            call(&AccountManager::GetPage1Information))
                         ->gameObject(),
                    30);
    Back(page1, call(&AccountManager::ClosePage1));

    // Page 2: gender, relation, avatar.
    GameObject* page2 = Page(root, "Page2");
    out.page2 = page2;
    Title(page2, "Yeni çocuk (2/2)");
    out.genderField = ValueSlider(page2, "Gender", 0, 2, GenderText);
    out.relationField = ValueSlider(page2, "Relation", 0, 3, RelationText);
    Row(page2, "AvatarCaption", "Profil resmi", 44, {kWidth, 70}, palette::kText,
        ui::TextAnchor::MiddleLeft);
    ui::Image* slot =
        ui::MakeImage(page2, "AvatarButton", ui::Picture::FromSvg(kSlotEmptySvg), {260, 260});
    ui::SetRowSize(&slot->gameObject(), {260, 260});
    p.avatarBackdrop = slot;
    // The avatar lies inside the slot, 220 within 260, so a rim of 20 of the backdrop stays
    // visible around it. It takes no taps, which leaves them to the slot's button.
    ui::Image* avatar = ui::MakeImage(&slot->gameObject(), "Avatar", {}, {220, 220});
    avatar->raycastTarget = false;
    ui::RectOf(&avatar->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {220, 220});
    p.avatarField = avatar;
    slot->raycastTarget = true;  // a picture, but also the button that opens the avatar page
    auto* slotButton = slot->gameObject().AddComponent<ui::Button>();
    slotButton->targetGraphic = slot;
    slotButton->onClick.Bind(call(&AccountManager::OpenAvatarPage));
    // The picker sits on the slot, but its choices come from the cells of the avatar page. It has
    // to exist before that page is built, since the cells copy its handle.
    out.avatarPicker = slot->gameObject().AddComponent<AvatarSelectionButton>();
    ui::SpaceBefore(&Action(page2, "Next", "İleri", ui::ButtonStyle::Primary,
                            call(&AccountManager::GetPage2Information))
                         ->gameObject(),
                    30);
    Back(page2, call(&AccountManager::ClosePage2));

    // The avatar page: eight pictures in two rows.
    GameObject* avatars = Page(root, "AvatarPage");
    out.avatarPage = avatars;
    Title(avatars, "Profil resmi seçin");
    const std::vector<ui::Picture> pictures = KidAvatarPictures();
    engine::Ref<AvatarSelectionButton> picker = out.avatarPicker;
    for (int r = 0; r < 2; ++r) {
        GameObject* row = ui::MakeObject(avatars, "Row" + std::to_string(r));
        ui::SetRowSize(row, {kWidth, 230});
        for (int c = 0; c < 4; ++c) {
            // Numbers the cells row by row: row 1, column 2 gives 1 * 4 + 2 = 6. The number is
            // both the index into the pictures and the position passed to SelectAvatar.
            const int id = r * 4 + c;
            // With fewer than eight pictures the remaining cells are left out, so the index below
            // stays within the list. With six, the second row ends after positions 4 and 5.
            // Pictures beyond the eighth get no cell.
            if (id >= static_cast<int>(pictures.size())) break;
            ui::Image* cell =
                ui::MakePanel(row, "Avatar" + std::to_string(id), palette::kCard, 110, 14);
            // Spaces the four cells 235 apart around the middle of the row: centres at -352.5,
            // -117.5, 117.5 and 352.5. At a width of 210 that leaves gaps of 25.
            ui::RectOf(&cell->gameObject())
                ->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {-352.5f + 235 * c, 0}, {210, 210});
            ui::Image* img = ui::MakeImage(&cell->gameObject(), "Picture",
                                           pictures[static_cast<size_t>(id)], {180, 180});
            img->raycastTarget = false;
            ui::RectOf(&img->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {180, 180});
            auto* b = cell->gameObject().AddComponent<ui::Button>();
            b->targetGraphic = cell;
            // Selects first and closes after, so page 2 already has the new picture when the
            // avatar page goes away. The position is captured by value, as the loop variable is
            // gone by the time of the click.
            b->onClick.Bind([picker, w, id] {
                if (AvatarSelectionButton* s = picker.get()) s->SelectAvatar(id);
                if (AccountManager* a = w.get()) a->CloseAvatarPage();
            });
        }
    }
    ui::SpaceBefore(&Back(avatars, call(&AccountManager::CloseAvatarPage))->gameObject(), 30);

    // The overview before the new kid is made.
    GameObject* overview = Page(root, "Overview");
    out.overview = overview;
    Title(overview, "Bilgileri kontrol edin");
    p.avatarOverview = ui::MakeImage(overview, "Avatar", {}, {240, 240});
    ui::SetRowSize(&p.avatarOverview->gameObject(), {240, 240});
    // Makes one card with a fixed caption on the left and an empty value on the right, and returns
    // the value text for the wizard to fill. Capturing by reference is fine because the lambda is
    // used only inside this function.
    auto fact = [&](const std::string& name, const std::string& caption) {
        ui::Image* rowCard = ui::MakePanel(overview, name, palette::kCard, 28, 10);
        ui::SetRowSize(&rowCard->gameObject(), {kWidth, 120});
        ui::Text* c = ui::MakeText(&rowCard->gameObject(), "Caption", caption, 42,
                                   palette::kTextMuted, ui::TextAnchor::MiddleLeft);
        ui::RectOf(&c->gameObject())->Stretch(50, 0, 450, 0);
        ui::Text* v = ui::MakeText(&rowCard->gameObject(), "Value", "", 44, palette::kText,
                                   ui::TextAnchor::MiddleRight);
        v->fontStyle = ui::FontStyle::Bold;
        ui::RectOf(&v->gameObject())->Stretch(380, 0, 50, 0);
        return v;
    };
    p.nameOverview = fact("Name", "Adı");
    p.ageOverview = fact("Age", "Yaşı");
    p.genderOverview = fact("Gender", "Cinsiyeti");
    p.relationOverview = fact("Relation", "Yakınlığınız");
    ui::SpaceBefore(&Action(overview, "Confirm", "Çocuğu Ekle", ui::ButtonStyle::Primary,
                            call(&AccountManager::CreateConnection))
                         ->gameObject(),
                    30);
    Back(overview, call(&AccountManager::CloseOverviewPage));
}

// Builds the add-kid panel from the bottom up: root and wizard first, then the pages, then the
// views. The steps depend on each other through out and p, so moving one can leave a handler or
// view with an empty handle and no error at this point.
void BuildAddKid(const MainMenuShell& shell, const KidsPage& kids, ConnectionPanels& out) {
    GameObject* body = shell.panel(MainMenuPanel::AddKid).body;
    GameObject* root = ui::MakeObject(body, "AddKid");
    ui::MakeColumn(root, {.spacing = 10, .padding = {0, 0, 30, 0}, .fitHeight = false});
    out.addKid = root;
    out.wizard = shell.root->AddComponent<AccountManager>();
    AddKidParts p{&out, out.wizard};

    ui::Text* hint = Hint(root, "Hint",
                          "Çocuğunuzun oynadığı cihazda oyunun ebeveyn ekranını açın ve "
                          "görünen QR kodu okutun ya da eşleme kodunu girin.",
                          150);
    out.hint = &hint->gameObject();
    BuildQrPanel(root, p);
    // BuildQrPanel has just attached this component to the root. It has to be fetched before the
    // manual page is built, because the "Devam" button there copies out.sameDevice.
    out.sameDevice = root->GetComponent<AddKidFromSameDevice>();
    BuildManualPanel(root, p);
    BuildWizardPages(root, p);
    out.loading = Loading(root);

    // The two scanners share one class and differ in their setup. This one looks for user codes
    // and reports to the wizard, so its addDeviceManager stays empty; the add-device scanner does
    // the reverse.
    out.kidScanner->c_Code = ConnectionCode::User;
    out.kidScanner->SetView({.image = p.preview.picture,
                             .imageFitter = p.preview.fitter,
                             .a_Manager = out.wizard,
                             .addDeviceManager = {},
                             .qr_Panel = out.qrPanel,
                             .manuelConnect_Panel = out.manualPanel,
                             .statusText = p.preview.status,
                             .placeholder = p.preview.placeholder});
    out.sameDevice->SetView({.loading = out.loading,
                             .a_Manager = out.wizard,
                             .qrPanel = out.qrPanel,
                             .qrManager = out.kidScanner,
                             .manualConnectionPanel = out.manualPanel,
                             .manualConnectText = out.manualCode});
    // A tapped cell passes only its position, so this list has to be in the same order as the one
    // the cells were built from. Both come from KidAvatarPictures.
    const std::vector<ui::Picture> pictures = KidAvatarPictures();
    out.avatarPicker->SetView({.buttonImage = p.avatarBackdrop,
                               .avatarImage = p.avatarField,
                               .avatars = pictures,
                               .buttonBackdrop = ui::Picture::FromSvg(kSlotChosenSvg),
                               .defaultBackdrop = ui::Picture::FromSvg(kSlotEmptySvg)});
    // Comes after all pages are built, since it copies their handles. The template is a function
    // and not an object, so the wizard can make as many cards as there are users.
    out.wizard->SetView({
        .k_Manager = kids.kidManager,
        .navigation = shell.navigation,
        .loading = out.loading,
        .connectedKidsPanel = out.deviceUsers,
        .kidsContentPanel = out.deviceUserList,
        .deviceUserTemplate = [](GameObject& parent) { return DeviceUserButton(parent); },
        .kidsWarningText = out.hint,
        .infoPage1 = out.page1,
        .nameField = out.nameField,
        .ageField = out.ageField,
        .infoPage2 = out.page2,
        .genderField = out.genderField,
        .relationField = out.relationField,
        .avatarField = p.avatarField,
        .avatarButton = out.avatarPicker,
        .avatarSelectionPanel = out.avatarPage,
        .overviewPanel = out.overview,
        .nameOverview = p.nameOverview,
        .ageOverview = p.ageOverview,
        .genderOverview = p.genderOverview,
        .relationOverview = p.relationOverview,
        .avatarOverview = p.avatarOverview,
        .addExistingPanel = out.existing,
        .existingRelationField = out.existingRelationField,
        .existingKidName = p.existingName,
    });
    // Has to follow the picker's SetView: before it the image handles are empty and the reset
    // would change no picture.
    out.avatarPicker->ResetSelector();
    // A lookup that failed with nothing else to show: the scanner again, so the panel is never
    // left without a way on.
    engine::Ref<GameObject> qr = out.qrPanel, manual = out.manualPanel;
    // The wizard's pages, which count as something to show. The scanner and manual pages are
    // tested separately below. A page added to the panel belongs in this list too, or a failed
    // lookup would open the scanner on top of it.
    std::vector<engine::Ref<GameObject>> pages = {out.deviceUsers, out.existing,   out.page1,
                                                  out.page2,       out.avatarPage, out.overview};
    // The handles and the list are copied into the callback, which runs long after this function
    // has returned. If any page is open it leaves the panel as it is; only when all eight are
    // hidden does it show the scanner.
    out.wizard->lookupFailed = [qr, manual, pages] {
        auto shown = [](const engine::Ref<GameObject>& g) { return g && g.get()->activeSelf(); };
        if (shown(qr) || shown(manual)) return;
        for (const auto& page : pages)
            if (shown(page)) return;
        if (GameObject* g = qr.get()) g->SetActive(true);
    };
}

// Builds the add-device panel in the same order as the add-kid one, but with no wizard: the
// scanner page, the result page, a help layer and the busy badge, all driven by
// AddNewDeviceManager.
void BuildAddDevice(const MainMenuShell& shell, ConnectionPanels& out) {
    GameObject* body = shell.panel(MainMenuPanel::AddDevice).body;
    GameObject* root = ui::MakeObject(body, "AddDevice");
    ui::MakeColumn(root, {.spacing = 10, .padding = {0, 0, 30, 0}, .fitHeight = false});
    out.addDeviceRoot = root;
    out.addDevice = shell.root->AddComponent<AddNewDeviceManager>();
    engine::Ref<AddNewDeviceManager> manager = out.addDevice;

    GameObject* qr = Page(root, "QRPanel", true);
    out.deviceQrPanel = qr;
    Title(qr, "Yeni cihaz ekleyin");
    Hint(qr, "Hint",
         "Eklemek istediğiniz cihazda oyunun ebeveyn ekranını açın ve görünen QR kodu okutun.",
         110);
    Preview preview = MakePreview(qr, 700);
    out.deviceScanner = qr->AddComponent<QRManager>();
    GameObject* codeRow = ui::MakeObject(qr, "CodeRow");
    ui::SetRowSize(codeRow, {kWidth, 140});
    out.deviceCode = ui::MakeInputField(codeRow, "CodeField", "Eşleme kodu",
                                        ui::ContentType::Standard, {610, 140});
    // The field keeps to the left edge and the button to the right: 610 and 300 out of 940 leave a
    // gap of 30 between them.
    ui::RectOf(&out.deviceCode->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {0, 0}, {610, 140});
    out.deviceCode->characterLimit = 24;
    ui::Button* add = ui::MakeButton(codeRow, "Add", "Ekle", ui::ButtonStyle::Primary, {300, 140});
    ui::RectOf(&add->gameObject())->Place({1, 0.5f}, {1, 0.5f}, {0, 0}, {300, 140});
    // A typed code goes the way a scanned one does; RequestInput then empties the field.
    engine::Ref<ui::InputField> field = out.deviceCode;
    engine::Ref<GameObject> qrRef = qr;
    add->onClick.Bind([manager, field, qrRef] {
        ui::InputField* f = field.get();
        AddNewDeviceManager* m = manager.get();
        // An empty field or one with only spaces and tabs is ignored, and the scanner page stays
        // open. Other text is sent as typed, with any spaces around it.
        if (!f || !m || f->text().find_first_not_of(" \t") == std::string::npos) return;
        // A copy of its own, so the code passed to the request does not depend on what happens to
        // the field afterwards.
        std::string code = f->text();
        if (GameObject* g = qrRef.get()) g->SetActive(false);
        m->SendAddDeviceRequest(code);
    });
    // Set up after the handler above, which has to read the text before RequestInput empties the
    // field.
    auto* input = codeRow->AddComponent<RequestInput>();
    input->SetType(1);
    input->SetView({.in_Field = out.deviceCode, .confirmButton = add});
    // Bound at the end of the help layer's construction, because that layer does not exist yet
    // here.
    ui::Button* help = Action(qr, "Help", "Nasıl eklenir?", ui::ButtonStyle::Flat, [] {});

    // The result of an add request.
    GameObject* result = Page(root, "Result");
    out.deviceResult = result;
    ui::SpaceBefore(result, 200);
    ui::Text* text = Row(result, "Text", "", 56, {kWidth, 200});
    text->fontStyle = ui::FontStyle::Bold;
    // Leaves closing to the manager, so that this button does not have to know which pages are
    // open.
    Action(result, "Done", "Tamam", ui::ButtonStyle::Primary, [manager] {
        if (AddNewDeviceManager* m = manager.get()) m->CloseDevicePanel();
    });

    // How adding works, over the scanner.
    ui::Image* dim = ui::MakePanel(root, "Description", ui::Color{0.1f, 0.12f, 0.16f, 0.55f});
    ui::FloatOverColumn(&dim->gameObject());
    ui::RectOf(&dim->gameObject())->Stretch(0, 0, 0, 0);
    ui::Image* card = ui::MakePanel(&dim->gameObject(), "Card", palette::kCard, 40, 30);
    GameObject* c = &card->gameObject();
    ui::RectOf(c)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {920, 900});
    // The padding of 50 on each side leaves 820 of the card's 920, which is the width of the text
    // rows below.
    ui::MakeColumn(c, {.spacing = 20, .padding = {50, 50, 50, 40}, .fitHeight = false});
    Row(c, "Title", "<b>Nasıl eklenir?</b>", 52, {820, 90});
    Row(c, "Text",
        "1. Çocuğunuzun oynadığı yeni cihazda oyunu açın.\n2. Oyunun ebeveyn ekranına girin.\n"
        "3. Görünen QR kodu bu ekranda okutun ya da eşleme kodunu yazın.\n\nCihaz, seçili "
        "çocuğunuzun cihazlarına eklenir.",
        40, {820, 500}, palette::kText, ui::TextAnchor::UpperLeft);
    engine::Ref<GameObject> desc = &dim->gameObject();
    ui::Button* close = Action(
        c, "Close", "Tamam", ui::ButtonStyle::Primary,
        [desc] {
            if (GameObject* g = desc.get()) g->SetActive(false);
        },
        600);
    // The back key closes the help layer while it is open, the same as tapping "Tamam".
    close->gameObject().AddComponent<BackButtonBehavior>();
    dim->gameObject().SetActive(false);
    out.deviceDescription = &dim->gameObject();
    help->onClick.Bind([desc] {
        if (GameObject* g = desc.get()) g->SetActive(true);
    });
    out.deviceLoading = Loading(root);

    out.deviceScanner->c_Code = ConnectionCode::Device;
    // The mirror image of the add-kid scanner's view: codes go to addDeviceManager, the wizard is
    // left empty, and there is no manual page because the code field sits on the scanner page
    // itself.
    out.deviceScanner->SetView({.image = preview.picture,
                                .imageFitter = preview.fitter,
                                .a_Manager = {},
                                .addDeviceManager = out.addDevice,
                                .qr_Panel = qr,
                                .manuelConnect_Panel = {},
                                .statusText = preview.status,
                                .placeholder = preview.placeholder});
    // The manager switches between these pages itself and writes the outcome into resultText, in
    // one of the two colours. The result page has no other source for its text.
    out.addDevice->SetView({.qrPanel = qr,
                            .connectionResultPanel = result,
                            .descPanel = out.deviceDescription,
                            .loading = out.deviceLoading,
                            .resultText = text,
                            .successColor = palette::kSuccess,
                            .failureColor = palette::kDanger});
}

}  // namespace

namespace {

// What the add-kid entries need, held as checked handles.
struct AddKidEntry {
    engine::Ref<AccountManager> wizard;
    engine::Ref<GameObject> qrPanel, manualPanel, avatarPage;

    // Brings the panel to its starting state and only then opens it, so the page left over from an
    // earlier visit is not seen.
    void Open() const {
        if (AccountManager* w = wizard.get()) {
            w->ResetFields();
            w->CloseOpenMenus();
        }
        // These two are hidden directly, in addition to what the wizard closes, so neither can
        // remain beside the scanner.
        for (const auto* g : {&avatarPage, &manualPanel})
            if (GameObject* go = g->get()) go->SetActive(false);
        // Shown after all the closing, so the entry ends on the scanner whichever page was open
        // before.
        if (GameObject* go = qrPanel.get()) go->SetActive(true);
        // Without a main menu instance the pages are still put in order, but the panel is not
        // opened.
        if (MainMenuManager* m = MainMenuManager::instance.get()) m->OpenAddKidPanel();
    }
};

// Copies just the handles, so an entry stays usable after the ConnectionPanels it came from is
// gone. The click handlers of the kids page depend on this, as they outlive the local variable
// they are built from.
AddKidEntry EntryOf(const ConnectionPanels& p) {
    return {p.wizard, p.qrPanel, p.manualPanel, p.avatarPage};
}

}  // namespace

// Lets other code open the panel the same way as the kids page's buttons do, with the same reset.
void OpenAddKidPanel(const ConnectionPanels& panels) {
    EntryOf(panels).Open();
}

// Builds both panels and connects them to the kids page. The result holds handles to what was
// built, for callers that need to reach the widgets.
ConnectionPanels BuildConnectionPanels(const MainMenuShell& shell, const KidsPage& kids) {
    ConnectionPanels out;
    // All parts are checked before anything is made, so a failure leaves no half-built panel: the
    // error is reported and the returned struct is empty. The kids page's buttons are then neither
    // bound nor activated here.
    if (!shell.root || !shell.panel(MainMenuPanel::AddKid).body ||
        !shell.panel(MainMenuPanel::AddDevice).body || !kids.kidManager) {
        ReportSceneBuildError(
            "BuildConnectionPanels: the shell has no add-kid or add-device "
            "panel, or the kids page is missing");
        return out;
    }
    BuildAddKid(shell, kids, out);
    BuildAddDevice(shell, out);

    // The kids page's entries.
    auto open = [entry = EntryOf(out)] { entry.Open(); };
    // Both buttons open the same panel. Either may be missing and is then skipped; each is
    // activated only after its handler is bound, so it cannot be tapped without effect.
    for (ui::Button* b : {kids.addKidButton, kids.noKidAddKidButton}) {
        if (!b) continue;
        b->onClick.Bind(open);
        b->gameObject().SetActive(true);
    }
    engine::Ref<AddNewDeviceManager> device = out.addDevice;
    // The kid manager gets a function and not the component, so it needs no knowledge of
    // AddNewDeviceManager. It passes itself and the kid's number, and both go on to AdjustSelf.
    kids.kidManager->SetNewDeviceManager([device](KidManager& k, int32_t kid) {
        if (AddNewDeviceManager* d = device.get()) d->AdjustSelf(k, kid);
    });
    // Activated last, when the kid manager already has the callback to the add-device panel.
    if (kids.addDeviceButton) kids.addDeviceButton->gameObject().SetActive(true);
    return out;
}

}  // namespace ab
