#include "scenes/main_menu_scene.hpp"

#include <string>

#include "core/authentication_script.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/widgets.hpp"
#include "kids/kids_page.hpp"
#include "platform/device_info.hpp"
#include "scenes/dialog_overlay.hpp"
#include "shell/back_button_behavior.hpp"
#include "shell/back_to_exit_app.hpp"
#include "shell/main_menu_manager.hpp"
#include "shell/navigation.hpp"
#include "ui/battery_saver.hpp"
#include "ui/drag_coeff_adjuster.hpp"

namespace ab {
namespace {

using engine::GameObject;
using ui::Vec2;
namespace palette = ui::palette;

constexpr float kTabBarHeight = 240;
constexpr float kHeaderHeight = 170;
// Pages fill the screen above the tab bar; this is their resting anchored position.
constexpr Vec2 kPagePosition{0, kTabBarHeight / 2};
constexpr Vec2 kPageSize{1080, 1920 - kTabBarHeight};
constexpr float kTabWidth = 270;
constexpr float kTabX[4] = {-405, -135, 135, 405};

struct PageParts {
    GameObject* page;
    ui::ScrollRect* scroll;
};

PageParts MakePage(GameObject* parent, const std::string& name, const std::string& title) {
    ui::Image* bg = ui::MakePanel(parent, name, palette::kBackground);
    bg->raycastTarget = false;
    GameObject* page = &bg->gameObject();
    ui::RectOf(page)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, kPagePosition, kPageSize);

    GameObject* header = ui::MakeObject(page, "Header");
    ui::RectOf(header)->SetAnchors({0, 1}, {1, 1});
    ui::RectOf(header)->SetPivot({0.5f, 1});
    ui::RectOf(header)->SetSizeDelta({0, kHeaderHeight});
    ui::RectOf(header)->SetAnchoredPosition({0, 0});
    ui::Text* t = ui::MakeText(header, "Title", title, 64, palette::kText);
    t->fontStyle = ui::FontStyle::Bold;
    ui::RectOf(&t->gameObject())->Stretch(64, 0, 64, 0);

    ui::ScrollRect* scroll = ui::MakeScrollView(page, "Scroll", 32, {60, 60, 16, 60});
    ui::RectOf(&scroll->gameObject())->Stretch(0, 0, 0, kHeaderHeight);
    return {page, scroll};
}

GameObject* Content(ui::ScrollRect* s) {
    return &s->content.get()->gameObject();
}

ui::Button* MakeTab(GameObject* parent, const std::string& name, const std::string& label,
                    const char* icon, int index) {
    GameObject* go = ui::MakeObject(parent, name);
    ui::RectOf(go)->Place({0.5f, 1}, {0.5f, 0.5f}, {kTabX[index], -170}, {kTabWidth, 220});
    auto* hit = go->AddComponent<ui::Image>();
    hit->SetColor(ui::Color::Clear());
    auto* b = go->AddComponent<ui::Button>();
    b->targetGraphic = hit;
    ui::Image* img = ui::MakeImage(go, "Icon", ui::Picture::Asset(icon), {76, 76});
    img->raycastTarget = false;
    ui::RectOf(&img->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 26}, {76, 76});
    ui::Text* t =
        ui::MakeText(go, "Label", label, 32, palette::kText, ui::TextAnchor::MiddleCenter);
    ui::RectOf(&t->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -52}, {kTabWidth, 48});
    return b;
}

// A settings row: a wide button with an icon at its left edge and a left-aligned label.
ui::Button* MakeRow(GameObject* parent, const std::string& name, const std::string& label,
                    const char* icon) {
    ui::Button* b = ui::MakeButton(parent, name, label, ui::ButtonStyle::Secondary, {960, 150});
    auto* bg = b->GetComponent<ui::Image>();
    bg->borderWidth = 0;
    bg->shadowBlur = 16;
    bg->shadowOffset = 4;
    if (ui::Text* t = b->gameObject().GetComponentInChildren<ui::Text>()) {
        t->alignment = ui::TextAnchor::MiddleLeft;
        t->SetColor(palette::kText);
        ui::RectOf(&t->gameObject())->Stretch(150, 0, 40, 0);
    }
    ui::Image* img = ui::MakeImage(&b->gameObject(), "Icon", ui::Picture::Asset(icon), {72, 72});
    img->raycastTarget = false;
    ui::RectOf(&img->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {48, 0}, {72, 72});
    return b;
}

// An empty task panel: a full-screen sheet with a header holding the back button and the
// title. The screen that owns the panel fills "Body".
GameObject* MakeTaskPanel(GameObject* root, const std::string& name, const std::string& title) {
    ui::Image* sheet = ui::MakePanel(root, name, palette::kBackground);
    GameObject* panel = &sheet->gameObject();

    ui::Image* header = ui::MakePanel(panel, "Header", palette::kCard, 0, 20);
    ui::RectOf(&header->gameObject())->SetAnchors({0, 1}, {1, 1});
    ui::RectOf(&header->gameObject())->SetPivot({0.5f, 1});
    ui::RectOf(&header->gameObject())->SetSizeDelta({0, kHeaderHeight});
    ui::RectOf(&header->gameObject())->SetAnchoredPosition({0, 0});

    ui::Text* t = ui::MakeText(&header->gameObject(), "Title", title, 56, palette::kText,
                               ui::TextAnchor::MiddleCenter);
    t->fontStyle = ui::FontStyle::Bold;
    ui::RectOf(&t->gameObject())->Stretch(180, 0, 180, 0);

    GameObject* back = ui::MakeObject(&header->gameObject(), "BackButton");
    ui::RectOf(back)->Place({0, 0.5f}, {0, 0.5f}, {24, 0}, {150, 150});
    auto* hit = back->AddComponent<ui::Image>();
    hit->SetColor(ui::Color::Clear());
    auto* b = back->AddComponent<ui::Button>();
    b->targetGraphic = hit;
    ui::Image* icon = ui::MakeImage(back, "Icon", ui::Picture::Asset("icons/back"), {72, 72});
    icon->raycastTarget = false;
    ui::RectOf(&icon->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {72, 72});
    back->AddComponent<BackButtonBehavior>();
    b->onClick.AddListener([] {
        if (MainMenuManager* m = MainMenuManager::instance.get()) m->OpenMainPanel();
    });

    GameObject* body = ui::MakeObject(panel, "Body");
    ui::RectOf(body)->Stretch(0, 0, 0, kHeaderHeight);
    panel->SetActive(false);
    return panel;
}

GameObject* MakeExitConfirmation(GameObject* root, BackToExitApp* guard) {
    ui::Image* dim = ui::MakePanel(root, "ExitConfirmation", ui::Color{0.08f, 0.1f, 0.14f, 0.5f});
    GameObject* panel = &dim->gameObject();
    ui::Image* card = ui::MakePanel(panel, "Card", palette::kCard, 40, 32);
    ui::RectOf(&card->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 520});
    ui::Text* q =
        ui::MakeText(&card->gameObject(), "Question", "Uygulamadan çıkmak istiyor musunuz?", 50,
                     palette::kText, ui::TextAnchor::MiddleCenter);
    ui::RectOf(&q->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -50}, {780, 250});

    ui::Button* cancel = ui::MakeButton(&card->gameObject(), "Cancel", "Vazgeç",
                                        ui::ButtonStyle::Secondary, {360, 140});
    ui::RectOf(&cancel->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {-200, 60}, {360, 140});
    ui::Button* exit =
        ui::MakeButton(&card->gameObject(), "Exit", "Çık", ui::ButtonStyle::Primary, {360, 140});
    ui::RectOf(&exit->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {200, 60}, {360, 140});

    engine::Ref<BackToExitApp> g = guard;
    cancel->onClick.AddListener([g] {
        if (BackToExitApp* x = g.get()) x->Cancel();
    });
    exit->onClick.AddListener([g] {
        if (BackToExitApp* x = g.get()) x->ExitApp();
    });
    panel->SetActive(false);
    return panel;
}

}  // namespace

void BuildMainMenuScene(engine::Engine& e) {
    auto batch = e.BeginBuild();
    GameObject* root = ui::MakeCanvas(e, kMainMenuSceneName);
    auto* nav = root->AddComponent<Navigation>();
    auto* menu = root->AddComponent<MainMenuManager>();
    auto* auth = root->AddComponent<AuthenticationScript>();

    GameObject* events = ui::MakeObject(root, "EventSystem");
    events->AddComponent<ui::EventSystem>();
    events->AddComponent<DragCoeffAdjuster>();

    GameObject* guardObject = ui::MakeObject(root, "ExitGuard");
    auto* guard = guardObject->AddComponent<BackToExitApp>();

    // ---- main panel: the pages and the tab bar
    GameObject* mainPanel = ui::MakeObject(root, "MainPanel");
    GameObject* pages = ui::MakeObject(mainPanel, "Pages");
    PageParts dash = MakePage(pages, "DashPanel", "Ana Sayfa");
    PageParts kids = MakePage(pages, "KidsPanel", "Çocuklarım");
    PageParts ntf = MakePage(pages, "NtfPanel", "Bildirimler");
    PageParts sett = MakePage(pages, "SettPanel", "Ayarlar");

    // Settings entries.
    GameObject* settList = Content(sett.scroll);
    ui::Button* saver = MakeRow(settList, "BatterySaver", "Pil Tasarrufu", "shell/battery");
    auto* saverToggle = saver->gameObject().AddComponent<BatterySaver>();
    saverToggle->saverBG = saver->GetComponent<ui::Image>();
    saverToggle->buttonText = saver->gameObject().GetComponentInChildren<ui::Text>();
    engine::Ref<BatterySaver> saverRef = saverToggle;
    saver->onClick.AddListener([saverRef] {
        if (BatterySaver* s = saverRef.get()) s->ToggleStatus();
    });
    engine::Ref<AuthenticationScript> authRef = auth;
    MakeRow(settList, "LogOut", "Çıkış Yap", "icons/logout")->onClick.AddListener([authRef] {
        if (AuthenticationScript* a = authRef.get()) a->BackToLoginMenu();
    });
    MakeRow(settList, "ExitApp", "Uygulamadan Çık", "shell/exit")->onClick.AddListener([authRef] {
        if (AuthenticationScript* a = authRef.get()) a->ExitApp();
    });
    ui::Text* version = ui::MakeText(settList, "Version", "Sürüm " + platform::AppVersion(), 34,
                                     palette::kTextMuted, ui::TextAnchor::MiddleCenter);
    ui::RectOf(&version->gameObject())->SetSizeDelta({0, 90});

    ui::Image* tabBar = ui::MakePanel(mainPanel, "TabBar", palette::kCard, 0, 28);
    tabBar->shadowOffset = -6;
    ui::RectOf(&tabBar->gameObject())->SetAnchors({0, 0}, {1, 0});
    ui::RectOf(&tabBar->gameObject())->SetPivot({0.5f, 0});
    ui::RectOf(&tabBar->gameObject())->SetSizeDelta({0, kTabBarHeight});
    ui::RectOf(&tabBar->gameObject())->SetAnchoredPosition({0, 0});
    // The tabs' row reaches 50 units above the bar, so the resting y of -170 below its top
    // edge is the bar's middle.
    GameObject* tabs = ui::MakeObject(&tabBar->gameObject(), "Tabs");
    ui::RectOf(tabs)->Stretch(0, 0, 0, -(170 - kTabBarHeight / 2));
    ui::Image* backdrop = ui::MakePanel(tabs, "Backdrop", kPageColors[0], 48);
    backdrop->raycastTarget = false;
    ui::RectOf(&backdrop->gameObject())
        ->Place({0.5f, 1}, {0.5f, 0.5f}, {kTabX[0], -170}, {236, 200});

    ui::Button* tabButtons[4] = {
        MakeTab(tabs, "DashButton", "Ana Sayfa", "icons/home", 0),
        MakeTab(tabs, "KidsButton", "Çocuklar", "icons/kids", 1),
        MakeTab(tabs, "NTFButton", "Bildirimler", "icons/bell", 2),
        MakeTab(tabs, "SettButton", "Ayarlar", "icons/settings", 3),
    };
    engine::Ref<Navigation> navRef = nav;
    for (int i = 0; i < 4; ++i)
        tabButtons[i]->onClick.AddListener([navRef, i] {
            if (Navigation* n = navRef.get()) n->SwitchToCanvas(i);
        });

    // ---- task panels, exit confirmation, blocker
    GameObject* addKid = MakeTaskPanel(root, "AddKidPanel", "Çocuk Ekle");
    GameObject* addDevice = MakeTaskPanel(root, "AddDevicePanel", "Cihaz Ekle");
    GameObject* hours = MakeTaskPanel(root, "HourSettingsPanel", "Oyun Saatleri");
    GameObject* feedback = MakeTaskPanel(root, "FeedbackPanel", "Görüş ve Öneriler");
    GameObject* kidInfo = MakeTaskPanel(root, "KidInfoPanel", "Çocuk Bilgileri");
    GameObject* activity = MakeTaskPanel(root, "ActivityDetailPanel", "Etkinlik Detayı");
    GameObject* favorites = MakeTaskPanel(root, "DashFavoritesPanel", "Favoriler");
    GameObject* detail = MakeTaskPanel(root, "DashDetailPanel", "Beceri Detayı");
    GameObject* confirmation = MakeExitConfirmation(root, guard);
    ui::Image* blocker = ui::MakePanel(root, "RaycastBlocker", ui::Color::Clear());

    // ---- wiring
    nav->dashPanel = dash.page;
    nav->kidsPanel = kids.page;
    nav->ntfPanel = ntf.page;
    nav->settPanel = sett.page;
    nav->dashButton = tabButtons[0];
    nav->kidsButton = tabButtons[1];
    nav->ntfButton = tabButtons[2];
    nav->settButton = tabButtons[3];
    nav->buttonBackdrop = &backdrop->gameObject();
    for (int i = 0; i < 4; ++i) nav->backdropColors[static_cast<size_t>(i)] = kPageColors[i];
    nav->targetPosition = kPagePosition;
    nav->animYOffset = 0;
    nav->raycastBlocker = &blocker->gameObject();
    nav->scrollRects = {dash.scroll, kids.scroll, ntf.scroll, sett.scroll};

    menu->mainPanel = mainPanel;
    menu->addKidPanel = addKid;
    menu->addDevicePanel = addDevice;
    menu->hourSettingsPanel = hours;
    menu->feedBackPanel = feedback;
    menu->kidInfoPanel = kidInfo;
    menu->activityDetailPanel = activity;
    menu->dashFavoritesPanel = favorites;
    menu->dashDetailPanel = detail;

    guard->confirmationPanel = confirmation;

    BuildDialogOverlay(e);
}

void RegisterMainMenuScene(engine::Engine& e) {
    // The subsystems fill their pages of the shell after it is built.
    e.RegisterScene(kMainMenuSceneName, [](engine::Engine& scene) {
        BuildMainMenuScene(scene);
        BuildKidsPageInMainMenu(scene);
    });
}

}  // namespace ab
