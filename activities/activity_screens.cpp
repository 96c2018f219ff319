/*
 * Builds the objects of the activity feed and the activity detail panel and connects them to their
 * managers. BuildActivityScreens is the entry: it checks the shell, puts both managers on one
 * holder object, lays out the feed in the dashboard page and the list in the detail panel, and
 * hands each manager its parts through SetView. Cards, rows and date headers are not made at that
 * point; the managers receive their builders as templates and call them when a page arrives. Icons
 * and tints are two lists matched by index, so they have to be changed together.
 */
#include "activities/activity_screens.hpp"

#include <string>

#include "activities/activity_card_manager.hpp"
#include "activities/activity_detail_manager.hpp"
#include "core/view_check.hpp"
#include "engine/core/engine.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/back_button_behavior.hpp"
#include "shell/main_menu_manager.hpp"
#include "ui/dropdown_header.hpp"
#include "ui/scroll_to_refresh.hpp"
#include "ui/ui_component_disabler.hpp"

namespace ab {

using engine::GameObject;
using ui::Vec2;
namespace palette = ui::palette;

namespace {

constexpr float kFeedWidth = 960;
constexpr float kRowWidth = 980;
constexpr float kCardHeight = 200;
constexpr float kRowHeight = 170;
constexpr ui::Color kDim{0.1f, 0.12f, 0.16f, 0.55f};
constexpr ui::Color kHeaderColor = ui::Color::Rgb(0xE6EEFB);

// A rounded white card that is one row of a column.
ui::Image* CardRow(GameObject* column, const std::string& name, Vec2 size) {
    ui::Image* card = ui::MakePanel(column, name, palette::kCard, 36, 20);
    card->shadowOffset = 5;
    ui::SetRowSize(&card->gameObject(), size);
    return card;
}

// A notice card: a bold title and a muted hint under it.
GameObject* Notice(GameObject* column, const std::string& name, const std::string& title,
                   const std::string& hint, float width) {
    ui::Image* card = CardRow(column, name, {width, 250});
    // A notice has nothing to tap, so it does not take part in touch detection.
    card->raycastTarget = false;
    GameObject* c = &card->gameObject();
    // Both labels are centred by equal margins: at width 960 the title starts at 40 and is 880
    // wide, the hint starts at 50 and is 860 wide. Downwards the title ends at 104 and the hint
    // fills 114 to 214 of the card's 250.
    ui::MakeLabelAt(c, "Title", title, 42, 40, 40, {width - 80, 64}, palette::kText,
                    ui::TextAnchor::MiddleCenter, true);
    ui::MakeLabelAt(c, "Hint", hint, 34, 50, 114, {width - 100, 100}, palette::kTextMuted,
                    ui::TextAnchor::UpperCenter);
    // Notices are made hidden; the manager that gets them decides when they show.
    c->SetActive(false);
    return c;
}

// The app's busy pill, "Yükleniyor…" on the brand colour, centred at the top of `parent`.
GameObject* LoadingPill(GameObject* parent, const std::string& name) {
    ui::Image* pill = ui::MakePanel(parent, name, palette::kBrand, 40, 12);
    ui::RectOf(&pill->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, 0}, {380, 84});
    ui::MakeText(&pill->gameObject(), "Text", "Yükleniyor…", 38, palette::kCard,
                 ui::TextAnchor::MiddleCenter);
    // Hidden at first, like the notices. A caller that switches a surrounding object instead has
    // to turn the pill itself on.
    pill->gameObject().SetActive(false);
    return &pill->gameObject();
}

// A category picture on a disc of the category's colour.
struct Disc {
    // Both images already sit in the object tree; the pair just carries them to the behavior's
    // view.
    ui::Image* disc;
    ui::Image* icon;
};
Disc IconDisc(GameObject* parent, float x, float size, float iconSize) {
    // A corner radius of half the size makes the square a circle: 62 for a disc of 124. The first
    // category's colour and picture hold until AdjustSelf puts in those of the record.
    ui::Image* disc = ui::MakePanel(parent, "IconDisc", ActivityCategoryTints()[0], size / 2);
    // Lets a touch on the disc reach the button of the card beneath it.
    disc->raycastTarget = false;
    ui::RectOf(&disc->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {x, 0}, {size, size});
    ui::Image* icon = ui::MakeImage(&disc->gameObject(), "Icon", ActivityCategoryIcons()[0],
                                    {iconSize, iconSize});
    ui::RectOf(&icon->gameObject())
        ->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {iconSize, iconSize});
    return {disc, icon};
}

// A pull-to-refresh arrow resting just above the top of a scroll content (hidden by the
// viewport), so pulling the list down brings it into view.
void PullIndicator(GameObject* content, const std::string& name, Refreshable* target) {
    // The target is taken as a Refreshable, so the feed and the detail list can share this
    // indicator.
    ui::Image* arrow = ui::MakeImage(content, name, ui::Picture::Asset("icons/refresh"), {84, 84});
    // Takes the arrow out of the column; as an ordinary row it would be given a place between the
    // others, and the position set next would not hold.
    ui::FloatOverColumn(&arrow->gameObject());
    // The arrow's lower edge is tied to the content's upper edge and raised by 40, so at rest it
    // lies wholly above the list.
    ui::RectOf(&arrow->gameObject())->Place({0.5f, 1}, {0.5f, 0}, {0, 40}, {84, 84});
    arrow->gameObject().AddComponent<ScrollToRefresh>()->SetView({.refreshObj = target});
}

// Every graphic under a row: what its disabler switches off far outside the screen.
std::vector<engine::Ref<engine::Component>> Graphics(GameObject* root) {
    std::vector<engine::Ref<engine::Component>> out;
    // Goes through the whole tree, the root included, whether an object is active or not. It is a
    // std::function because the lambda has to call itself by name.
    std::function<void(GameObject*)> walk = [&](GameObject* g) {
        for (auto& c : g->components())
            if (auto* gr = dynamic_cast<ui::Graphic*>(c.get())) out.emplace_back(gr);
        for (int i = 0; i < g->childCount(); ++i) walk(g->GetChild(i));
    };
    walk(root);
    return out;
}

// The parts of the question panel that the detail manager needs for its view.
struct HideQuestion {
    GameObject* panel;
    ui::Text* question;
    ui::Button* confirm;
    ui::Button* reject;
};

HideQuestion BuildHideQuestion(GameObject* host) {
    ui::Image* dim = ui::MakePanel(host, "HideVideoPanel", kDim);
    // The dimmed background is the parent of the card, so switching this one object shows or hides
    // the whole question.
    GameObject* panel = &dim->gameObject();
    ui::Image* card = ui::MakePanel(panel, "Card", palette::kCard, 40, 30);
    GameObject* c = &card->gameObject();
    ui::RectOf(c)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 600});
    ui::Image* icon = ui::MakeImage(c, "Icon", ui::Picture::Asset("icons/eye_off"), {110, 110});
    ui::RectOf(&icon->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -44}, {110, 110});
    ui::MakeLabelAt(c, "Title", "Video engeli", 52, 50, 170, {800, 80}, palette::kText,
                    ui::TextAnchor::MiddleCenter, true);
    // Left empty here; AskVideoStatus writes the text before it shows the panel.
    ui::Text* q = ui::MakeLabelAt(c, "Question", "", 40, 50, 256, {800, 150}, palette::kTextMuted,
                                  ui::TextAnchor::UpperCenter);
    ui::Button* reject =
        ui::MakeButton(c, "Reject", "Vazgeç", ui::ButtonStyle::Secondary, {380, 130});
    // The two buttons sit 205 to either side of the middle. At a width of 380 they cover -395 to
    // -15 and 15 to 395, which leaves a gap of 30 between them and 55 to the card's edges.
    ui::RectOf(&reject->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {-205, 50}, {380, 130});
    // In the back-key queue while shown: the back key answers no.
    reject->gameObject().AddComponent<BackButtonBehavior>();
    ui::Button* confirm =
        ui::MakeButton(c, "Confirm", "Evet", ui::ButtonStyle::Primary, {380, 130});
    ui::RectOf(&confirm->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {205, 50}, {380, 130});
    panel->SetActive(false);
    return {panel, q, confirm, reject};
}

}  // namespace

// The order is the category number less one: category 1 is games, category 4 songs. Places 3 to 5,
// books, songs and films, are the ones IsVideoCategory accepts, so moving an entry calls for a
// change there and in ActivityCategoryTints too.
std::vector<ui::Picture> ActivityCategoryIcons() {
    // Games, school exercises, books, songs, films, art, and other activities.
    static const char* kIcons[] = {"favorites/games", "favorites/school", "favorites/books",
                                   "favorites/songs", "favorites/films",  "favorites/art",
                                   "icons/star"};
    std::vector<ui::Picture> out;
    for (const char* name : kIcons) out.push_back(ui::Picture::Asset(name));
    return out;
}

// One colour for each picture, in the same order. With fewer colours than pictures, the discs of
// the last categories would keep the first colour.
std::vector<ui::Color> ActivityCategoryTints() {
    return {ui::Color::Rgb(0xE3EDFC), ui::Color::Rgb(0xE0F4E7), ui::Color::Rgb(0xFCEBDD),
            ui::Color::Rgb(0xF0E6F9), ui::Color::Rgb(0xFBE3E3), ui::Color::Rgb(0xFBF1DC),
            ui::Color::Rgb(0xE3EDFC)};
}

GameObject* BuildActivityCard(GameObject& parent) {
    ui::Image* card = CardRow(&parent, "ActivityCard", {kFeedWidth, kCardHeight});
    GameObject* c = &card->gameObject();
    // The button sits on the card's own object, so the whole card can be tapped.
    auto* button = c->AddComponent<ui::Button>();
    button->targetGraphic = card;
    // The disc covers 32 to 156, and the texts start at 184, which leaves 28 between them.
    Disc disc = IconDisc(c, 32, 124, 76);
    ui::Text* text = ui::MakeLabelAt(c, "Text", "", 36, 184, 34, {660, 96}, palette::kText,
                                     ui::TextAnchor::UpperLeft);
    // Long text is cut at its box, which ends at 130; otherwise it would run into the date at 136.
    text->verticalOverflow = ui::VerticalOverflow::Truncate;
    ui::Text* date = ui::MakeLabelAt(c, "Date", "", 30, 184, 136, {560, 40}, palette::kTextMuted);
    ui::Image* chevron = ui::MakeImage(c, "Chevron", ui::Picture::Asset("icons/forward"), {44, 44});
    // The arrow's middle is 50 from the right edge, so on a card of 960 it covers 888 to 932,
    // clear of the text that ends at 844.
    ui::RectOf(&chevron->gameObject())->Place({1, 0.5f}, {0.5f, 0.5f}, {-50, 0}, {44, 44});
    // GetActivityCards looks for this behavior on the returned object, so it must be on the card
    // itself and have its view before the card is handed back.
    auto* behavior = c->AddComponent<ActivityCardBehavior>();
    behavior->SetView({.categoryIcons = ActivityCategoryIcons(),
                       .infoText = text,
                       .dateInfo = date,
                       .icon = disc.icon,
                       .button = button,
                       .iconBackground = disc.disc,
                       .categoryTints = ActivityCategoryTints()});
    return c;
}

GameObject* BuildActivityDetailRow(GameObject& parent) {
    ui::Image* card = CardRow(&parent, "Row", {kRowWidth, kRowHeight});
    // Replaces the corner radius that CardRow has set, as a row is lower than a feed card.
    card->cornerRadius = 30;
    // A long list scrolls: a fine edge instead of a soft shadow keeps every frame cheap.
    card->shadowBlur = 0;
    card->borderWidth = 2;
    card->borderColor = palette::kLine;
    GameObject* c = &card->gameObject();
    auto* button = c->AddComponent<ui::Button>();
    button->targetGraphic = card;
    Disc disc = IconDisc(c, 26, 108, 64);
    // The description covers 160 to 700. The play icon covers 732 to 828 and the hide button 840
    // to 960, so a wider description would slide under them on video rows.
    ui::Text* desc = ui::MakeLabelAt(c, "Desc", "", 38, 160, 28, {540, 56}, palette::kText,
                                     ui::TextAnchor::MiddleLeft, true);
    desc->verticalOverflow = ui::VerticalOverflow::Truncate;
    // The clock time first: it always has five characters, so the duration can follow it at a
    // fixed place ("16:42 • 25 dk") without a layout pass per row and frame.
    ui::Text* playTime =
        ui::MakeLabelAt(c, "PlayTime", "", 32, 160, 94, {100, 48}, palette::kTextMuted);
    ui::Image* dot = ui::MakePanel(c, "Dot", palette::kTextMuted, 5);
    dot->raycastTarget = false;
    // The time ends at 260, the dot covers 272 to 282 and the duration starts at 298. The dot's
    // middle, at 119, is about that of the text line, which spans 94 to 142.
    ui::PlaceTopLeft(&dot->gameObject(), 272, 114, {10, 10});
    ui::Text* duration =
        ui::MakeLabelAt(c, "Duration", "", 32, 298, 94, {300, 48}, palette::kTextMuted);

    ui::Image* play = ui::MakePanel(c, "PlayIcon", ActivityCategoryTints()[0], 48);
    play->raycastTarget = false;
    ui::RectOf(&play->gameObject())->Place({1, 0.5f}, {0.5f, 0.5f}, {-200, 0}, {96, 96});
    ui::Image* playPic =
        ui::MakeImage(&play->gameObject(), "Icon", ui::Picture::Asset("icons/play"), {52, 52});
    ui::RectOf(&playPic->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {4, 0}, {52, 52});
    // Hidden along with the hide button below until AdjustSelf finds a video category.
    play->gameObject().SetActive(false);

    ui::Image* hideBg = ui::MakePanel(c, "HideButton", palette::kCard, 28);
    hideBg->borderWidth = 3;
    hideBg->borderColor = palette::kLine;
    ui::RectOf(&hideBg->gameObject())->Place({1, 0.5f}, {0.5f, 0.5f}, {-80, 0}, {120, 120});
    // A button inside the row's button, with a click of its own: this one leads to OpenHidePanel,
    // the row's to OpenActivityContent.
    auto* hide = hideBg->gameObject().AddComponent<ui::Button>();
    hide->targetGraphic = hideBg;
    ui::Image* hidePic =
        ui::MakeImage(&hideBg->gameObject(), "Icon", ui::Picture::Asset("icons/eye_off"), {60, 60});
    ui::RectOf(&hidePic->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {60, 60});
    hideBg->gameObject().SetActive(false);

    auto* behavior = c->AddComponent<ActivityDetailBehavior>();
    // dateText receives the play time label, since AdjustSelf writes the record's playTime into
    // it; the date itself stands in the header above the rows.
    behavior->SetView({.descText = desc,
                       .durationText = duration,
                       .dateText = playTime,
                       .categoryIcon = disc.icon,
                       .categoryIcons = ActivityCategoryIcons(),
                       .activityButton = button,
                       .playIcon = &play->gameObject(),
                       .hideButton = hide,
                       .iconBackground = disc.disc,
                       .categoryTints = ActivityCategoryTints()});
    // Far outside the screen a row draws nothing: a long list costs what its visible rows do.
    auto* disabler = c->AddComponent<UIComponentDisabler>();
    // Collected last, when the row's parts are all in place; a graphic added after this line would
    // not be switched off with the others.
    disabler->compsToDisable = Graphics(c);
    return c;
}

GameObject* BuildActivityDateHeader(GameObject& parent) {
    GameObject* header = ui::MakeObject(&parent, "DateHeader");
    // The height is left at 0 because the number of rows that will come under the date is not
    // known yet.
    ui::SetRowSize(header, {kRowWidth, 0});
    ui::MakeColumn(header, {.spacing = 14, .padding = {}});

    ui::Image* bar = ui::MakePanel(header, "HeaderButton", kHeaderColor, 28);
    // Bar and content are two rows of the header's column, so the content can be folded away while
    // the bar stays.
    ui::SetRowSize(&bar->gameObject(), {kRowWidth, 112});
    auto* button = bar->gameObject().AddComponent<ui::Button>();
    button->targetGraphic = bar;
    ui::Image* cal =
        ui::MakeImage(&bar->gameObject(), "Icon", ui::Picture::Asset("icons/calendar"), {48, 48});
    ui::RectOf(&cal->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {36, 0}, {48, 48});
    // The text covers 104 to 804, between the calendar picture that ends at 84 and the arrow that
    // starts at 888.
    ui::Text* text = ui::MakeLabelAt(&bar->gameObject(), "Text", "", 40, 104, 26, {700, 60},
                                     palette::kBrandDark, ui::TextAnchor::MiddleLeft, true);
    ui::Image* arrow = ui::MakeImage(&bar->gameObject(), "Arrow",
                                     ui::Picture::Asset("icons/chevron_down"), {56, 56});
    ui::RectOf(&arrow->gameObject())->Place({1, 0.5f}, {0.5f, 0.5f}, {-64, 0}, {56, 56});
    // Made open: the arrow points up.
    ui::RectOf(&arrow->gameObject())->SetLocalEulerAngles({0, 0, 180});

    // Starts empty; GetDetails builds the rows of this date in here, finding it through
    // contentMenu.
    GameObject* content = ui::MakeObject(header, "Content");
    ui::SetRowSize(content, {kRowWidth, 0});
    ui::MakeColumn(content, {.spacing = 14, .padding = {}});

    // The bar draws nothing far outside the screen either (its rows have their own switches).
    auto* disabler = bar->gameObject().AddComponent<UIComponentDisabler>();
    disabler->compsToDisable = Graphics(&bar->gameObject());

    // GetDetails reads headerText and contentMenu right after the template returns, so they have
    // to be set before the header is handed back.
    auto* dd = header->AddComponent<DropdownHeader>();
    dd->contentMenu = ui::RectOf(content);
    dd->dropDownIcon = ui::RectOf(&arrow->gameObject());
    dd->headerText = text;
    // Folding changes the height of the list, and the list's fitter is normally off, so the
    // measurement has to be asked for.
    dd->onLayoutChanged = [] { ActivityDetailManager::UpdateContentFitter(); };
    // The click handler holds a reference and not the bare pointer, so a header destroyed in the
    // meantime is noticed.
    engine::Ref<DropdownHeader> ref = dd;
    button->onClick.Bind([ref] {
        if (DropdownHeader* h = ref.get()) h->ToggleMenu();
    });
    // Returns the outer object: hiding or destroying it takes the bar and the rows of the date
    // along.
    return header;
}

ActivityScreens BuildActivityScreens(const MainMenuShell& shell, ActivityScreenHooks hooks) {
    ActivityScreens out;
    const MainMenuShell::Page& dash = shell.page(MainMenuPage::Dashboard);
    const MainMenuShell::Panel& panel = shell.panel(MainMenuPanel::ActivityDetail);
    // Tested before an object is made, so a shell without these parts gets nothing half built.
    if (!shell.root || !dash.content || !panel.body || !shell.menu) {
        ReportSceneBuildError("BuildActivityScreens: the shell has no dashboard page or panel");
        return out;
    }
    GameObject* holder = ui::MakeObject(shell.root, "ActivityDetailCanvas");
    // Both managers are added before their parts exist, because the pull indicators need them as
    // targets. Their Start methods read the view, so both SetView calls below must have run by
    // then.
    auto* feed = holder->AddComponent<ActivityCardManager>();
    auto* detail = holder->AddComponent<ActivityDetailManager>();
    out.feed = feed;
    out.detail = detail;

    // ---- the feed, the dashboard page's last section
    PullIndicator(dash.content, "FeedRefreshIndicator", feed);
    GameObject* view = ui::MakeObject(dash.content, "ActivityFeed");
    ui::SetRowSize(view, {kFeedWidth, 0});
    ui::MakeColumn(view, {.spacing = 24, .padding = {0, 0, 20, 40}});
    out.feedView = view;

    GameObject* head = ui::MakeObject(view, "Header");
    ui::SetRowSize(head, {kFeedWidth, 120});
    ui::MakeLabelAt(head, "Title", "Son Etkinlikler", 44, 8, 15, {600, 90}, palette::kText,
                    ui::TextAnchor::MiddleLeft, true);
    ui::Button* all =
        ui::MakeButton(head, "AllButton", "Tümünü gör", ui::ButtonStyle::Flat, {320, 120});
    ui::RectOf(&all->gameObject())->Place({1, 0.5f}, {1, 0.5f}, {0, 0}, {320, 120});
    out.allButton = all;

    GameObject* loadingRow = ui::MakeObject(view, "Loading");
    // As high as the pill itself, which is 84.
    ui::SetRowSize(loadingRow, {kFeedWidth, 84});
    // The manager switches the row and not the pill, so the pill is turned on once here and then
    // shows or hides with its row.
    LoadingPill(loadingRow, "Pill")->SetActive(true);
    loadingRow->SetActive(false);

    // The notices are made before the card list, so in the column they stand above it.
    GameObject* noKid = Notice(view, "NoKidFound", "Henüz bağlı bir çocuğunuz yok",
                               "Çocuğunuzun oyun hesabını bağladığınızda etkinlikleri burada "
                               "görünecek.",
                               kFeedWidth);
    GameObject* noActivity = Notice(view, "NoActivityFound", "Henüz bir etkinlik yok",
                                    "Çocuğunuz oynadıkça yaptıkları burada görünecek.", kFeedWidth);
    GameObject* failed =
        Notice(view, "LoadFailed", "Etkinlikler yüklenemedi",
               "Bağlantınızı kontrol edip yenilemek için sayfayı aşağı çekin.", kFeedWidth);

    GameObject* cards = ui::MakeObject(view, "Cards");
    ui::SetRowSize(cards, {kFeedWidth, 0});
    ui::MakeColumn(cards, {.spacing = 20, .padding = {}});
    out.cardList = cards;
    // Made inside the card list, where later cards land behind it; that is why the manager keeps
    // sending it to the end.
    ui::Button* feedMore = ui::MakeButton(cards, "LoadMore", "Daha fazla göster",
                                          ui::ButtonStyle::Secondary, {600, 130});
    ui::SpaceBefore(&feedMore->gameObject(), 10);
    out.feedLoadMore = feedMore;

    // The template captures nothing, so the manager can go on calling it long after this function
    // has returned.
    feed->SetView({
        .cardTemplate = [](GameObject& parent) { return BuildActivityCard(parent); },
        .activityCardPanel = cards,
        .loadMoreObj = &feedMore->gameObject(),
        .noKidFound = noKid,
        .noActivityFound = noActivity,
        .loadingText = loadingRow,
        .loadFailed = failed,
    });

    // ---- the detail panel
    GameObject* root = ui::MakeObject(panel.body, "ActivityDetail");
    out.detailView = root;
    ui::Text* kidName = ui::MakeLabelAt(root, "KidName", "", 44, 60, 16, {960, 80},
                                        palette::kBrandDark, ui::TextAnchor::MiddleCenter, true);
    kidName->verticalOverflow = ui::VerticalOverflow::Truncate;
    ui::ScrollRect* list = ui::MakeScrollView(root, "List", 16, {50, 50, 20, 60});
    // Leaves 110 free for the kid's name, which ends at 96.
    ui::RectOf(&list->gameObject())->Stretch(0, 0, 0, 110);
    out.detailScroll = list;
    GameObject* content = &list->content.get()->gameObject();
    out.detailList = content;
    // Used without a null test, so it counts on MakeScrollView having put a fitter on the content.
    auto* fitter = content->GetComponent<ui::ContentSizeFitter>();
    // The list is measured when a page has come and when a header opens or closes.
    fitter->SetEnabled(false);
    PullIndicator(content, "RefreshIndicator", detail);
    GameObject* noDetail =
        Notice(content, "NoDetailFound", "Henüz bir etkinlik yok",
               "Çocuğunuz oynadıkça yaptıkları burada gün gün görünecek.", kRowWidth);
    // Put in the content itself, the container that also receives the date headers;
    // PlaceBeforeLoadMore moves the control only when the two share a parent.
    ui::Button* detailMore = ui::MakeButton(content, "LoadMore", "Daha fazla göster",
                                            ui::ButtonStyle::Secondary, {600, 130});
    detailMore->gameObject().SetActive(false);
    out.detailLoadMore = detailMore;
    GameObject* detailLoading = LoadingPill(root, "Loading");
    // The pill hangs on the panel and not on the content, so it does not scroll away. 120 down
    // puts it just below the 110 kept for the name.
    ui::RectOf(detailLoading)->SetAnchoredPosition({0, -120});

    // Built under the shell's root and not in the detail panel, so the dimming is not bound to the
    // panel's area.
    HideQuestion question = BuildHideQuestion(shell.root);
    out.hidePanel = question.panel;
    out.confirmHide = question.confirm;
    out.rejectHide = question.reject;

    // Comes after the question panel, whose parts it needs. The two kid hooks are moved out, so
    // hooks must not be used for them after this call.
    detail->SetView({
        .hidePanel = question.panel,
        .panelText = question.question,
        .confirmButton = question.confirm,
        .rejectButton = question.reject,
        .rowTemplate = [](GameObject& parent) { return BuildActivityDetailRow(parent); },
        .dateHeaderTemplate = [](GameObject& parent) { return BuildActivityDateHeader(parent); },
        .scrollPanelTransform = ui::RectOf(content),
        .fitter = fitter,
        .noDetailFoundText = noDetail,
        .loading = detailLoading,
        .loadMore = &detailMore->gameObject(),
        .menu = shell.menu,
        .currentKidID = std::move(hooks.currentKidID),
        .currentKidName = std::move(hooks.currentKidName),
        .kidNameText = kidName,
    });

    engine::Ref<ActivityDetailManager> d = detail;
    // This button always loads the first page anew unless a page is on its way, while a tap on a
    // card goes through OpenFromFeed and keeps rows already loaded for the shown kid.
    all->onClick.Bind([d] {
        if (ActivityDetailManager* m = d.get()) m->GetActivityDetails();
    });
    return out;
}

}  // namespace ab
