/*
 * Builds the main menu's objects in code and then connects them. BuildMainMenuScene lays out the
 * empty shell (pages, tab bar, task panels, exit confirmation, touch blocker) and hands the
 * objects to Navigation, MainMenuManager and BackToExitApp. BuildMainMenu calls it first, lets the
 * screens' builders fill the shell, and passes callbacks from one screen's result to another, so a
 * builder has to run after those whose results it takes. Handlers that reach a component look it
 * up when they run and check for null. RegisterMainMenuScene puts the whole build behind the
 * scene's name, to run on every load.
 */
#include "scenes/main_menu_scene.hpp"

#include <string>

#include "activities/activity_detail_manager.hpp"
#include "core/authentication_script.hpp"
#include "core/error_dialog_manager.hpp"
#include "dashboard/dashboard_manager.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/widgets.hpp"
#include "kids/add_kid_from_same_device.hpp"
#include "notifications/notification_card_manager.hpp"
#include "notifications/ntf_checker.hpp"
#include "notifications/parent_notification_manager.hpp"
#include "scenes/dialog_overlay.hpp"
#include "shell/back_button_behavior.hpp"
#include "shell/back_to_exit_app.hpp"
#include "shell/main_menu_manager.hpp"
#include "shell/navigation.hpp"
#include "shell/show_info_for_debug.hpp"
#include "ui/drag_coeff_adjuster.hpp"
#include "ui/keyboard_adjuster.hpp"

namespace ab {
namespace {

using engine::GameObject;
using ui::Vec2;
namespace palette = ui::palette;

constexpr float kTabBarHeight = 240;
constexpr float kHeaderHeight = 170;
// Pages fill the screen above the tab bar; this is their resting anchored position.
constexpr Vec2 kPagePosition{0, kTabBarHeight / 2};
// A page is as tall as the screen less the bar: 1920 - 240 = 1680. Its centre rests 120 above the
// screen's middle, at 960 + 120 = 1080 from the bottom, so it spans 240 to 1920 and its lower edge
// meets the top of the bar. Position and size both derive from kTabBarHeight and stay in step when
// that changes.
constexpr Vec2 kPageSize{1080, 1920 - kTabBarHeight};
constexpr float kTabWidth = 270;
// Tab centres, measured from the middle of the row and one kTabWidth apart. The first tab spans
// -540 to -270 and the last 270 to 540, which together fill the 1080 width. These are not computed
// from kTabWidth, so a new width needs new centres.
constexpr float kTabX[4] = {-405, -135, 135, 405};

// Makes one tab page: background, header and a scroll view below it. The result holds, in this
// order, the page root, the scroll view, the content object that receives the page's widgets, and
// the title text. Unlike a task panel, the page is not switched off here.
MainMenuShell::Page MakePage(GameObject* parent, const std::string& name,
                             const std::string& title) {
    ui::Image* bg = ui::MakePanel(parent, name, palette::kBackground);
    bg->raycastTarget = false;
    GameObject* page = &bg->gameObject();
    ui::RectOf(page)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, kPagePosition, kPageSize);
    page->AddComponent<ui::CachedLayer>();  // slides as one picture

    GameObject* header = ui::MakeObject(page, "Header");
    // Anchored to both top corners with the pivot on the top edge. The width delta of 0 therefore
    // keeps the header as wide as the page, while the height delta alone makes it 170 tall,
    // growing downwards.
    ui::RectOf(header)->SetAnchors({0, 1}, {1, 1});
    ui::RectOf(header)->SetPivot({0.5f, 1});
    ui::RectOf(header)->SetSizeDelta({0, kHeaderHeight});
    ui::RectOf(header)->SetAnchoredPosition({0, 0});
    ui::Text* t = ui::MakeText(header, "Title", title, 64, palette::kText);
    t->fontStyle = ui::FontStyle::Bold;
    ui::RectOf(&t->gameObject())->Stretch(64, 0, 64, 0);

    ui::ScrollRect* scroll = ui::MakeScrollView(page, "Scroll", 32, {60, 60, 16, 60});
    // The last inset is the top one: the scroll view begins 170 below the page's top, right under
    // the header, and fills what remains.
    ui::RectOf(&scroll->gameObject())->Stretch(0, 0, 0, kHeaderHeight);
    return {page, scroll, &scroll->content.get()->gameObject(), t};
}

// Makes one tab of the bar. `index` picks the centre from kTabX and must be 0 to 3, as nothing
// checks it here. The caller binds the click, so the tab itself knows nothing of pages.
ui::Button* MakeTab(GameObject* parent, const std::string& name, const std::string& label,
                    const char* icon, int index) {
    GameObject* go = ui::MakeObject(parent, name);
    ui::RectOf(go)->Place({0.5f, 1}, {0.5f, 0.5f}, {kTabX[index], -170}, {kTabWidth, 220});
    // A fully clear image as large as the tab serves as the button's target graphic, so the whole
    // 270 by 220 area can be pressed and not just the icon. The icon drawn above it is taken out
    // of hit testing below.
    auto* hit = go->AddComponent<ui::Image>();
    hit->SetColor(ui::Color::Clear());
    auto* b = go->AddComponent<ui::Button>();
    b->targetGraphic = hit;
    ui::Image* img = ui::MakeImage(go, "Icon", ui::Picture::Asset(icon), {76, 76});
    img->raycastTarget = false;
    ui::RectOf(&img->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 26}, {76, 76});
    ui::Text* t =
        ui::MakeText(go, "Label", label, 32, palette::kText, ui::TextAnchor::MiddleCenter);
    // Measured from the tab's centre, the icon spans -12 to 64 and the label -76 to -28. That
    // leaves 16 units between them, and both fit inside the tab's -110 to 110.
    ui::RectOf(&t->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -52}, {kTabWidth, 48});
    return b;
}

// An empty task panel: a full-screen sheet with a header holding the back button and the
// title. The screen that owns the panel fills "Body".
MainMenuShell::Panel MakeTaskPanel(GameObject* root, const std::string& name,
                                   const std::string& title) {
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
    // The back button takes 24 + 150 = 174 units on the left, so an inset of 180 keeps the title
    // clear of it. The same inset on the right keeps the title centred on the screen.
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
    // The manager is looked up at the time of the press, not captured. This helper therefore needs
    // no pointer to it, and a press does nothing when there is no instance.
    b->onClick.Bind([] {
        if (MainMenuManager* m = MainMenuManager::instance.get()) m->OpenMainPanel();
    });

    GameObject* body = ui::MakeObject(panel, "Body");
    ui::RectOf(body)->Stretch(0, 0, 0, kHeaderHeight);
    // A task panel starts hidden. Its children are made first, so the screen that owns it can
    // still add to the returned body while the panel is inactive.
    panel->SetActive(false);
    return {panel, body, t, b};
}

// Makes the hidden exit question over a dimmed backdrop. `guard` must exist before this call,
// because both buttons capture it; the caller then gives the finished panel back to the guard
// through SetView.
GameObject* MakeExitConfirmation(GameObject* root, BackToExitApp* guard) {
    ui::Image* dim = ui::MakePanel(root, "ExitConfirmation", ui::Color{0.08f, 0.1f, 0.14f, 0.5f});
    GameObject* panel = &dim->gameObject();
    ui::Image* card = ui::MakePanel(panel, "Card", palette::kCard, 40, 32);
    ui::RectOf(&card->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 520});
    ui::Text* q =
        ui::MakeText(&card->gameObject(), "Question", "Uygulamadan çıkmak istiyor musunuz?", 50,
                     palette::kText, ui::TextAnchor::MiddleCenter);
    // Measured from the card's top, the question spans 50 to 300. The buttons stand 60 above the
    // bottom of the 520 tall card and are 140 tall, so their tops lie at 520 - 200 = 320, which
    // leaves 20 units below the text.
    ui::RectOf(&q->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -50}, {780, 250});

    ui::Button* cancel = ui::MakeButton(&card->gameObject(), "Cancel", "Vazgeç",
                                        ui::ButtonStyle::Secondary, {360, 140});
    // The two buttons mirror each other around the card's middle: this one spans -380 to -20 and
    // the other 20 to 380. That is a gap of 40, with 70 left to each edge of the 900 wide card.
    ui::RectOf(&cancel->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {-200, 60}, {360, 140});
    ui::Button* exit =
        ui::MakeButton(&card->gameObject(), "Exit", "Çık", ui::ButtonStyle::Primary, {360, 140});
    ui::RectOf(&exit->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {200, 60}, {360, 140});

    // The handlers keep a Ref and not the raw pointer, and test it on each press, so a press after
    // the guard is gone does nothing.
    engine::Ref<BackToExitApp> g = guard;
    cancel->onClick.Bind([g] {
        if (BackToExitApp* x = g.get()) x->Cancel();
    });
    exit->onClick.Bind([g] {
        if (BackToExitApp* x = g.get()) x->ExitApp();
    });
    panel->SetActive(false);
    return panel;
}

}  // namespace

MainMenuShell BuildMainMenuScene(engine::Engine& e) {
    // The batch object lives until the function returns, so all the building and wiring below
    // happens within it. BuildMainMenu holds one of its own around this call, so the two nest.
    auto batch = e.BeginBuild();
    MainMenuShell shell;
    GameObject* root = ui::MakeCanvas(e, kMainMenuSceneName);
    shell.root = root;
    auto* nav = root->AddComponent<Navigation>();
    auto* menu = root->AddComponent<MainMenuManager>();
    shell.navigation = nav;
    shell.menu = menu;
    shell.session = root->AddComponent<AuthenticationScript>();
    // Slides the panels of the menu's text fields clear of the on-screen keyboard.
    root->AddComponent<KeyboardAdjustmentManager>();

    GameObject* events = ui::MakeObject(root, "EventSystem");
    events->AddComponent<ui::EventSystem>();
    events->AddComponent<DragCoeffAdjuster>();

    GameObject* guardObject = ui::MakeObject(root, "ExitGuard");
    auto* guard = guardObject->AddComponent<BackToExitApp>();
    shell.exitGuard = guard;

    // ---- main panel: the pages and the tab bar
    GameObject* mainPanel = ui::MakeObject(root, "MainPanel");
    // Objects made later under the same parent lie above earlier ones. The pages are therefore
    // made before the tab bar, and the main panel before the task panels, the confirmation and the
    // blocker.
    GameObject* pages = ui::MakeObject(mainPanel, "Pages");
    shell.pages = {
        MakePage(pages, "DashPanel", "Ana Sayfa"), MakePage(pages, "KidsPanel", "Çocuklarım"),
        MakePage(pages, "NtfPanel", "Bildirimler"), MakePage(pages, "SettPanel", "Ayarlar")};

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
    // Made before the tabs so that it lies behind them, and kept out of hit testing. It starts on
    // tab 0 in that page's colour. At 236 by 200 it leaves 17 units free on either side of a 270
    // by 220 tab and 10 above and below.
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
    for (int i = 0; i < 4; ++i) shell.tabs[static_cast<size_t>(i)] = tabButtons[i];
    engine::Ref<Navigation> navRef = nav;
    // The loop index is captured by value and doubles as the page number. The tabs must therefore
    // stand in the same order as shell.pages and kPageColors: dashboard, kids, notifications,
    // settings.
    for (int i = 0; i < 4; ++i)
        tabButtons[i]->onClick.Bind([navRef, i] {
            if (Navigation* n = navRef.get()) n->SwitchToCanvas(i);
        });

    // ---- task panels, in MainMenuPanel order; exit confirmation, blocker
    shell.panels = {MakeTaskPanel(root, "AddKidPanel", "Çocuk Ekle"),
                    MakeTaskPanel(root, "AddDevicePanel", "Cihaz Ekle"),
                    MakeTaskPanel(root, "HourSettingsPanel", "Oyun Saatleri"),
                    MakeTaskPanel(root, "FeedbackPanel", "Görüş ve Öneriler"),
                    MakeTaskPanel(root, "KidInfoPanel", "Çocuk Bilgileri"),
                    MakeTaskPanel(root, "ActivityDetailPanel", "Etkinlik Detayı"),
                    MakeTaskPanel(root, "DashFavoritesPanel", "Favoriler"),
                    MakeTaskPanel(root, "DashDetailPanel", "Beceri Detayı")};
    // The merger panel has the same layout but is kept outside shell.panels, and it is not among
    // the panels handed to the menu manager below. Code that needs it reaches it through
    // shell.merger.
    shell.merger = MakeTaskPanel(root, "MergerPanel", "Hesap Bağlama");
    GameObject* confirmation = MakeExitConfirmation(root, guard);
    // Made after all the panels, so it lies above them. It is fully clear, so it can take touches
    // without changing the picture. Navigation receives it with its view.
    ui::Image* blocker = ui::MakePanel(root, "RaycastBlocker", ui::Color::Clear());

    // ---- wiring
    auto pageRoot = [&](MainMenuPage p) { return shell.page(p).root; };
    // Navigation gets the same kPagePosition that MakePage used to place the pages, so the place a
    // slide aims for and the place a page was built at cannot drift apart.
    Navigation::View navView{
        .dashPanel = pageRoot(MainMenuPage::Dashboard),
        .kidsPanel = pageRoot(MainMenuPage::Kids),
        .ntfPanel = pageRoot(MainMenuPage::Notifications),
        .settPanel = pageRoot(MainMenuPage::Settings),
        .dashButton = tabButtons[0],
        .kidsButton = tabButtons[1],
        .ntfButton = tabButtons[2],
        .settButton = tabButtons[3],
        .buttonBackdrop = &backdrop->gameObject(),
        .targetPosition = kPagePosition,
        .animYOffset = 0,
        .raycastBlocker = &blocker->gameObject(),
        .scrollRects = {},
    };
    // Colours and scroll views are filled in page order, like the tabs, so one index means the
    // same page in all of these lists. The view has to be complete before the next step moves it
    // into Navigation.
    for (int i = 0; i < 4; ++i) navView.backdropColors[static_cast<size_t>(i)] = kPageColors[i];
    for (const auto& p : shell.pages) navView.scrollRects.emplace_back(p.scroll);
    nav->SetView(std::move(navView));

    // Looks panels up by their enum value. This relies on the list above being in MainMenuPanel
    // order: two swapped entries would still compile, but the menu would open the wrong panel.
    auto panelRoot = [&](MainMenuPanel p) { return shell.panel(p).root; };
    menu->SetView({
        .mainPanel = mainPanel,
        .addKidPanel = panelRoot(MainMenuPanel::AddKid),
        .addDevicePanel = panelRoot(MainMenuPanel::AddDevice),
        .hourSettingsPanel = panelRoot(MainMenuPanel::HourSettings),
        .feedBackPanel = panelRoot(MainMenuPanel::Feedback),
        .kidInfoPanel = panelRoot(MainMenuPanel::KidInfo),
        .activityDetailPanel = panelRoot(MainMenuPanel::ActivityDetail),
        .dashFavoritesPanel = panelRoot(MainMenuPanel::DashFavorites),
        .dashDetailPanel = panelRoot(MainMenuPanel::DashDetail),
    });

    // Closes the circle between guard and confirmation: the panel's buttons needed the guard
    // first, and the guard can only learn of the panel now that it exists.
    guard->SetView({.confirmationPanel = confirmation});

    shell.dialogs = BuildDialogOverlay(e);
    return shell;
}

// Builds the shell, fills it and wires the screens together. Settings come first among the screens
// because the debug info, account linking and feedback builders take their result; in the same way
// the kids page must precede the connection panels.
MainMenuScene BuildMainMenu(engine::Engine& e) {
    auto batch = e.BeginBuild();
    MainMenuScene scene;
    scene.shell = BuildMainMenuScene(e);
    // Each screen fills its pages and panels of the shell; the order is the order of their
    // objects under shared hosts (the scene root).
    scene.settings = BuildSettingsPage(scene.shell);
    scene.kids = BuildKidsPage(scene.shell);
    // The dashboard is built before the media screens whose player it uses, so the player is
    // handed over in a separate step once it exists. The refresh hook likewise waits until the
    // dashboard's manager is there.
    scene.dashboard = BuildDashboardPage(scene.shell);
    // The tab pages refresh the dashboard when they start and whenever page 0 is shown.
    if (scene.shell.navigation && scene.dashboard.manager)
        scene.shell.navigation->refreshDashboard =
            [d = engine::Ref<DashboardManager>(scene.dashboard.manager)] {
                if (DashboardManager* m = d.get()) m->RefreshDashboard();
            };
    scene.notifications = BuildNotificationsPage(scene.shell);
    scene.debugInfo = BuildDebugInfo(scene.shell, scene.settings);
    scene.media = BuildMediaScreens(scene.shell);
    // Favourites of books, songs and films play through the video player of the media screens.
    if (scene.dashboard.manager) scene.dashboard.manager->SetPlayVideo(scene.media.playVideo);
    scene.linking = BuildAccountLinking(scene.shell, scene.settings);
    scene.feedback = BuildFeedbackForm(scene.shell, scene.settings);
    // Screenshot cards and screenshot pushes open the media screens' viewer.
    if (scene.notifications.cardManager)
        scene.notifications.cardManager->SetOpenScreenshot(scene.media.openScreenshot);
    // The hooks are set on the class and not on an object of this scene. The push handler
    // therefore captures Refs and tests each before use, so a push that finds these objects gone
    // has no effect.
    ParentNotificationManager::SetHooks({
        .openScreenshot = scene.media.openScreenshot,
        // A push while the app runs: the list starts over when the parent is looking at it,
        // else the badge asks for the count at once instead of at the next period.
        .pushReceived =
            [page = engine::Ref<engine::GameObject>(
                 scene.shell.page(MainMenuPage::Notifications).root),
             list = engine::Ref<NotificationCardManager>(scene.notifications.cardManager),
             badge = engine::Ref<NTFChecker>(scene.notifications.checker)] {
                engine::GameObject* p = page.get();
                // Only a page that exists and is active in the whole hierarchy counts as being
                // looked at. In the other cases, including a page that is gone, the badge is asked
                // to check, provided it still exists.
                if (p && p->activeInHierarchy()) {
                    if (NotificationCardManager* m = list.get()) m->Refresh();
                } else if (NTFChecker* c = badge.get()) {
                    c->CheckNow();
                }
            },
    });
    // The activity feed is the dashboard page's last section; the detail shows the kid the
    // dashboard shows, and its video rows play through the same player.
    engine::Ref<DashboardManager> dash = scene.dashboard.manager;
    // The feed gets functions and not values, so it reads the dashboard's kid when it asks and
    // follows later changes of kid. Without a dashboard the id is 0 and the name is empty.
    scene.activities = BuildActivityScreens(
        scene.shell, {.currentKidID = [dash]() -> int32_t {
                          DashboardManager* m = dash.get();
                          return m ? m->currentKidID() : 0;
                      },
                      .currentKidName = [dash]() -> std::string {
                          DashboardManager* m = dash.get();
                          // A manager may be there while no kid is selected, so both are tested
                          // before the name is read.
                          return m && m->currentKid() ? m->currentKid()->N.str() : std::string();
                      }});
    if (scene.activities.detail) scene.activities.detail->SetPlayVideo(scene.media.playVideo);
    scene.connections = BuildConnectionPanels(scene.shell, scene.kids);
    // The add-device code row lies low under the camera preview: the panel slides up for the
    // on-screen keyboard by just what the row needs, so the preview stays in sight; the body
    // clips what slides under the header.
    if (scene.connections.deviceCode && scene.connections.addDeviceRoot) {
        AddKeyboardAdjuster(scene.connections.deviceCode, scene.connections.addDeviceRoot, 220);
        // The mask goes on the body and not on the whole panel, so the header itself is not
        // clipped.
        if (GameObject* body = scene.shell.panel(MainMenuPanel::AddDevice).body)
            body->AddComponent<ui::Mask>();
    }
    // The first-use guide lies above every page and panel, so it comes last.
    engine::Ref<AddKidFromSameDevice> sameDevice = scene.connections.sameDevice;
    // The guide needs the QR panel and the same-device helper, both made by the connection panels,
    // so it cannot be built before them.
    scene.guidance = BuildGuidance(
        scene.shell, {.qrPanel = scene.connections.qrPanel, .addFromSameDevice = [sameDevice] {
                          if (AddKidFromSameDevice* s = sameDevice.get()) s->GetConnectionCode();
                      }});
    return scene;
}

// Registering builds nothing yet. `built` is kept as a plain pointer and written on every load, so
// the caller's object must stay alive as long as the scene can be loaded. Each load overwrites the
// pointers left by the one before.
void RegisterMainMenuScene(engine::Engine& e, MainMenuScene* built) {
    e.RegisterScene(kMainMenuSceneName, [built](engine::Engine& scene) {
        MainMenuScene s = BuildMainMenu(scene);
        if (built) *built = s;
    });
}

}  // namespace ab
