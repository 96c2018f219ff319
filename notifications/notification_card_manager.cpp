/*
 * Loads the notification feed page by page and builds its cards. Refresh clears the list and asks
 * from key 0, GetAdditionalCards continues from listIndex_, and both run GetActivityCards, a
 * coroutine that fetches one page, adds its cards over several steps and stores the key for the
 * next. waitForResponse_ is shared by all three, so a second load cannot start while cards are
 * still being added. SetView must come before Start, which records the loading notice's position
 * and binds the load-more button.
 */
#include "notifications/notification_card_manager.hpp"

#include <string>

#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectables.hpp"
#include "notifications/ntf_checker.hpp"
#include "protocol/params.hpp"

namespace ab {

namespace {

// Does nothing for an empty reference, which lets callers pass optional view members unchecked.
void SetActive(const engine::Ref<engine::GameObject>& r, bool on) {
    if (engine::GameObject* go = r.get()) go->SetActive(on);
}

}  // namespace

void NotificationCardManager::SetView(View view) {
    ViewCheck("NotificationCardManager")
        .Require("notificationCardTemplate", view.notificationCardTemplate)
        .Require("notificationCardPanel", view.notificationCardPanel)
        .Require("noNotifcationFound", view.noNotifcationFound)
        .Require("loadingText", view.loadingText);
    view_ = std::move(view);
}

void NotificationCardManager::Start() {
    SetActive(view_.noNotifcationFound, true);
    if (engine::GameObject* loading = view_.loadingText.get()) {
        loading->SetActive(false);
        // The position set up in the scene is kept here, and ShowLoading returns the notice to it
        // each time it appears.
        if (ui::RectTransform* rt = ui::RectOf(loading)) loadingTransform_ = rt->anchoredPosition();
    }
    if (engine::GameObject* more = view_.loadMoreObj.get()) {
        loadMoreButton_ = more->GetComponentInChildren<ui::Button>(true);
        if (ui::Button* b = loadMoreButton_.get())
            loadMoreClick_ = b->onClick.AddListener([this] { GetAdditionalCards(); });
        more->SetAsLastSibling();
        more->SetActive(false);
    }
}

void NotificationCardManager::Refresh() {
    // A running load is still appending to cards_, so clearing the list now would mix old and new
    // pages.
    if (waitForResponse_) return;
    SetActive(view_.loadMoreObj, false);
    for (const auto& card : cards_)
        if (engine::GameObject* go = card.get()) engine().Destroy(go);
    cards_.clear();
    if (NTFChecker* c = view_.ntfChecker.get()) c->ShowNTFIndicator(0);
    listIndex_ = 0;
    StartTask(GetActivityCards(0, activityListSize));
}

void NotificationCardManager::GetAdditionalCards() {
    if (waitForResponse_) return;
    SetActive(view_.loadMoreObj, false);
    StartTask(GetActivityCards(listIndex_, activityListSize));
}

void NotificationCardManager::ShowLoading(bool on) {
    SetActive(view_.loadingText, on);
    if (!on) return;
    if (engine::GameObject* loading = view_.loadingText.get())
        if (ui::RectTransform* rt = ui::RectOf(loading)) rt->SetAnchoredPosition(loadingTransform_);
}

engine::Task NotificationCardManager::GetActivityCards(int32_t offsetIndex, int32_t listSize) {
    // Cleared on every way out, also when the transport ends without an answer.
    BusyScope busy(waitForResponse_, view_.loadingText);
    SetActive(view_.noNotifcationFound, false);
    ShowLoading(true);
    co_await engine::EndOfFrame{};

    // Repeated after the frame has ended, to undo any move of the notice made during it.
    ShowLoading(true);
    std::string params = protocol::ParamBuilder().Add("a", offsetIndex).Add("b", listSize).Str();
    auto answer = co_await Call<protocol::NotificationActivityData>(
        NetworkConstants::GetInstance().apiKey_GETFEEDPARENTLIST, params);
    // Without a record the previous data stays in a_Data_; the test below checks the answer first,
    // so an old `err` is not logged for a failed transfer.
    if (answer.record) a_Data_ = *answer.record;
    if (!answer || !a_Data_.err.empty()) {
        // No dialog for the service's own refusal (a failed transfer has shown its message);
        // the cards already shown stay.
        if (answer) log::Line("Notification feed: " + a_Data_.err.str());
        busy.End();
        SetActive(view_.noNotifcationFound, true);
        co_return;
    }
    ShowLoading(false);
    // A copy, because the loop suspends between cards and must not depend on a_Data_ staying
    // unchanged.
    const std::vector<protocol::NotificationActivityInfo> page = a_Data_.c;
    // Only an empty first page means an empty feed; an empty later page just means the end was
    // reached.
    SetActive(view_.noNotifcationFound, offsetIndex == 0 && page.empty());

    for (const auto& info : page) {
        // Looked up again for each card, since the panel may have been destroyed while the
        // coroutine was suspended.
        engine::GameObject* panel = view_.notificationCardPanel.get();
        if (!panel) break;
        engine::GameObject* card = view_.notificationCardTemplate(*panel);
        auto* behavior = card ? card->GetComponent<NotificationCardBehavior>() : nullptr;
        if (!behavior) {
            log::Line("NotificationCardManager: the card template made no card");
            break;
        }
        behavior->SetOpenScreenshot(openScreenshot_);
        behavior->AdjustSelf(info);
        cards_.emplace_back(card);
        // One card per step: the list builds up instead of arriving in one heavy frame.
        co_await engine::FixedStep{};
    }
    // With a page size of 6, six entries show the button and four hide it. If the last page
    // happens to be full, one more request returns an empty page and hides it.
    SetActive(view_.loadMoreObj, static_cast<int32_t>(page.size()) >= listSize);
    // The key is the last entry's `O`, not a count of cards; an empty page keeps the previous key.
    if (!page.empty()) listIndex_ = page.back().O;
}

}  // namespace ab
