/*
 * Builds the widget tree of the dashboard: kid card, skill tiles, favourites buttons, kid
 * selector, tip panel, favourites page and skill detail. BuildDashboardPage runs the helpers in
 * turn; they create widgets and leave pointers in small part structs or View structs. When a view
 * is complete it is moved into its controller through SetView, and the button handlers are bound
 * last, as they need the finished controllers. Panels that appear on demand are created hidden.
 * Handlers hold engine references and test them at tap time, so they do nothing once the target is
 * gone.
 */
#include "dashboard/dashboard_page.hpp"

#include <string>

#include "common/log.hpp"
#include "core/kid_display.hpp"
#include "core/view_check.hpp"
#include "dashboard/dashboard_category_behavior.hpp"
#include "dashboard/dashboard_favorites.hpp"
#include "dashboard/dashboard_format.hpp"
#include "dashboard/dashboard_kid_behavior.hpp"
#include "dashboard/graph_creator.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/charts.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/back_button_behavior.hpp"
#include "shell/main_menu_manager.hpp"

namespace ab {

using engine::GameObject;
using ui::Vec2;
namespace palette = ui::palette;

namespace {

// Three tiles of 290 and two gaps of 45 make exactly 960, so a change to one of these widths has
// to be balanced in the others. The favourites buttons have the same width and use the same gaps.
constexpr float kContentWidth = 960;
constexpr float kTileWidth = 290, kTileHeight = 230, kTileGapX = 45, kTileGapY = 30;
constexpr float kFavWidth = 290, kFavHeight = 150;
constexpr ui::Color kDim{0.08f, 0.1f, 0.14f, 0.5f};

// Position i belongs to category i + 1. This order also holds for the icons and descriptions below
// and for the titles behind SkillCategoryTitle, so a reordering has to touch them together.
constexpr const char* kTiles[DashboardManager::kCategoryCount] = {
    "dashboard/tile_attention", "dashboard/tile_memory", "dashboard/tile_problem_solving",
    "dashboard/tile_speed", "dashboard/tile_strategic_planning"};
constexpr const char* kCategoryIcons[DashboardManager::kCategoryCount] = {
    "categories/attention", "categories/memory", "categories/problem_solving", "categories/speed",
    "categories/strategic_planning"};
constexpr const char* kSkillDescriptions[DashboardManager::kCategoryCount] = {
    ("Uyaranlara ne kadar süre odaklanabildiğini ve dikkat dağıtıcılara rağmen doğru tepki "
     "verebildiğini gösterir."),
    "Gördüklerini ve duyduklarını akılda tutma, eşleştirme ve hatırlama becerisini gösterir.",
    "Bulmacaları ve yeni durumları mantık yürüterek çözebilme becerisini gösterir.",
    "Doğru yanıtları ne kadar çabuk verebildiğini, tepki ve işlem hızını gösterir.",
    "Hedefe ulaşmak için hamlelerini önceden düşünüp sıralayabilme becerisini gösterir.",
};
// Favourites buttons in category order 1 to 6, and the header pictures in sprite order.
struct FavoritesButton {
    const char* label;
    const char* icon;
};
constexpr FavoritesButton kFavoritesButtons[DashboardManager::kFavoritesCategories] = {
    {"Oyunlar", "favorites/games"},  {"Egzersizler", "favorites/school"},
    {"Kitaplar", "favorites/books"}, {"Şarkılar", "favorites/songs"},
    {"Filmler", "favorites/films"},  {"Sanat", "favorites/art"},
};
// Differs from the button order above: the films come third here and fifth there.
// FavoritesCategory::picture holds positions in this list, so moving an entry means changing those
// numbers as well.
constexpr const char* kFavoritesSprites[DashboardManager::kFavoritesCategories] = {
    "favorites/games", "favorites/school", "favorites/films",
    "favorites/books", "favorites/songs",  "favorites/art"};

// A row of a column, as wide as the content.
GameObject* Block(GameObject* column, const std::string& name, float height) {
    GameObject* go = ui::MakeObject(column, name);
    ui::SetRowSize(go, {kContentWidth, height});
    return go;
}

// Returns the image, not the object, so that callers can restyle it; the content is hung below its
// object. The card takes no touches itself, while buttons placed on it have their own raycast
// targets.
ui::Image* Card(GameObject* column, const std::string& name, float height) {
    GameObject* block = Block(column, name, height);
    auto* img = block->AddComponent<ui::Image>();
    img->SetColor(palette::kCard);
    img->cornerRadius = 40;
    img->shadowBlur = 24;
    img->shadowOffset = 6;
    img->raycastTarget = false;
    return img;
}

// A vertical scroll view whose rows take their preferred heights.
ui::ScrollRect* List(GameObject* parent, const std::string& name, float spacing, ui::Padding pad) {
    ui::ScrollRect* list = ui::MakeScrollView(parent, name, spacing, pad);
    // With the heights under the column's control, the preferredHeight in each row's LayoutElement
    // counts: 150 for a selector entry, 140 for a favourite, 84 for a game. Without forced
    // expansion a short list keeps its rows at that height instead of spreading them over the
    // view.
    if (auto* column = list->content.get()->gameObject().GetComponent<ui::VerticalLayoutGroup>()) {
        column->childControlHeight = true;
        column->childForceExpandHeight = false;
    }
    return list;
}

// The app's busy pill: "Yükleniyor…" on the brand colour.
GameObject* LoadingPill(GameObject* parent, const std::string& name, float y) {
    ui::Image* pill = ui::MakePanel(parent, name, palette::kBrand, 40, 12);
    // Anchored to the top centre of the parent, with y counted downwards: 60 puts the pill 60
    // below the upper edge.
    ui::RectOf(&pill->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -y}, {380, 84});
    ui::MakeText(&pill->gameObject(), "Text", "Yükleniyor…", 38, palette::kCard,
                 ui::TextAnchor::MiddleCenter);
    // Starts hidden; a caller that switches a surrounding panel instead has to turn the pill
    // itself on.
    pill->gameObject().SetActive(false);
    return &pill->gameObject();
}

ui::Button* IconButton(GameObject* parent, const std::string& name, const char* icon, float size,
                       float iconSize) {
    // A corner radius of half the size makes the panel round: 45 for the hint button of 90.
    ui::Image* bg = ui::MakePanel(parent, name, palette::kCard, size / 2, 14);
    bg->borderWidth = 3;
    bg->borderColor = palette::kLine;
    auto* b = bg->gameObject().AddComponent<ui::Button>();
    b->targetGraphic = bg;
    ui::Image* img =
        ui::MakeImage(&bg->gameObject(), "Icon", ui::Picture::Asset(icon), {iconSize, iconSize});
    // The icon lies over the button's background and must let the touch through to it.
    img->raycastTarget = false;
    ui::RectOf(&img->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {iconSize, iconSize});
    return b;
}

// A dimmed modal with a centred card; the card's object is returned, the modal is hidden.
GameObject* Modal(GameObject* host, const std::string& name, Vec2 cardSize, GameObject** modal) {
    ui::Image* dim = ui::MakePanel(host, name, kDim);
    ui::Image* card = ui::MakePanel(&dim->gameObject(), "Card", palette::kCard, 44, 32);
    ui::RectOf(&card->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, cardSize);
    // The card is a child of the dim layer, so this one object shows and hides both.
    dim->gameObject().SetActive(false);
    *modal = &dim->gameObject();
    return &card->gameObject();
}

// ---- the dashboard page

struct KidCardParts {
    // Bare pointers that live just long enough for BuildDashboardPage to copy them into the
    // manager's view.
    ui::Image* avatar;
    ui::Button* avatarButton;
    ui::Text *name, *playTime, *status;
    GameObject *multUser, *noKid, *loading;
};

// Lays the widgets out at fixed offsets from the card's upper left corner. The note about missing
// kids and the waiting panel are made last and in the card's colour, so they cover the kid's
// details while they are active.
KidCardParts BuildKidCard(GameObject* column) {
    KidCardParts p{};
    ui::Image* card = Card(column, "KidCard", 320);
    GameObject* c = &card->gameObject();

    ui::Image* avatar = ui::MakeImage(c, "Avatar", AvatarPictures()[0], {230, 230});
    ui::PlaceTopLeft(&avatar->gameObject(), 40, 45, {230, 230});
    // The avatar doubles as the button, so it has to take touches, unlike the other pictures on
    // the card.
    avatar->raycastTarget = true;
    p.avatar = avatar;
    p.avatarButton = avatar->gameObject().AddComponent<ui::Button>();
    p.avatarButton->targetGraphic = avatar;

    // Shown with two kids or more: the avatar opens the selector.
    ui::Image* badge = ui::MakePanel(c, "MultUser", palette::kCard, 36, 10);
    badge->borderWidth = 3;
    badge->borderColor = palette::kLine;
    ui::PlaceTopLeft(&badge->gameObject(), 200, 200, {72, 72});
    // The badge overlaps the avatar's lower right corner: it spans 200 to 272 both ways, the
    // avatar ends at 270 and 275. Letting touches through keeps that corner working as part of the
    // avatar button.
    badge->raycastTarget = false;
    ui::Image* people =
        ui::MakeImage(&badge->gameObject(), "Icon", ui::Picture::Asset("icons/kids"), {48, 48});
    people->raycastTarget = false;
    ui::RectOf(&people->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {48, 48});
    p.multUser = &badge->gameObject();
    p.multUser->SetActive(false);

    p.name = ui::MakeLabelAt(c, "KidName", "", 56, 310, 36, {620, 76}, palette::kText,
                             ui::TextAnchor::MiddleLeft, true);
    ui::MakeLabelAt(c, "PlayTimeCaption", "Günlük ortalama oyun süresi", 30, 310, 118, {620, 40},
                    palette::kTextMuted);
    ui::Image* clock =
        ui::MakeImage(c, "PlayTimeIcon", ui::Picture::Asset("icons/clock"), {44, 44});
    ui::PlaceTopLeft(&clock->gameObject(), 310, 164, {44, 44});
    // The same dots that SetUserInfo writes for an empty average.
    p.playTime = ui::MakeLabelAt(c, "PlayTime", "...", 40, 366, 160, {560, 52}, palette::kText,
                                 ui::TextAnchor::MiddleLeft, true);
    p.status = ui::MakeLabelAt(c, "Status", "", 32, 310, 226, {620, 84}, palette::kTextMuted,
                               ui::TextAnchor::UpperLeft);
    p.status->lineSpacing = 1.1f;

    ui::Image* noKid = ui::MakePanel(c, "NoKidFound", palette::kCard, 40);
    ui::MakeLabelAt(&noKid->gameObject(), "Title", "Henüz bağlı bir çocuğunuz yok", 44, 60, 70,
                    {840, 70}, palette::kText, ui::TextAnchor::MiddleCenter, true);
    ui::MakeLabelAt(&noKid->gameObject(), "Hint",
                    "Çocuğunuzun oyun hesabını Çocuklar sekmesinden bağladığınızda gelişimi burada "
                    "görünecek.",
                    36, 60, 150, {840, 110}, palette::kTextMuted, ui::TextAnchor::UpperCenter);
    p.noKid = &noKid->gameObject();
    p.noKid->SetActive(false);

    ui::Image* wait = ui::MakePanel(c, "Waiting", palette::kCard, 40);
    LoadingPill(&wait->gameObject(), "Pill", 118);
    // Here the surrounding panel is switched, so the pill stays on inside it. It is found as child
    // 0, so nothing may be added to the panel before it.
    wait->gameObject().GetChild(0)->SetActive(true);
    p.loading = &wait->gameObject();
    p.loading->SetActive(false);
    return p;
}

// Returns the row so that the caller can add to it; the skills header gets the hint button at its
// right end, beyond the title's 600.
GameObject* SectionHeader(GameObject* column, const std::string& name, const std::string& title) {
    GameObject* row = Block(column, name, 90);
    ui::MakeLabelAt(row, "Title", title, 44, 8, 0, {600, 90}, palette::kText,
                    ui::TextAnchor::MiddleLeft, true);
    return row;
}

// The three widgets of a tile that the manager needs: the button to bind, the picture to fade and
// the rank label to fill.
struct TileParts {
    ui::Button* button;
    ui::Image* image;
    ui::Text* rank;
};

// Makes the tile for category index + 1 with its upper left corner at x, y inside the grid. The
// picture itself is the button's graphic, so it needs raycastTarget on.
TileParts BuildTile(GameObject* grid, int index, float x, float y) {
    ui::Image* img = ui::MakeImage(grid, std::string("Category") + std::to_string(index + 1),
                                   ui::Picture::Asset(kTiles[index]), {kTileWidth, kTileHeight});
    ui::PlaceTopLeft(&img->gameObject(), x, y, {kTileWidth, kTileHeight});
    img->shadowBlur = 18;
    img->shadowOffset = 5;
    img->cornerRadius = 36;
    img->raycastTarget = true;
    auto* b = img->gameObject().AddComponent<ui::Button>();
    b->targetGraphic = img;
    // The picture carries the title, so it fades in with the tile.
    GameObject* t = &img->gameObject();
    // Covers the bottom strip of the tile, 168 + 62 = 230. It starts empty; SetUserInfo writes the
    // text and the entry animation fades it in after the tiles.
    ui::Text* rank = ui::MakeLabelAt(t, "Rank", "", 40, 10, 168, {kTileWidth - 20, 62},
                                     ui::Color::White(), ui::TextAnchor::MiddleCenter, true);
    return {b, img, rank};
}

// Position and category are one apart: index 0 makes "Favorites1". The tap handler is not bound
// here but in BuildDashboardPage, once the manager exists.
ui::Button* BuildFavoritesButton(GameObject* grid, int index, float x, float y) {
    const FavoritesButton& f = kFavoritesButtons[index];
    ui::Image* card = ui::MakePanel(grid, std::string("Favorites") + std::to_string(index + 1),
                                    palette::kCard, 32, 18);
    card->shadowOffset = 4;
    ui::PlaceTopLeft(&card->gameObject(), x, y, {kFavWidth, kFavHeight});
    auto* b = card->gameObject().AddComponent<ui::Button>();
    b->targetGraphic = card;
    ui::Image* icon =
        ui::MakeImage(&card->gameObject(), "Icon", ui::Picture::Asset(f.icon), {76, 76});
    icon->raycastTarget = false;
    // Centres the icon across the card: (290 - 76) / 2 = 107 on each side.
    ui::PlaceTopLeft(&icon->gameObject(), (kFavWidth - 76) / 2, 18, {76, 76});
    ui::MakeLabelAt(&card->gameObject(), "Label", f.label, 32, 10, 98, {kFavWidth - 20, 44},
                    palette::kText, ui::TextAnchor::MiddleCenter);
    return b;
}

// One entry of the kid selector: avatar and full name in a row.
DashboardKidBehavior* BuildSelectorEntry(GameObject& parent) {
    ui::Image* row = ui::MakePanel(&parent, "KidEntry", palette::kBackground, 30);
    ui::RectOf(&row->gameObject())->SetSizeDelta({0, 150});
    // The selector's column takes the row height from here, so the entry needs this element as
    // well as its size.
    row->gameObject().AddComponent<ui::LayoutElement>()->preferredHeight = 150;
    auto* b = row->gameObject().AddComponent<ui::Button>();
    b->targetGraphic = row;
    // Left without a picture; AdjustSelf sets the kid's avatar and name after the template
    // returns.
    ui::Image* avatar = ui::MakeImage(&row->gameObject(), "Avatar", {}, {116, 116});
    avatar->raycastTarget = false;
    ui::RectOf(&avatar->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {24, 0}, {116, 116});
    ui::Text* name = ui::MakeText(&row->gameObject(), "Name", "", 42, palette::kText,
                                  ui::TextAnchor::MiddleLeft);
    name->fontStyle = ui::FontStyle::Bold;
    // The avatar ends at 24 + 116 = 140, so a left margin of 170 leaves 30 before the name.
    ui::RectOf(&name->gameObject())->Stretch(170, 0, 24, 0);
    // The references are filled before the entry is returned, because the manager calls AdjustSelf
    // on it right away.
    auto* entry = row->gameObject().AddComponent<DashboardKidBehavior>();
    entry->avatarImg = avatar;
    entry->nameText = name;
    entry->button = b;
    return entry;
}

// ---- favourites page

DashboardFavorites* BuildFavoritesRow(GameObject& parent) {
    ui::Image* row = ui::MakePanel(&parent, "Favorite", palette::kCard, 32, 16);
    row->shadowOffset = 4;
    row->gameObject().AddComponent<ui::LayoutElement>()->preferredHeight = 140;
    GameObject* r = &row->gameObject();
    ui::Image* badge = ui::MakePanel(r, "RankBadge", palette::kBrand, 40);
    badge->raycastTarget = false;
    ui::RectOf(&badge->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {30, 0}, {80, 80});
    ui::Text* rank = ui::MakeText(&badge->gameObject(), "Rank", "", 40, palette::kCard,
                                  ui::TextAnchor::MiddleCenter);
    rank->fontStyle = ui::FontStyle::Bold;
    ui::Text* desc =
        ui::MakeText(r, "Description", "", 40, palette::kText, ui::TextAnchor::MiddleLeft);
    // The margins keep the text clear of its neighbours: the badge ends at 30 + 80 = 110 from the
    // left, and the play icon takes 40 + 64 = 104 from the right.
    ui::RectOf(&desc->gameObject())->Stretch(140, 0, 130, 0);
    ui::Image* play = ui::MakeImage(r, "Play", ui::Picture::Asset("icons/play"), {64, 64});
    play->raycastTarget = false;
    ui::RectOf(&play->gameObject())->Place({1, 0.5f}, {1, 0.5f}, {-40, 0}, {64, 64});
    // The button sits on a clear layer over the row, so a row that does not play is a plain
    // row and not a faded one.
    ui::Image* hit = ui::MakePanel(r, "Hit", ui::Color::Clear());
    auto* b = hit->gameObject().AddComponent<ui::Button>();
    b->targetGraphic = row;
    auto* f = r->AddComponent<DashboardFavorites>();
    f->rankText = rank;
    f->descText = desc;
    f->button = b;
    f->playIcon = &play->gameObject();
    return f;
}

// Fills the favourites fields of the manager's view. Rows are not made here: the manager builds
// them through favoriteTemplate when an answer has arrived, and destroys them before the next
// request.
void BuildFavoritesPage(GameObject* body, DashboardManager::View& v) {
    ui::Image* header = ui::MakePanel(body, "Header", palette::kCard, 40, 24);
    ui::RectOf(&header->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -40}, {kContentWidth, 200});
    v.favoriteImage = ui::MakeImage(&header->gameObject(), "Picture", {}, {130, 130});
    ui::PlaceTopLeft(&v.favoriteImage.get()->gameObject(), 40, 35, {130, 130});
    v.favoriteTitle = ui::MakeLabelAt(&header->gameObject(), "Title", "", 50, 200, 35, {720, 130},
                                      palette::kText, ui::TextAnchor::MiddleLeft, true);
    ui::ScrollRect* list = List(body, "List", 24, {60, 60, 10, 60});
    // The header ends 40 + 200 = 240 below the top, so the list begins 20 under it.
    ui::RectOf(&list->gameObject())->Stretch(0, 0, 0, 260);
    v.favoritesParent = &list->content.get()->gameObject();
    ui::Text* none =
        ui::MakeLabelAt(body, "NoFavoriteFound", "Bu kategoride henüz favori yok.", 40, 60, 320,
                        {kContentWidth, 80}, palette::kTextMuted, ui::TextAnchor::MiddleCenter);
    none->gameObject().SetActive(false);
    v.noFavoriteFound = &none->gameObject();
    // Shares its height with the note above. FetchFavorites hides the note before the busy state
    // begins, so the two do not show together.
    v.favoriteLoading = LoadingPill(body, "Loading", 320);
    // Captures nothing, so the template can outlive this function.
    v.favoriteTemplate = [](GameObject& parent) { return BuildFavoritesRow(parent); };
}

// ---- skill category detail

struct GaugeParts {
    // The part that turns; dial and caption never change after building.
    ui::RectTransform* arrow;
};

// Builds a dial with its needle and a caption below, 420 wide, at the given x of the skill card.
// Just the needle's transform goes back to the caller.
GaugeParts BuildGauge(GameObject* parent, const std::string& name, const std::string& caption,
                      float x) {
    GameObject* g = ui::MakeObject(parent, name);
    ui::PlaceTopLeft(g, x, 150, {420, 300});
    GameObject* dialGo = ui::MakeObject(g, "Dial");
    ui::PlaceTopLeft(dialGo, 20, 0, {380, 230});
    auto* dial = dialGo->AddComponent<ui::Gauge>();
    dial->bandWidth = 30;
    dial->centerInset = 34;
    GameObject* arrowGo = ui::MakeObject(dialGo, "Arrow");
    auto* rt = ui::RectOf(arrowGo);
    Vec2 size{44, 170};
    // The anchors sit at the dial's centre, the pivot at the needle's hub, and the offset is zero.
    // Rotating this transform therefore swings the needle about the dial's centre instead of about
    // its own middle.
    rt->SetAnchors(dial->CenterAnchor(), dial->CenterAnchor());
    rt->SetPivot(ui::GaugeArrow::HubPivot(size));
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition({0, 0});
    arrowGo->AddComponent<ui::GaugeArrow>()->SetColor(palette::kText);
    ui::MakeLabelAt(g, "Caption", caption, 34, 0, 236, {420, 60}, palette::kTextMuted,
                    ui::TextAnchor::MiddleCenter);
    return {rt};
}

// One line of the game list: the name on the left, the count on the right and a thin rule at the
// bottom. Both texts start empty.
GameObject* GameRow(GameObject& parent) {
    GameObject* row = ui::MakeObject(&parent, "Game");
    row->AddComponent<ui::LayoutElement>()->preferredHeight = 84;
    ui::Text* name =
        ui::MakeText(row, "Description", "", 38, palette::kText, ui::TextAnchor::MiddleLeft);
    // Keeps 160 free on the right: 150 for the count and a gap of 10.
    ui::RectOf(&name->gameObject())->Stretch(0, 0, 160, 0);
    ui::Text* count =
        ui::MakeText(row, "Count", "", 40, palette::kText, ui::TextAnchor::MiddleRight);
    count->fontStyle = ui::FontStyle::Bold;
    ui::RectOf(&count->gameObject())->Place({1, 0.5f}, {1, 0.5f}, {0, 0}, {150, 84});
    ui::Image* line = ui::MakePanel(row, "Line", palette::kLine);
    line->raycastTarget = false;
    ui::RectOf(&line->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {0, 0}, {780, 2});
    return row;
}

// A full-screen sheet inside the detail panel, closed by its own button and the back key.
GameObject* Sheet(GameObject* host, const std::string& name, const std::string& title,
                  GameObject** card) {
    GameObject* modal = nullptr;
    GameObject* c = Modal(host, name, {960, 1400}, &modal);
    ui::MakeLabelAt(c, "Title", title, 50, 60, 40, {840, 80}, palette::kText,
                    ui::TextAnchor::MiddleCenter, true);
    ui::Button* close = ui::MakeButton(c, "Close", "Kapat", ui::ButtonStyle::Secondary, {420, 130});
    ui::RectOf(&close->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {0, 50}, {420, 130});
    close->gameObject().AddComponent<BackButtonBehavior>();
    // The handler outlives this function, so it holds a reference it can test instead of a bare
    // pointer.
    engine::Ref<GameObject> m = modal;
    close->onClick.Bind([m] {
        if (GameObject* g = m.get()) g->SetActive(false);
    });
    *card = c;
    return modal;
}

// Builds the skill detail page and its two sheets into `body`. It fills one view for the category
// behaviour and one for the graph creator and hands both over at the end. The two opening buttons
// go into `out`, because their handlers are bound by the caller.
void BuildDetail(GameObject* body, ui::Text* title, DashboardCategoryBehavior* behavior,
                 GraphCreator* graph, MainMenuManager* menu, DashboardPage& out) {
    DashboardCategoryBehavior::View v;
    v.menu = menu;
    v.graphCreator = graph;
    v.panelTitleText = title;
    for (int i = 0; i < DashboardManager::kCategoryCount; ++i)
        v.categoryIcons[static_cast<std::size_t>(i)] = ui::Picture::Asset(kCategoryIcons[i]);

    ui::ScrollRect* scroll = ui::MakeScrollView(body, "Scroll");
    GameObject* column = &scroll->content.get()->gameObject();
    ui::MakeColumn(column, {.spacing = 32, .padding = {0, 0, 40, 60}});
    // The column inside the scroll view, not the detail panel around it.
    v.panel = column;

    // What the skill is.
    ui::Image* about = Card(column, "About", 300);
    GameObject* a = &about->gameObject();
    v.categoryImage = ui::MakeImage(a, "Icon", {}, {120, 120});
    ui::PlaceTopLeft(&v.categoryImage.get()->gameObject(), 40, 40, {120, 120});
    v.skillDescTitle = ui::MakeLabelAt(a, "Title", "", 48, 190, 40, {730, 70}, palette::kText,
                                       ui::TextAnchor::MiddleLeft, true);
    // The five texts lie on the same spot and start hidden, so no more than one may be active at a
    // time. Position i describes category i + 1.
    for (int i = 0; i < DashboardManager::kCategoryCount; ++i) {
        ui::Text* d =
            ui::MakeLabelAt(a, "Description" + std::to_string(i + 1), kSkillDescriptions[i], 34,
                            190, 120, {730, 160}, palette::kTextMuted, ui::TextAnchor::UpperLeft);
        d->gameObject().SetActive(false);
        v.skillDescTexts[static_cast<std::size_t>(i)] = &d->gameObject();
    }

    // Rank and gauges.
    ui::Image* skill = Card(column, "Skill", 480);
    GameObject* s = &skill->gameObject();
    ui::MakeLabelAt(s, "RankCaption", "Genel sıralama", 34, 40, 40, {440, 70}, palette::kTextMuted);
    v.rankTitleText = ui::MakeLabelAt(s, "Rank", "%-", 60, 480, 30, {440, 90}, palette::kBrand,
                                      ui::TextAnchor::MiddleRight, true);
    // Each gauge is 420 wide: the first spans 40 to 460, the second 500 to 920. That leaves 40 at
    // both edges of the card and between them.
    v.accuracyArrow = BuildGauge(s, "AccuracyGauge", "Beceri doğruluğu", 40).arrow;
    v.competitiveArrow = BuildGauge(s, "CompetitiveGauge", "Rekabetçilik", 500).arrow;
    v.skillList = {&skill->gameObject()};

    // A card of its own, outside skillList, so it can be shown while the rank card is hidden. It
    // starts hidden.
    ui::Image* noData = Card(column, "NotEnoughData", 200);
    ui::MakeLabelAt(
        &noData->gameObject(), "Text",
        "Bu beceride henüz yeterli veri yok. Çocuğunuz oynadıkça sıralaması ve göstergeleri "
        "burada görünecek.",
        36, 50, 30, {860, 140}, palette::kTextMuted, ui::TextAnchor::MiddleCenter);
    noData->gameObject().SetActive(false);
    v.notEnoughDataObj = &noData->gameObject();

    // The game list and the graph open from two buttons.
    GameObject* actions = Block(column, "Actions", 150);
    // Two buttons of 465 with a gap of 30 fill the content width: the second starts at 495 and
    // ends at 960.
    out.gameListButton = ui::MakeButton(actions, "GameListButton", "Oynanan Oyunlar",
                                        ui::ButtonStyle::Secondary, {465, 140});
    ui::PlaceTopLeft(&out.gameListButton->gameObject(), 0, 5, {465, 140});
    out.graphButton = ui::MakeButton(actions, "GraphButton", "Gelişim Grafiği",
                                     ui::ButtonStyle::Primary, {465, 140});
    ui::PlaceTopLeft(&out.graphButton->gameObject(), 495, 5, {465, 140});
    for (ui::Button* b : {out.gameListButton, out.graphButton})
        if (ui::Text* t = b->gameObject().GetComponentInChildren<ui::Text>(true))
            t->SetFontSize(38);

    ui::Image* criteria = Card(column, "Criteria", 260);
    ui::MakeLabelAt(&criteria->gameObject(), "Title", "Nasıl ölçülür?", 38, 40, 30, {860, 60},
                    palette::kText, ui::TextAnchor::MiddleLeft, true);
    v.criteriaText = ui::MakeLabelAt(&criteria->gameObject(), "Text", "...", 34, 40, 100,
                                     {880, 140}, palette::kTextMuted, ui::TextAnchor::UpperLeft);

    // Hangs on the body and not on the column, so it keeps its place while the page scrolls.
    v.loading = LoadingPill(body, "Loading", 60);

    // Game list sheet.
    GameObject* listCard = nullptr;
    v.gameListPanel = Sheet(body, "GameListPanel", "Oynanan Oyunlar", &listCard);
    ui::ScrollRect* games = List(listCard, "Games", 0, {60, 60, 0, 0});
    // Leaves 150 at the top for the sheet's title and 300 at the bottom, where the close button
    // takes 50 to 180 from the lower edge.
    ui::RectOf(&games->gameObject())->Stretch(0, 300, 0, 150);
    v.gameListParent = &games->content.get()->gameObject();
    v.gameRowTemplate = [](GameObject& parent) { return GameRow(parent); };
    ui::Text* zero =
        ui::MakeLabelAt(listCard, "ZeroNote", "0* Bu oyun henüz hiç oynanmadı.", 32, 60, 1070,
                        {840, 60}, palette::kTextMuted, ui::TextAnchor::MiddleLeft);
    zero->gameObject().SetActive(false);
    v.gameListZeroDesc = &zero->gameObject();

    // Graph sheet: grid and axes, the line, the value marks and the date labels.
    GameObject* graphCard = nullptr;
    GraphCreator::View g;
    g.graphPanel = Sheet(body, "GraphPanel", "Gelişim Grafiği", &graphCard);
    g.dateDescText = ui::MakeLabelAt(graphCard, "Caption", "", 36, 60, 130, {840, 60},
                                     palette::kTextMuted, ui::TextAnchor::MiddleCenter);
    GameObject* plot = ui::MakeObject(graphCard, "Plot");
    // At a height of 600, GraphScaleFor makes one value unit 6 high, so a value of 75 lies 450
    // above the base line. The value labels further down rely on this place and size.
    ui::PlaceTopLeft(plot, 150, 300, {720, 600});
    auto* grid = plot->AddComponent<ui::ChartGrid>();
    grid->SetColor(palette::kLine);
    // Four rows give lines at 0, 25, 50, 75 and 100, matching the five labels below.
    grid->rows = 4;
    ui::Polyline* line = ui::MakePolyline(plot, "Line", palette::kBrand, 8);
    line->markerRadius = 12;
    line->areaColor = palette::kBrand.WithAlpha(0.12f);
    g.line = line;
    // The graph creator gets the rectangle that also carries the grid and the line, so the three
    // share one area.
    g.rTransform = ui::RectOf(plot);
    // Each step of 25 is 600 / 4 = 150 high, and 22 is half a label's height, which centres it on
    // its grid line. The label for 0 starts at 878 and is centred on 900, the plot's lower edge;
    // the one for 100 starts at 278 and is centred on 300, the upper edge.
    for (int k = 0; k <= 4; ++k)
        ui::MakeLabelAt(graphCard, "Value" + std::to_string(k * 25), std::to_string(k * 25), 30, 20,
                        300 + 600 - k * 150 - 22, {110, 44}, palette::kTextMuted,
                        ui::TextAnchor::MiddleRight);
    g.dateStart = ui::MakeLabelAt(graphCard, "DateStart", "", 32, 110, 920, {300, 50},
                                  palette::kText, ui::TextAnchor::MiddleLeft);
    g.dateEnd = ui::MakeLabelAt(graphCard, "DateEnd", "", 32, 570, 920, {340, 50}, palette::kText,
                                ui::TextAnchor::MiddleRight);
    // Both views are moved away here, so they have to be complete by now. The graph creator gets
    // its view first, since the category behaviour's view refers to it.
    graph->SetView(std::move(g));
    behavior->SetView(std::move(v));
}

}  // namespace

// Creates the whole dashboard inside the shell and returns the controllers and the buttons that
// were made. The view `v` is filled piece by piece along the way, so new widgets for the manager
// have to be set before SetView moves it. The handlers come after that, because they refer to the
// manager and the category behaviour.
DashboardPage BuildDashboardPage(const MainMenuShell& shell) {
    DashboardPage out;
    GameObject* content = shell.page(MainMenuPage::Dashboard).content;
    GameObject* favoritesBody = shell.panel(MainMenuPanel::DashFavorites).body;
    const MainMenuShell::Panel& detailPanel = shell.panel(MainMenuPanel::DashDetail);
    // Tested before the first object is made, so a failure leaves the shell as it was and returns
    // an unfilled result.
    if (!shell.root || !content || !favoritesBody || !detailPanel.body || !shell.menu) {
        ReportSceneBuildError("BuildDashboardPage: the shell has no dashboard page or panels");
        return out;
    }
    DashboardManager::View v;
    v.menu = shell.menu;
    v.avatarIcons = AvatarPictures();
    for (int i = 0; i < DashboardManager::kFavoritesCategories; ++i)
        v.categorySprites[static_cast<std::size_t>(i)] = ui::Picture::Asset(kFavoritesSprites[i]);

    GameObject* column = ui::MakeObject(content, "DashboardView");
    ui::SetRowSize(column, {kContentWidth, 0});
    ui::MakeColumn(column, {.spacing = 28, .padding = {0, 0, 10, 40}});
    out.view = column;
    KidCardParts kid = BuildKidCard(column);
    v.kidAvatar = kid.avatar;
    // The avatar picture's own transform, so the pulse of the entry animation scales the picture
    // together with its button.
    v.avatarButton = ui::RectOf(&kid.avatar->gameObject());
    v.kidNameText = kid.name;
    v.playtimeText = kid.playTime;
    v.statusText = kid.status;
    v.multUserIcon = kid.multUser;
    v.noKidFound = kid.noKid;
    v.loading = kid.loading;
    // The manager's view has no field for this button; its handler is bound below, once the
    // manager exists.
    out.selectKidButton = kid.avatarButton;

    GameObject* skills = SectionHeader(column, "SkillsHeader", "Beceriler");
    ui::Button* hint = IconButton(skills, "Hint", "icons/lightbulb", 90, 56);
    // Anchored to the right edge with the pivot in its middle, so the bounce grows evenly to all
    // sides. The centre lies 50 from the edge, which leaves a margin of 5 at scale 1.
    ui::RectOf(&hint->gameObject())->Place({1, 0.5f}, {0.5f, 0.5f}, {-50, 0}, {90, 90});
    v.buttonToBounce = ui::RectOf(&hint->gameObject());

    GameObject* tiles = Block(column, "Categories", kTileHeight * 2 + kTileGapY);
    for (int i = 0; i < DashboardManager::kCategoryCount; ++i) {
        // Three on the first row, two centred below.
        int row = i < 3 ? 0 : 1;
        // The first row starts at 0, 335 and 670 and ends at 960. The second is shifted by half a
        // step, to 167.5 and 502.5, and ends at 792.5, which leaves 167.5 free on both sides.
        float x = row == 0 ? i * (kTileWidth + kTileGapX)
                           : (kTileWidth + kTileGapX) / 2 + (i - 3) * (kTileWidth + kTileGapX);
        TileParts t = BuildTile(tiles, i, x, row * (kTileHeight + kTileGapY));
        v.dashButtons[static_cast<std::size_t>(i)] = t.button;
        v.buttonImages[static_cast<std::size_t>(i)] = t.image;
        v.rankTexts[static_cast<std::size_t>(i)] = t.rank;
    }

    SectionHeader(column, "FavoritesHeader", "Favoriler");
    GameObject* favs = Block(column, "Favorites", kFavHeight * 2 + kTileGapY);
    // Column i % 3 and row i / 3, the latter an integer division: i = 4, category 5, lands at 335
    // across and 180 down.
    for (int i = 0; i < DashboardManager::kFavoritesCategories; ++i)
        out.favoritesButtons[static_cast<std::size_t>(i)] =
            BuildFavoritesButton(favs, i, (i % 3) * (kFavWidth + kTileGapX),
                                 static_cast<float>(i / 3) * (kFavHeight + kTileGapY));

    // Kid selector.
    GameObject* selector = nullptr;
    // Hung on the shell's root, which also carries the manager. The entries find it by searching
    // their parents, so the selector has to stay below that object.
    GameObject* selCard = Modal(shell.root, "SelectKidPanel", {900, 1100}, &selector);
    ui::MakeLabelAt(selCard, "Title", "Çocuk seçin", 50, 60, 40, {780, 80}, palette::kText,
                    ui::TextAnchor::MiddleCenter, true);
    ui::ScrollRect* kidsList = List(selCard, "Kids", 20, {40, 40, 10, 10});
    // The cancel button reaches 45 + 130 = 175 from the lower edge and the title ends at 120 from
    // the top, so margins of 200 and 150 keep the list clear of both.
    ui::RectOf(&kidsList->gameObject())->Stretch(0, 200, 0, 150);
    v.selectKidPanel = selector;
    // The manager parents new entries to this object and moves it back to position 0, 0 at each
    // opening, so the list starts unscrolled.
    v.selectKidTransform = ui::RectOf(&kidsList->content.get()->gameObject());
    v.selectKidTemplate = [](GameObject& parent) { return BuildSelectorEntry(parent); };
    ui::Button* cancel =
        ui::MakeButton(selCard, "Cancel", "Vazgeç", ui::ButtonStyle::Secondary, {420, 130});
    ui::RectOf(&cancel->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {0, 45}, {420, 130});
    cancel->gameObject().AddComponent<BackButtonBehavior>();

    // Tip panel.
    GameObject* tip = nullptr;
    GameObject* tipCard = Modal(shell.root, "DashLockPanel", {900, 760}, &tip);
    ui::Image* bulb =
        ui::MakeImage(tipCard, "Icon", ui::Picture::Asset("icons/lightbulb"), {120, 120});
    ui::RectOf(&bulb->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -50}, {120, 120});
    ui::MakeLabelAt(tipCard, "Title", "Becerileri keşfedin", 48, 60, 190, {780, 70}, palette::kText,
                    ui::TextAnchor::MiddleCenter, true);
    ui::MakeLabelAt(
        tipCard, "Text",
        "Bir beceriye dokunarak çocuğunuzun o alandaki sıralamasını, doğruluk ve rekabet "
        "göstergelerini, oynadığı oyunları ve gelişim grafiğini görebilirsiniz.",
        36, 70, 280, {760, 220}, palette::kTextMuted, ui::TextAnchor::UpperCenter);
    ui::Button* start = ui::MakeButton(tipCard, "StartButton", "Kullanmaya Başla!",
                                       ui::ButtonStyle::Primary, {560, 136});
    ui::RectOf(&start->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {0, 60}, {560, 136});
    start->gameObject().AddComponent<BackButtonBehavior>();
    v.dashLockPanel = tip;
    // Kept because the manager sets the button's label again before it shows the tip for the first
    // time.
    v.dashLockButtonText = start->gameObject().GetComponentInChildren<ui::Text>(true);

    BuildFavoritesPage(favoritesBody, v);

    // Both components are added before BuildDetail, which needs them to exist so that it can give
    // them their views.
    auto* category = detailPanel.body->AddComponent<DashboardCategoryBehavior>();
    auto* graph = detailPanel.body->AddComponent<GraphCreator>();
    v.dashPanel = category;
    BuildDetail(detailPanel.body, detailPanel.title, category, graph, shell.menu, out);

    // Placed on the root and not on the page, because its tasks must go on while the page is
    // hidden.
    auto* manager = shell.root->AddComponent<DashboardManager>();
    manager->SetView(std::move(v));

    engine::Ref<DashboardManager> m = manager;
    // Bound for a single kid too; ShowSelectKidPanel does the check for two or more.
    kid.avatarButton->onClick.Bind([m] {
        if (DashboardManager* d = m.get()) d->ShowSelectKidPanel();
    });
    // Closing the selector without a choice shows the kid that was shown.
    cancel->onClick.Bind([m] {
        // Passing the current record hides the selector and brings avatar and name back. As `I` is
        // unchanged, no new status request is sent.
        if (DashboardManager* d = m.get()) d->SetUserInfo(d->currentKid());
    });
    engine::Ref<GameObject> tipRef = tip;
    start->onClick.Bind([tipRef] {
        if (GameObject* t = tipRef.get()) t->SetActive(false);
    });
    // Opens the tip again on demand and leaves the stored first-use flags as they are.
    hint->onClick.Bind([tipRef] {
        if (GameObject* t = tipRef.get()) t->SetActive(true);
    });
    // Captures i by value, so each button keeps its own number; categories count from 1.
    for (int i = 0; i < DashboardManager::kFavoritesCategories; ++i)
        out.favoritesButtons[static_cast<std::size_t>(i)]->onClick.Bind([m, i] {
            if (DashboardManager* d = m.get()) d->GetFavorites(i + 1);
        });
    engine::Ref<DashboardCategoryBehavior> c = category;
    out.gameListButton->onClick.Bind([c] {
        if (DashboardCategoryBehavior* b = c.get()) b->OpenGameListPanel();
    });
    out.graphButton->onClick.Bind([c] {
        if (DashboardCategoryBehavior* b = c.get()) b->OpenGraphPanel();
    });
    out.manager = manager;
    out.category = category;
    out.graph = graph;
    return out;
}

}  // namespace ab
