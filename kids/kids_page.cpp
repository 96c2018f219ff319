#include "kids/kids_page.hpp"

#include <string>

#include "core/authentication_script.hpp"
#include "engine/core/engine.hpp"
#include "engine/ui/widgets.hpp"
#include "kids/kid_behavior.hpp"
#include "kids/kid_connectivity_checker.hpp"
#include "kids/kid_manager.hpp"
#include "kids/kid_settings_manager.hpp"
#include "shell/back_button_behavior.hpp"
#include "shell/horizontal_scroll_menu.hpp"
#include "shell/navigation.hpp"
#include "ui/scroll_to_refresh.hpp"
#include "ui/ui_object_fade_animation.hpp"

namespace ab {

using engine::GameObject;
using ui::Vec2;

namespace {

constexpr int kAvatarCount = 8;
constexpr float kViewHeight = 1520;

// Top-centre placement inside the parent: y is the distance of the top edge from the parent's
// top (negative downward).
void PlaceTop(GameObject* go, float y, Vec2 size) {
    ui::RectOf(go)->Place({0.5f, 1}, {0.5f, 1}, {0, y}, size);
}

ui::Text* Label(GameObject* parent, const std::string& name, const std::string& text, float size,
                float y, Vec2 box, ui::Color color = ui::palette::kText,
                ui::TextAnchor align = ui::TextAnchor::MiddleCenter) {
    ui::Text* t = ui::MakeText(parent, name, text, size, color, align);
    PlaceTop(&t->gameObject(), y, box);
    return t;
}

ui::Text* ButtonLabel(ui::Button* b) {
    return b->gameObject().GetComponentInChildren<ui::Text>(true);
}

// A carousel area that receives the pointer over its whole rectangle.
HorizontalScrollMenu* MakeCarousel(GameObject* parent, const std::string& name) {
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
    ui::RectOf(&pill->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {230, 116});
    ui::Text* t = ui::MakeText(&pill->gameObject(), "Text", std::string(label), 46,
                               ui::palette::kText, ui::TextAnchor::MiddleCenter);
    t->fontStyle = ui::FontStyle::Bold;
    auto* b = pill->gameObject().AddComponent<ui::Button>();
    engine::Ref<HorizontalScrollMenu> menu = picker;
    b->onClick.AddListener([menu, index] {
        if (HorizontalScrollMenu* m = menu.get()) m->GoToIndex(index);
    });
}

template <std::size_t N>
HorizontalScrollMenu* MakePicker(GameObject* parent, const std::string& name,
                                 const std::string& caption, float y,
                                 const std::array<KidSettingsManager::HourOption, N>& table) {
    GameObject* row = ui::MakeObject(parent, name);
    PlaceTop(row, y, {980, 150});
    ui::Text* label =
        ui::MakeText(row, "Label", caption, 40, ui::palette::kText, ui::TextAnchor::MiddleLeft);
    ui::RectOf(&label->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {10, 0}, {330, 150});
    HorizontalScrollMenu* picker = MakeCarousel(row, "Picker");
    ui::RectOf(&picker->gameObject())->Place({1, 0.5f}, {0.5f, 0.5f}, {-320, 0}, {640, 150});
    picker->leftPosition = {-215, 0, 0};
    picker->rightPosition = {215, 0, 0};
    picker->leftOffScreen = {-430, 0, 0};
    picker->rightOffScreen = {430, 0, 0};
    picker->outOfFocusScale = {0.75f, 0.75f, 0.75f};
    picker->currentPanelIndex = 0;
    for (std::size_t i = 0; i < N; ++i) {
        AddOption(picker, static_cast<int>(i), table[i].label);
        picker->videoPanels.emplace_back(
            ui::RectOf(picker->gameObject().GetChild(static_cast<int>(i))));
    }
    return picker;
}

void BuildRemoveConfirmation(GameObject* host, KidManager* km) {
    ui::Image* dim =
        ui::MakePanel(host, "RemoveConfirmation", ui::Color{0.1f, 0.12f, 0.16f, 0.55f});
    GameObject* panel = &dim->gameObject();
    ui::Image* card = ui::MakePanel(panel, "Card", ui::palette::kCard, 40, 30);
    GameObject* c = &card->gameObject();
    ui::RectOf(c)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 640});
    Label(c, "Title", "<b>Çocuğu kaldır</b>", 56, -50, {800, 90});
    Label(c, "Question", "Bu çocuğu hesabınızdan kaldırmak istediğinize emin misiniz?", 40, -150,
          {800, 150}, ui::palette::kTextMuted);
    ui::Text* name = Label(c, "KidName", "", 52, -310, {800, 90}, ui::palette::kDanger);
    name->fontStyle = ui::FontStyle::Bold;
    ui::Button* yes = ui::MakeButton(c, "Confirm", "Kaldır", ui::ButtonStyle::Primary, {380, 130});
    ui::RectOf(&yes->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {205, 60}, {380, 130});
    ui::Button* no = ui::MakeButton(c, "Cancel", "Vazgeç", ui::ButtonStyle::Secondary, {380, 130});
    ui::RectOf(&no->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {-205, 60}, {380, 130});
    // In the back-key queue while shown: the back key cancels, and page swipes wait.
    no->gameObject().AddComponent<BackButtonBehavior>();
    engine::Ref<KidManager> k = km;
    yes->onClick.AddListener([k] {
        if (KidManager* m = k.get()) m->VerificationResult(true);
    });
    no->onClick.AddListener([k] {
        if (KidManager* m = k.get()) m->VerificationResult(false);
    });
    panel->SetActive(false);
    km->removalVerificationPanel = panel;
    km->removalKidName = name;
}

void BuildKidInfo(GameObject* host, KidManager* km) {
    GameObject* root = ui::MakeObject(host, "KidInfo");
    ui::Image* avatar = ui::MakeImage(root, "Avatar", KidAvatarPictures()[0], {300, 300});
    PlaceTop(&avatar->gameObject(), -40, {300, 300});
    ui::Text* name = Label(root, "Name", "", 60, -360, {960, 100});
    name->fontStyle = ui::FontStyle::Bold;
    ui::Text* ht = Label(root, "HoursTitle", "Oyun saatleri", 44, -500, {940, 70},
                         ui::palette::kTextMuted, ui::TextAnchor::MiddleLeft);
    ht->fontStyle = ui::FontStyle::Bold;
    ui::Text* hours = Label(root, "Hours", "", 40, -580, {940, 220}, ui::palette::kText,
                            ui::TextAnchor::UpperLeft);
    ui::Text* dt = Label(root, "DevicesTitle", "Cihazlar", 44, -840, {940, 70},
                         ui::palette::kTextMuted, ui::TextAnchor::MiddleLeft);
    dt->fontStyle = ui::FontStyle::Bold;
    ui::Text* devices = Label(root, "Devices", "", 40, -920, {940, 560}, ui::palette::kText,
                              ui::TextAnchor::UpperLeft);
    km->infoAvatar = avatar;
    km->infoNameText = name;
    km->infoPlayTimeText = hours;
    km->infoDeviceDescText = devices;
}

ui::Button* BuildHourSettings(GameObject* host, KidSettingsManager* ks) {
    GameObject* root = ui::MakeObject(host, "HourSettings");
    auto title = [&](const std::string& name, const std::string& text, float y) {
        ui::Text* t = Label(root, name, text, 46, y, {980, 80}, ui::palette::kBrandDark,
                            ui::TextAnchor::MiddleLeft);
        t->fontStyle = ui::FontStyle::Bold;
    };
    using K = KidSettingsManager;
    title("WeekdayTitle", "Hafta içi", -30);
    ks->wd_Lower = MakePicker(root, "WdLower", "En erken saat", -120, K::startHours);
    ks->wd_Upper = MakePicker(root, "WdUpper", "En geç saat", -280, K::endHours);
    ks->wd_Total = MakePicker(root, "WdTotal", "Toplam saat", -440, K::totalHours);
    title("WeekendTitle", "Hafta sonu", -630);
    ks->we_Lower = MakePicker(root, "WeLower", "En erken saat", -720, K::startHours);
    ks->we_Upper = MakePicker(root, "WeUpper", "En geç saat", -880, K::endHours);
    ks->we_Total = MakePicker(root, "WeTotal", "Toplam saat", -1040, K::totalHours);
    ui::Button* save = ui::MakeButton(root, "Save", "Kaydet", ui::ButtonStyle::Primary, {700, 140});
    PlaceTop(&save->gameObject(), -1250, {700, 140});
    engine::Ref<KidSettingsManager> k = ks;
    save->onClick.AddListener([k] {
        if (KidSettingsManager* m = k.get()) m->SetHourLimits();
    });
    return save;
}

}  // namespace

std::vector<ui::Picture> KidAvatarPictures() {
    std::vector<ui::Picture> pictures;
    for (int i = 0; i < kAvatarCount; ++i)
        pictures.push_back(ui::Picture::Asset("avatars/avatar_" + std::to_string(i)));
    return pictures;
}

GameObject* BuildKidCard(GameObject& parent, const std::vector<ui::Picture>& avatars) {
    ui::Image* card = ui::MakePanel(&parent, "KidCard", ui::palette::kCard, 48, 28);
    GameObject* go = &card->gameObject();
    ui::RectOf(go)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {560, 600});
    ui::Image* avatar =
        ui::MakeImage(go, "Avatar", avatars.empty() ? ui::Picture() : avatars[0], {330, 330});
    PlaceTop(&avatar->gameObject(), -50, {330, 330});
    ui::Text* name = Label(go, "Name", "", 64, -420, {520, 110});
    name->fontStyle = ui::FontStyle::Bold;
    auto* button = go->AddComponent<ui::Button>();
    auto* kb = go->AddComponent<KidBehavior>();
    kb->kidText = name;
    kb->avatarImage = avatar;
    kb->avatars = avatars;
    kb->button = button;
    return go;
}

KidsPage BuildKidsPage(const KidsPageHosts& hosts) {
    KidsPage out;
    if (!hosts.page || !hosts.controllers) return out;
    GameObject* view = ui::MakeObject(hosts.page, "KidsView");
    {
        auto* rt = ui::RectOf(view);
        rt->SetAnchors({0, 1}, {1, 1});
        rt->SetPivot({0.5f, 1});
        rt->SetAnchoredPosition({0, 0});
        rt->SetSizeDelta({0, kViewHeight});
    }

    auto* km = hosts.controllers->AddComponent<KidManager>();
    auto* ks = hosts.controllers->AddComponent<KidSettingsManager>();
    auto* checker = hosts.controllers->AddComponent<KidConnectivityChecker>();
    ks->kManager = km;
    km->kidSettings = ks;
    km->navigation = hosts.navigation;
    km->avatarSprites = KidAvatarPictures();

    // Pull-to-refresh: the indicator rides on the scrolling content above the cards.
    ui::Image* indicator =
        ui::MakeImage(view, "RefreshIndicator", ui::Picture::Asset("icons/refresh"), {84, 84});
    PlaceTop(&indicator->gameObject(), -20, {84, 84});
    indicator->gameObject().AddComponent<ScrollToRefresh>()->refreshObj = km;

    ui::Image* loading = ui::MakePanel(view, "Loading", ui::palette::kBrand, 40, 12);
    PlaceTop(&loading->gameObject(), -20, {380, 84});
    ui::MakeText(&loading->gameObject(), "Text", "Yükleniyor…", 38, ui::palette::kCard,
                 ui::TextAnchor::MiddleCenter);
    loading->gameObject().SetActive(false);
    km->loading = &loading->gameObject();

    HorizontalScrollMenu* carousel = MakeCarousel(view, "KidCarousel");
    // Cards sit at the carousel's pivot, so it is the middle of the area.
    ui::RectOf(&carousel->gameObject())
        ->Place({0.5f, 1}, {0.5f, 0.5f}, {0, -120 - 320}, {1080, 640});
    carousel->scrollRect = hosts.scroll;
    carousel->navigation = hosts.navigation;
    km->hsMenu = carousel;
    km->listParent = &carousel->gameObject();
    km->kidTemplate = [avatars = km->avatarSprites](GameObject& parent) {
        return BuildKidCard(parent, avatars);
    };

    ui::Image* warning = ui::MakePanel(view, "NoKidWarning", ui::palette::kCard, 48, 28);
    PlaceTop(&warning->gameObject(), -170, {900, 520});
    Label(&warning->gameObject(), "Title", "<b>Henüz bağlı bir çocuğunuz yok</b>", 44, -120,
          {820, 100});
    Label(&warning->gameObject(), "Hint",
          "Çocuğunuzun oyun hesabını bağladığınızda burada görünecek. Listeyi yenilemek için "
          "aşağı çekin.",
          40, -240, {800, 200}, ui::palette::kTextMuted);
    km->noKidWarning = &warning->gameObject();

    GameObject* actions = ui::MakeObject(view, "Actions");
    PlaceTop(actions, -800, {1080, 700});
    {
        // A hidden button leaves no gap.
        auto* column = actions->AddComponent<ui::VerticalLayoutGroup>();
        column->spacing = 30;
        column->padding = {130, 130, 0, 0};
        column->childAlignment = ui::TextAnchor::UpperCenter;
    }
    auto action = [&](const std::string& name, const std::string& label, float,
                      ui::ButtonStyle style) {
        return ui::MakeButton(actions, name, label, style, {820, 136});
    };
    engine::Ref<KidManager> k = km;
    out.infoButton = action("InfoButton", "Çocuk Bilgileri", 0, ui::ButtonStyle::Primary);
    out.infoButton->onClick.AddListener([k] {
        if (KidManager* m = k.get()) m->OpenKidInfoPanel();
    });
    out.hourButton = action("HourButton", "Oyun Saatleri", -166, ui::ButtonStyle::Primary);
    out.hourButton->onClick.AddListener([k] {
        if (KidManager* m = k.get()) m->OpenKidSettingsPanel();
    });
    out.addDeviceButton = action("AddDeviceButton", "Cihaz Ekle", -332, ui::ButtonStyle::Secondary);
    out.addDeviceButton->onClick.AddListener([k] {
        if (KidManager* m = k.get()) m->OpenAddDevicePanel();
    });
    out.addDeviceButton->gameObject().SetActive(false);
    out.removeButton = action("RemoveButton", "Çocuğu Kaldır", -498, ui::ButtonStyle::Flat);
    if (ui::Text* t = ButtonLabel(out.removeButton)) t->SetColor(ui::palette::kDanger);
    out.removeButton->onClick.AddListener([k] {
        if (KidManager* m = k.get()) m->RemoveKidUser();
    });

    // The action labels fade in whenever another kid is centred.
    auto* fade = actions->AddComponent<UIObjectFadeAnimation>();
    fade->totalAnimTime = 0.6f;
    for (ui::Button* b : {out.infoButton, out.hourButton, out.addDeviceButton, out.removeButton})
        if (ui::Text* t = ButtonLabel(b)) fade->fadeTexts.emplace_back(t);
    km->fadeObjs.emplace_back(fade);

    checker->buttonsToDisable = {out.infoButton, out.hourButton, out.addDeviceButton,
                                 out.removeButton};

    BuildRemoveConfirmation(hosts.overlay ? hosts.overlay : hosts.page, km);
    if (hosts.kidInfoPanel) BuildKidInfo(hosts.kidInfoPanel, km);
    if (hosts.hourSettingsPanel) out.saveButton = BuildHourSettings(hosts.hourSettingsPanel, ks);

    out.kidManager = km;
    out.kidSettings = ks;
    out.checker = checker;
    out.carousel = carousel;
    return out;
}

KidsPage BuildKidsPageInMainMenu(engine::Engine& e) {
    GameObject* root = e.FindPath("MainMenu");
    if (!root) return {};
    GameObject* scroll = root->FindChild("MainPanel/Pages/KidsPanel/Scroll");
    KidsPageHosts hosts;
    hosts.page = root->FindChild("MainPanel/Pages/KidsPanel/Scroll/Viewport/Content");
    hosts.controllers = root;
    hosts.kidInfoPanel = root->FindChild("KidInfoPanel/Body");
    hosts.hourSettingsPanel = root->FindChild("HourSettingsPanel/Body");
    hosts.overlay = root;
    hosts.navigation = root->GetComponent<Navigation>();
    hosts.scroll = scroll ? scroll->GetComponent<ui::ScrollRect>() : nullptr;
    KidsPage page = BuildKidsPage(hosts);
    if (page.kidManager)
        if (auto* auth = root->GetComponent<AuthenticationScript>())
            auth->k_Manager = [] { KidManager::FetchKidsOfInstance(); };
    return page;
}

}  // namespace ab
