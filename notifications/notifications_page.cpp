/*
 * Builds the notification page's objects inside a given main menu shell and hands them to their
 * controllers. The feed view goes into the page's content, the list manager and the badge checker
 * onto the scene root, and the badge onto the tab. The manager gets a template function that
 * builds one card per call, and each card carries a behavior that holds its texts, icon and
 * button. The build ends by hiding the page and adding the inhibitor, whose OnEnable clears the
 * badge and reloads the list.
 */
#include "notifications/notifications_page.hpp"

#include <string>

#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/widgets.hpp"
#include "notifications/notification_card_behavior.hpp"
#include "notifications/notification_card_manager.hpp"
#include "notifications/ntf_checker.hpp"
#include "notifications/ntf_checker_inhibitor.hpp"
#include "ui/scroll_to_refresh.hpp"

namespace ab {

using engine::GameObject;
using ui::Vec2;
namespace palette = ui::palette;

namespace {

constexpr float kCardWidth = 960;
constexpr float kCardHeight = 250;
constexpr ui::Color kIconBack = ui::Color::Rgb(0xEAF1FC);

// Top-centre placement inside the parent: y is the distance of the top edge from the parent's
// top (negative downward).
void PlaceTop(GameObject* go, float y, Vec2 size) {
    ui::RectOf(go)->Place({0.5f, 1}, {0.5f, 1}, {0, y}, size);
}

// The parts are stacked by fixed offsets from the card's top: the icon's back covers 60 to 220,
// the title 250 to 330 and the hint 350 to 520, which leaves 40 free in the 560 high card. A
// change to one height means moving the parts below it.
GameObject* BuildEmptyNotice(GameObject* column) {
    ui::Image* card = ui::MakePanel(column, "NoNotification", palette::kCard, 48, 28);
    GameObject* c = &card->gameObject();
    ui::SetRowSize(c, {kCardWidth, 560});
    ui::SpaceBefore(c, 20);
    ui::Image* back = ui::MakePanel(c, "IconBack", kIconBack, 80);
    PlaceTop(&back->gameObject(), -60, {160, 160});
    ui::Image* icon =
        ui::MakeImage(&back->gameObject(), "Icon", ui::Picture::Asset("icons/bell"), {96, 96});
    ui::RectOf(&icon->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {96, 96});
    ui::Text* title = ui::MakeText(c, "Title", "Henüz bildiriminiz yok", 46, palette::kText,
                                   ui::TextAnchor::MiddleCenter);
    title->fontStyle = ui::FontStyle::Bold;
    PlaceTop(&title->gameObject(), -250, {860, 80});
    ui::Text* hint = ui::MakeText(c, "Hint",
                                  "Çocuğunuzla ilgili yeni bir gelişme olduğunda burada "
                                  "göreceksiniz. Listeyi yenilemek için aşağı çekiniz.",
                                  38, palette::kTextMuted, ui::TextAnchor::UpperCenter);
    PlaceTop(&hint->gameObject(), -350, {820, 170});
    return c;
}

}  // namespace

// The order matters: BuildNotificationCard starts a card with entry 0, and the behavior receives
// the whole list as categorySprites.
std::vector<ui::Picture> NotificationIcons() {
    return {ui::Picture::Asset("icons/bell"), ui::Picture::Asset("icons/mail"),
            ui::Picture::Asset("icons/camera")};
}

// Text and date start empty, and the behavior added at the end gets the references to them. An
// empty icon list is allowed and gives an empty picture.
GameObject* BuildNotificationCard(GameObject& parent, const std::vector<ui::Picture>& icons,
                                  const std::string& name) {
    ui::Image* bg = ui::MakePanel(&parent, name, palette::kCard, 36, 22);
    GameObject* card = &bg->gameObject();
    ui::SetRowSize(card, {kCardWidth, kCardHeight});

    ui::Image* iconBack = ui::MakePanel(card, "IconBack", kIconBack, 60);
    ui::RectOf(&iconBack->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {40, 0}, {120, 120});
    ui::Image* icon = ui::MakeImage(&iconBack->gameObject(), "Icon",
                                    icons.empty() ? ui::Picture() : icons[0], {68, 68});
    ui::RectOf(&icon->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {68, 68});

    // The service's text is text: no markup of its own reaches the label.
    ui::Text* text = ui::MakeText(card, "Text", "", 38, palette::kText, ui::TextAnchor::UpperLeft);
    text->richText = false;
    text->lineSpacing = 1.1f;
    // The text starts at 196, which is the icon's 40 + 120 plus a gap of 36. Its width is 960 -
    // 196 - 90 = 674, so it ends 90 from the right edge, clear of the arrow that takes the last 32
    // + 48 = 80.
    ui::RectOf(&text->gameObject())
        ->Place({0, 1}, {0, 1}, {196, -32}, {kCardWidth - 196 - 90, 130});
    ui::Text* date =
        ui::MakeText(card, "Date", "", 30, palette::kTextMuted, ui::TextAnchor::MiddleLeft);
    date->richText = false;
    // Measured from the bottom, the date covers 28 to 78. In the 250 high card that is 172 to 222
    // from the top, 10 below the text box, which ends at 32 + 130 = 162.
    ui::RectOf(&date->gameObject())->Place({0, 0}, {0, 0}, {196, 28}, {560, 50});

    ui::Image* hint = ui::MakeImage(card, "Hint", ui::Picture::Asset("icons/forward"), {48, 48});
    ui::RectOf(&hint->gameObject())->Place({1, 0.5f}, {1, 0.5f}, {-32, 0}, {48, 48});
    hint->gameObject().SetActive(false);

    // The whole card is the action: a clear layer over it, so a card without an action keeps
    // its look while it ignores taps. Pressing tints the card.
    ui::Image* hit = ui::MakePanel(card, "ActionButton", ui::Color::Clear());
    auto* button = hit->gameObject().AddComponent<ui::Button>();
    button->targetGraphic = bg;

    auto* behavior = card->AddComponent<NotificationCardBehavior>();
    behavior->SetView({.ntfText = text,
                       .dateText = date,
                       .icon = icon,
                       .actionButton = button,
                       .categorySprites = icons,
                       .actionHint = &hint->gameObject()});
    return card;
}

// Without a scene root, page content or page root nothing is built and the result holds only null
// pointers. Without the tab the page is still built, but badge and badgeCount stay null.
NotificationsPage BuildNotificationsPage(const MainMenuShell& shell) {
    NotificationsPage out;
    const MainMenuShell::Page& page = shell.page(MainMenuPage::Notifications);
    ui::Button* tabButton = shell.tab(MainMenuPage::Notifications);
    GameObject* tab = tabButton ? &tabButton->gameObject() : nullptr;
    if (!shell.root || !page.content || !page.root) {
        ReportSceneBuildError("BuildNotificationsPage: the shell has no notification page");
        return out;
    }

    GameObject* view = ui::MakeObject(page.content, "FeedView");
    {
        auto* rt = ui::RectOf(view);
        // The view spans the full width of the content and hangs from its top edge; with the pivot
        // at the top, a greater height extends it downward.
        rt->SetAnchors({0, 1}, {1, 1});
        rt->SetPivot({0.5f, 1});
        rt->SetAnchoredPosition({0, 0});
    }
    ui::MakeColumn(view, {.spacing = 28, .padding = {0, 0, 10, 40}});
    out.view = view;

    // Both controllers sit on the scene root because the page's own root is made inactive below,
    // and the checker has to go on polling while the page is hidden.
    auto* manager = shell.root->AddComponent<NotificationCardManager>();
    auto* checker = shell.root->AddComponent<NTFChecker>();
    out.cardManager = manager;
    out.checker = checker;

    // Pull-to-refresh: the indicator rides on the scrolling content above the cards.
    ui::Image* indicator =
        ui::MakeImage(view, "RefreshIndicator", ui::Picture::Asset("icons/refresh"), {84, 84});
    indicator->gameObject().AddComponent<ScrollToRefresh>()->SetView({.refreshObj = manager});

    ui::Image* loading = ui::MakePanel(view, "Loading", palette::kBrand, 40, 12);
    // The loading label floats over the column instead of being one of its rows, so it is placed
    // by hand, 10 below the view's top.
    ui::FloatOverColumn(&loading->gameObject());
    PlaceTop(&loading->gameObject(), -10, {380, 84});
    ui::MakeText(&loading->gameObject(), "Text", "Yükleniyor…", 38, palette::kCard,
                 ui::TextAnchor::MiddleCenter);
    loading->gameObject().SetActive(false);
    out.loading = &loading->gameObject();

    out.noNotification = BuildEmptyNotice(view);

    GameObject* cards = ui::MakeObject(view, "Cards");
    ui::SetRowSize(cards, {kCardWidth, 0});
    // The same spacing as in the outer column keeps the gap between two cards equal to the gap
    // between the view's rows.
    ui::MakeColumn(cards, {.spacing = 28, .padding = {0, 0, 0, 0}});
    out.cards = cards;

    GameObject* more = ui::MakeObject(view, "LoadMore");
    ui::SetRowSize(more, {kCardWidth, 150});
    ui::Button* moreButton =
        ui::MakeButton(more, "Button", "Daha fazla göster", ui::ButtonStyle::Secondary, {620, 130});
    ui::RectOf(&moreButton->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {620, 130});
    out.loadMore = more;

    // The badge on the tab, over the corner of the bell; it never takes a tap from the tab.
    if (tab) {
        ui::Image* badge = ui::MakePanel(tab, "Badge", palette::kDanger, 26, 6);
        badge->raycastTarget = false;
        badge->shadowColor = palette::kDanger.WithAlpha(0.3f);
        badge->borderWidth = 4;
        badge->borderColor = palette::kCard;
        // From the tab's centre the badge covers 10 to 78 to the right and 42 to 94 upward (centre
        // 44, 68; size 68 by 52).
        ui::RectOf(&badge->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {44, 68}, {68, 52});
        ui::Text* count = ui::MakeText(&badge->gameObject(), "Count", "0", 30, palette::kCard,
                                       ui::TextAnchor::MiddleCenter);
        count->fontStyle = ui::FontStyle::Bold;
        badge->gameObject().SetActive(false);
        out.badge = &badge->gameObject();
        out.badgeCount = count;
    } else {
        ReportSceneBuildError("BuildNotificationsPage: the shell has no NTFButton tab");
    }

    const std::vector<ui::Picture> icons = NotificationIcons();
    // The template owns a copy of the icons, so it can be called after this function has returned.
    // The child count is read before the new card is added: an empty panel gives
    // NotificationCard0, one with three cards NotificationCard3.
    manager->SetView({
        .notificationCardTemplate =
            [icons](GameObject& parent) {
                // Numbered in list order, so tours and tests can name each card.
                return BuildNotificationCard(
                    parent, icons, "NotificationCard" + std::to_string(parent.childCount()));
            },
        .notificationCardPanel = cards,
        .loadMoreObj = more,
        .noNotifcationFound = out.noNotification,
        .loadingText = out.loading,
        .ntfChecker = checker,
    });
    // Without the tab both entries are null; ShowNTFIndicator tests each before use and then only
    // remembers the count.
    checker->SetView({.ntfIndicator = out.badge, .indText = out.badgeCount});

    // Shown and hidden with the page: each time the parent opens it, the badge clears and the
    // list starts over. The page waits hidden until Navigation shows it, so building the scene
    // does not count as opening it (its feed request would mark everything as seen).
    page.root->SetActive(false);
    // The two references are filled after the component is added, so its OnEnable must not run
    // before that: it skips the step of an empty reference. Hence the page is made inactive first.
    auto* inhibitor = page.root->AddComponent<NTFCheckerInhibitor>();
    inhibitor->checker = checker;
    inhibitor->cardManager = manager;
    out.inhibitor = inhibitor;
    return out;
}

}  // namespace ab
