/*
 * Fills a list with activity cards one page at a time and puts each record into its card. Refresh
 * and GetAdditionalCards both start the coroutine GetActivityCards, with offset 0 or with
 * listIndex_, and both return at once while waitForResponse_ is up, so pages never overlap. The
 * coroutine picks a notice, builds cards through the view's template and passes each record to
 * ActivityCardBehavior::AdjustSelf. SetView has to run before Start, which reads the view. A tap
 * on a card leads to the ActivityDetailManager instance.
 */
#include "activities/activity_card_manager.hpp"

#include <string>

#include "activities/activity_detail_manager.hpp"
#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "protocol/params.hpp"

namespace ab {

namespace {

void SetShown(const engine::Ref<engine::GameObject>& go, bool shown) {
    if (engine::GameObject* g = go.get()) g->SetActive(shown);
}

}  // namespace

// ---- ActivityCardManager

void ActivityCardManager::SetView(View view) {
    // loadMoreObj and loadFailed are left out of the check because they are optional; SetShown and
    // the null tests further down cope with their absence.
    ViewCheck("ActivityCardManager")
        .Require("cardTemplate", view.cardTemplate)
        .Require("activityCardPanel", view.activityCardPanel)
        .Require("noKidFound", view.noKidFound)
        .Require("noActivityFound", view.noActivityFound)
        .Require("loadingText", view.loadingText);
    view_ = std::move(view);
}

void ActivityCardManager::Start() {
    // This notice stands until the first page is asked for; with loadOnStart false it stays up
    // until someone calls Refresh.
    SetShown(view_.noKidFound, true);
    SetShown(view_.noActivityFound, false);
    SetShown(view_.loadingText, false);
    SetShown(view_.loadFailed, false);
    if (engine::GameObject* more = view_.loadMoreObj.get()) {
        loadMoreButton_ = more->GetComponent<ui::Button>();
        if (ui::Button* b = loadMoreButton_.get())
            loadMoreClick_ = b->onClick.AddListener([this] { GetAdditionalCards(); });
        else
            log::Line("The feed's load-more control has no button");
        more->SetAsLastSibling();
        more->SetActive(false);
    }
    if (loadOnStart) Refresh();
}

void ActivityCardManager::Refresh() {
    // Tested before a card is touched, so a refused refresh leaves the list and listIndex_ as they
    // are.
    if (waitForResponse_) return;
    SetShown(view_.loadMoreObj, false);
    for (auto& card : cards_) {
        // Destroying waits for the end of the frame; hidden now, an old card is never drawn
        // beside a new one.
        if (engine::GameObject* g = card.get()) g->SetActive(false);
        engine::Destroy(card);
    }
    cards_.clear();
    listIndex_ = 0;
    StartTask(GetActivityCards(0, activityListSize));
}

void ActivityCardManager::LoadActivityCards(int /*categoryID*/) {
    Refresh();
}

void ActivityCardManager::GetAdditionalCards() {
    if (waitForResponse_) return;
    SetShown(view_.loadMoreObj, false);
    StartTask(GetActivityCards(listIndex_, activityListSize));
}

// Both flags start false, so a later page, or a first page with cards, hides both notices. For an
// empty first page, hasKid settles it as "no activity"; otherwise an empty connectedKids gives "no
// kid", and a filled or absent one gives "no activity".
void ActivityCardManager::ChooseNotices(bool firstPage, bool empty) {
    bool noActivity = false, noKid = false;
    if (firstPage && empty) {
        const auto& user = GameInstanceInformation::currentUser;
        const auto& kids = GameInstanceInformation::connectedKids;
        if (user && user->hasKid) {
            noActivity = true;
        } else if (kids) {
            noActivity = !kids->a.empty();
            noKid = kids->a.empty();
        } else {
            noActivity = true;
        }
    }
    SetShown(view_.noActivityFound, noActivity);
    SetShown(view_.noKidFound, noKid);
}

engine::Task ActivityCardManager::GetActivityCards(int offsetIndex, int listSize) {
    // The busy flag and the loading text are reset on every way out, so a page that never
    // arrives leaves the feed ready for the next refresh. The flag stays up while the cards
    // appear one after another: a refresh then would clear a page still being laid out.
    BusyScope busy(waitForResponse_);
    // The loading text needs a shorter life than waitForResponse_, so its scope gets a throwaway
    // flag of its own.
    bool asking = false;
    BusyScope loading(asking, view_.loadingText);
    SetShown(view_.noKidFound, false);
    SetShown(view_.loadFailed, false);
    const bool firstPage = offsetIndex == 0;
    std::string params = protocol::ParamBuilder().Add("a", offsetIndex).Add("b", listSize).Str();
    // The first page comes without being asked for: its failure is a notice in the list. A
    // further page was asked for by a tap: its failure is a message, and the control comes back
    // to try again.
    CallOptions options{.quiet = firstPage};
    auto answer = co_await Call<protocol::ActivityData>(
        NetworkConstants::GetInstance().apiKey_GETKIDACTIONLIST, params, options);
    // Ends the loading text as soon as the call returns, while busy holds on until the last card
    // is placed.
    loading.End();
    if (!answer) {
        if (firstPage)
            SetShown(view_.loadFailed, true);
        else
            SetShown(view_.loadMoreObj, true);
        co_return;
    }
    a_Data_ = std::move(*answer);
    // An answer did arrive but carries an error text: no cards are built and listIndex_ stays put.
    if (!a_Data_.err.empty()) {
        SetShown(view_.noKidFound, false);
        SetShown(view_.noActivityFound, true);
        co_return;
    }
    ChooseNotices(firstPage, a_Data_.c.empty());
    // The loop suspends between cards, so it walks a copy kept in the coroutine's frame and not
    // the member.
    const protocol::ActivityData page = a_Data_;
    for (size_t i = 0; i < page.c.size(); ++i) {
        // Looked up again for each card, since the container may have been destroyed during the
        // wait for the last fixed step.
        engine::GameObject* parent = view_.activityCardPanel.get();
        if (!parent || !view_.cardTemplate) break;
        engine::GameObject* card = view_.cardTemplate(*parent);
        if (!card) continue;
        // A new card lands behind the load-more control, so the control is pushed back to the end
        // each time.
        if (engine::GameObject* more = view_.loadMoreObj.get()) more->SetAsLastSibling();
        if (auto* b = card->GetComponent<ActivityCardBehavior>()) b->AdjustSelf(page.c[i]);
        cards_.emplace_back(card);
        // No wait follows the last card: a page of six waits five times and then settles the
        // control and the offset at once.
        if (i + 1 < page.c.size()) co_await engine::FixedStep{};
    }
    // A full page hints at more: 6 of 6 shows the control, 4 of 6 leaves it hidden. If the total
    // is exactly 12, a third request brings 0 records and the control stays hidden.
    SetShown(view_.loadMoreObj, static_cast<int>(page.c.size()) >= listSize);
    // Counts records received and not cards built, so a card the template failed to make does not
    // shift the next offset.
    listIndex_ += static_cast<int>(page.c.size());
}

// ---- ActivityCardBehavior

void ActivityCardBehavior::SetView(View view) {
    ViewCheck("ActivityCardBehavior")
        .RequireNonEmpty("categoryIcons", view.categoryIcons)
        .Require("infoText", view.infoText)
        .Require("dateInfo", view.dateInfo)
        .Require("icon", view.icon)
        .Require("button", view.button);
    view_ = std::move(view);
}

void ActivityCardBehavior::Start() {
    if (ui::Button* b = view_.button.get())
        click_ = b->onClick.AddListener([this] { TaskOnClick(); });
    // The detail controller of the scene's "ActivityDetailCanvas".
    ad_Manager_ = ActivityDetailManager::instance;
    if (!ad_Manager_) log::Line("No activity detail to open from a feed card");
}

void ActivityCardBehavior::AdjustSelf(const protocol::Activity& a) {
    activity_ = a;
    if (ui::Text* t = view_.infoText.get()) t->SetText(a.T.str());
    if (ui::Text* t = view_.dateInfo.get()) t->SetText(a.H.str());
    const auto& icons = view_.categoryIcons;
    if (icons.empty()) return;
    size_t index = 0;
    // Categories count from 1 and icons from 0: category 3 takes index 2. A 0, a negative or a too
    // large category falls back to index 0.
    if (a.C >= 1 && static_cast<size_t>(a.C) <= icons.size())
        index = static_cast<size_t>(a.C - 1);
    else
        log::Line("Feed card category " + std::to_string(a.C) + " has no icon; the first is used");
    if (ui::Image* img = view_.icon.get()) img->SetPicture(icons[index]);
    // The tint list may be shorter than the icon list; the disc then keeps the colour it has.
    if (ui::Image* bg = view_.iconBackground.get(); bg && index < view_.categoryTints.size())
        bg->SetColor(view_.categoryTints[index]);
}

void ActivityCardBehavior::TaskOnClick() {
    ActivityDetailManager* d = ad_Manager_.get();
    // Asked for again at the tap, because the manager may have woken after this card's Start, or
    // the earlier one may be gone.
    if (!d) d = (ad_Manager_ = ActivityDetailManager::instance).get();
    if (!d) {
        log::Line("No activity detail to open from a feed card");
        return;
    }
    d->OpenFromFeed();
}

}  // namespace ab
