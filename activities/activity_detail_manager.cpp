/*
 * Loads a kid's activity rows page by page into a scroll list, groups them under date headers and
 * runs the question that blocks or unblocks a video. GetDetails does the loading: it asks with the
 * current kid and lastOrderID_, builds headers and rows through the view's templates, and leaves
 * currentDDHeader_ set so that the next page can go on under the last header. ClearList resets
 * that shared state before a reload. Rows find the manager through the static instance and lend it
 * their confirm action through BindConfirm, so one question panel serves them. UpdateCanvas then
 * measures the list at the end of the frame.
 */
#include "activities/activity_detail_manager.hpp"

#include <algorithm>

#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "core/network_proxy.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/canvas.hpp"
#include "protocol/params.hpp"
#include "shell/main_menu_manager.hpp"
#include "ui/dropdown_header.hpp"

namespace ab {

namespace {

void SetShown(const engine::Ref<engine::GameObject>& go, bool shown) {
    if (engine::GameObject* g = go.get()) g->SetActive(shown);
}

}  // namespace

// ---- ActivityDetailManager

void ActivityDetailManager::SetView(View view) {
    // kidNameText and currentKidName are not checked, because OpenMenu does without the name when
    // either is absent.
    ViewCheck("ActivityDetailManager")
        .Require("hidePanel", view.hidePanel)
        .Require("panelText", view.panelText)
        .Require("confirmButton", view.confirmButton)
        .Require("rejectButton", view.rejectButton)
        .Require("rowTemplate", view.rowTemplate)
        .Require("dateHeaderTemplate", view.dateHeaderTemplate)
        .Require("scrollPanelTransform", view.scrollPanelTransform)
        .Require("fitter", view.fitter)
        .Require("noDetailFoundText", view.noDetailFoundText)
        .Require("loading", view.loading)
        .Require("loadMore", view.loadMore)
        .Require("menu", view.menu)
        .Require("currentKidID", view.currentKidID);
    view_ = std::move(view);
}

void ActivityDetailManager::Awake() {
    if (!instance) instance = this;
}

void ActivityDetailManager::OnDestroy() {
    // Only the manager that holds the place gives it up; destroying a second one leaves the first
    // reachable.
    if (instance.get() == this) instance = nullptr;
}

void ActivityDetailManager::Start() {
    if (engine::GameObject* more = view_.loadMore.get()) {
        loadMoreButton_ = more->GetComponent<ui::Button>();
        if (ui::Button* b = loadMoreButton_.get())
            loadMoreClick_ = b->onClick.AddListener([this] { LoadMore(); });
        else
            log::Line("The activity detail's load-more control has no button");
    }
    SetShown(view_.loadMore, false);
    if (ui::Button* b = view_.rejectButton.get())
        rejectClick_ = b->onClick.AddListener([this] { CloseHidePanel(); });
}

int32_t ActivityDetailManager::CurrentKidID() const {
    // 0 means no kid, the same value loadedKidID_ has before the first page.
    return view_.currentKidID ? view_.currentKidID() : 0;
}

void ActivityDetailManager::ClearList() {
    for (auto& obj : detailCards_) {
        // Rows under a header go with it; hidden now, they are never drawn beside new ones.
        if (engine::GameObject* g = obj.get()) g->SetActive(false);
        engine::Destroy(obj);
    }
    detailCards_.clear();
    // The header references go together with the objects. If they stayed, a first row without a
    // date would be put under a header that is about to be destroyed.
    currentDropdown_.reset();
    currentDDHeader_.reset();
    lastDate_.clear();
    SetShown(view_.loadMore, false);
    lastOrderID_ = 0;
    // GetDetails hides this again when it starts, so the notice lasts only if no load follows the
    // clearing.
    SetShown(view_.noDetailFoundText, true);
}

void ActivityDetailManager::GetActivityDetails() {
    // While a page is on its way the whole call is dropped, including the opening of the panel.
    if (waitForResponse_) return;
    ClearList();
    // Opened before the answer is there, so the loading sign is seen while the page is on its way.
    OpenMenu();
    StartTask(GetDetails());
}

void ActivityDetailManager::OpenMenu() {
    if (MainMenuManager* m = view_.menu.get())
        m->OpenActivityDetailPanel();
    else
        log::Line("No main menu to open the activity detail with");
    if (ui::RectTransform* list = view_.scrollPanelTransform.get())
        list->SetAnchoredPosition({0, 0});
    if (ui::Text* t = view_.kidNameText.get(); t && view_.currentKidName)
        t->SetText(view_.currentKidName());
}

void ActivityDetailManager::OpenFromFeed() {
    // The list may hold nothing yet, or the rows of a kid the dashboard no longer shows.
    if (loadedKidID_ == 0 || loadedKidID_ != CurrentKidID())
        GetActivityDetails();
    else
        OpenMenu();
}

void ActivityDetailManager::Refresh() {
    // The page on its way is abandoned; its busy state goes with it.
    StopAllTasks();
    // Has to come after the stop, or a page still running could add its rows to the emptied list.
    ClearList();
    waitForResponse_ = false;
    SetShown(view_.loadMore, false);
    lastOrderID_ = 0;
    StartTask(GetDetails());
}

void ActivityDetailManager::LoadMore() {
    // No offset is passed: GetDetails continues from lastOrderID_, and the rows already shown
    // stay.
    if (!waitForResponse_) StartTask(GetDetails());
}

void ActivityDetailManager::CloseHidePanel() {
    SetShown(view_.hidePanel, false);
}

void ActivityDetailManager::BindConfirm(std::function<void()> confirm) {
    if (ui::Button* b = view_.confirmButton.get()) {
        // The action of the row asked about before is dropped first, so that one confirmation acts
        // for one video.
        b->onClick.RemoveAllListeners();
        b->onClick.Bind(std::move(confirm));
    }
}

void ActivityDetailManager::PlaceBeforeLoadMore(engine::GameObject* go) {
    // The load-more control stays the last thing in the list.
    engine::GameObject* more = view_.loadMore.get();
    // The control is moved only when it shares a container with the new object. The object itself
    // stays where it was added; sending the control to the end is what puts the object ahead of
    // it.
    if (!go || !more || more->parent() != go->parent()) return;
    more->SetAsLastSibling();
}

engine::Task ActivityDetailManager::GetDetails() {
    // Reset on every way out (also when Refresh abandons the page), so the list never stays
    // locked by a page that did not come.
    BusyScope busy(waitForResponse_);
    bool asking = false;
    BusyScope loading(asking, view_.loading);
    SetShown(view_.noDetailFoundText, false);
    // Read once before the wait, so that loadedKidID_ names the kid the rows were asked for, even
    // if the dashboard switches to another kid meanwhile.
    const int32_t kid = CurrentKidID();
    std::string params =
        protocol::ParamBuilder().Add("a", kid).Add("b", lastOrderID_).Add("c", rowCount).Str();
    auto answer = co_await Call<protocol::ActivityDetailData>(
        NetworkConstants::GetInstance().apiKey_GETKIDACTIONS, params);
    loading.End();
    // Without an answer the rows, the last header and lastOrderID_ stay as they are, so the next
    // LoadMore asks for the same page again.
    if (!answer) co_return;
    ad_Data_ = std::move(*answer);
    loadedKidID_ = kid;
    if (ad_Data_.err.empty()) {
        auto& rows = ad_Data_.d;
        // The notice stands for an empty list: a later page that brings nothing leaves the
        // rows above it without a "nothing found" under them.
        SetShown(view_.noDetailFoundText, rows.empty() && detailCards_.empty());
        // Null once the scroll content is gone; the rows are then skipped one by one further down.
        engine::GameObject* list =
            view_.scrollPanelTransform ? &view_.scrollPanelTransform.get()->gameObject() : nullptr;
        for (auto& row : rows) {
            std::string why;
            // A row that could not be prepared is logged and still shown with what it holds.
            if (!row.PrepareObject(&why)) log::Line("Activity detail row kept as read: " + why);
            engine::GameObject* parent = nullptr;
            // The grouping follows the order of the rows. Dates "A", "", "", "B", "" give a header
            // A with three rows and a header B with two. The header references outlive the call,
            // so a next page starting with "" goes on under B.
            if (row.dateInfo.empty()) {
                if (DropdownHeader* h = currentDDHeader_.get()) {
                    parent = h->contentMenu ? &h->contentMenu.get()->gameObject() : nullptr;
                    engine::GameObject* header = currentDropdown_.get();
                    // ClearList reaches the rows under a header only through the header's own
                    // entry in detailCards_, so the entry must exist; the search keeps it from
                    // being added twice.
                    if (header &&
                        std::none_of(detailCards_.begin(), detailCards_.end(),
                                     [header](const auto& r) { return r.get() == header; }))
                        detailCards_.emplace_back(header);
                } else {
                    // Rows that come before any date header stand directly in the list.
                    parent = list;
                }
            } else if (list) {
                lastDate_ = row.dateInfo.str();
                engine::GameObject* header = view_.dateHeaderTemplate(*list);
                DropdownHeader* dd = header ? header->GetComponent<DropdownHeader>() : nullptr;
                if (header) {
                    PlaceBeforeLoadMore(header);
                    detailCards_.emplace_back(header);
                }
                // Set even when the template returned null: later rows without a date then go
                // directly into the list and not under the previous date.
                currentDropdown_ = header;
                currentDDHeader_ = dd;
                if (dd) {
                    if (ui::Text* t = dd->headerText.get()) t->SetText(lastDate_);
                    parent = dd->contentMenu ? &dd->contentMenu.get()->gameObject() : nullptr;
                }
            }
            // With no container for it the row is not built, yet it still counts towards
            // lastOrderID_ below.
            if (!parent) continue;
            engine::GameObject* made = view_.rowTemplate(*parent);
            if (!made) continue;
            // Only rows standing directly in the list get an entry of their own; a row inside a
            // header's content is destroyed along with that header.
            if (parent == list) {
                PlaceBeforeLoadMore(made);
                detailCards_.emplace_back(made);
            }
            if (auto* b = made->GetComponent<ActivityDetailBehavior>()) b->AdjustSelf(row);
        }
        // A page as long as asked for may have a successor: 12 of 12 rows shows the control, 5 of
        // 12 hides it.
        SetShown(view_.loadMore, static_cast<int>(rows.size()) >= rowCount);
        // Works as an offset, the number of rows received so far: after two full pages it is 24
        // and the next request starts there.
        lastOrderID_ += static_cast<int32_t>(rows.size());
    }
    UpdateContentFitter();
}

// Static, so that a date header can ask for a new measurement without holding the manager. Nothing
// happens when no manager lives or when it is inactive or disabled.
void ActivityDetailManager::UpdateContentFitter() {
    if (ActivityDetailManager* m = instance.get(); m && m->isActiveAndEnabled())
        m->StartTask(m->UpdateCanvas());
}

engine::Task ActivityDetailManager::UpdateCanvas() {
    // Waits until the frame is done, so that rows added, hidden or folded during it are all
    // counted in the new size.
    co_await engine::EndOfFrame{};
    ui::ContentSizeFitter* fitter = view_.fitter.get();
    if (!fitter) co_return;
    // The fitter is switched on just for this measurement. The pending canvas changes are flushed
    // first, then the height is set and the layout rebuilt; left on, the fitter would take part in
    // later layout passes too.
    fitter->SetEnabled(true);
    ui::Canvas::ForceUpdateCanvases();
    fitter->SetLayoutVertical();
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(ui::RectOf(&fitter->gameObject()));
    fitter->SetEnabled(false);
}

// ---- ActivityDetailBehavior

void ActivityDetailBehavior::SetView(View view) {
    ViewCheck("ActivityDetailBehavior")
        .Require("descText", view.descText)
        .Require("durationText", view.durationText)
        .Require("dateText", view.dateText)
        .Require("categoryIcon", view.categoryIcon)
        .RequireNonEmpty("categoryIcons", view.categoryIcons)
        .Require("activityButton", view.activityButton)
        .Require("playIcon", view.playIcon)
        .Require("hideButton", view.hideButton);
    view_ = std::move(view);
}

// Callers have to handle null; the log line is written here so they need not write their own.
ActivityDetailManager* ActivityDetailBehavior::Manager() const {
    ActivityDetailManager* m = ActivityDetailManager::instance.get();
    if (!m) log::Line("No activity detail manager for a row");
    return m;
}

void ActivityDetailBehavior::AdjustSelf(const protocol::ActivityDetail& aDetail) {
    // The row keeps its own record, because ad_Data_ is replaced by the next page while this row's
    // buttons still need the item key.
    activityDetail_ = aDetail;
    if (ui::Text* t = view_.descText.get()) t->SetText(aDetail.descInfo.str());
    if (ui::Text* t = view_.durationText.get()) t->SetText(aDetail.durationInfo.str());
    if (ui::Text* t = view_.dateText.get()) t->SetText(aDetail.playTime.str());
    categoryID_ = aDetail.categoryID;
    const auto& icons = view_.categoryIcons;
    size_t index = 0;
    // Category 3 takes index 2. An unknown category takes index 0, which exists only if there are
    // icons at all, hence the test for an empty list before the picture is set.
    if (categoryID_ >= 1 && static_cast<size_t>(categoryID_) <= icons.size()) {
        index = static_cast<size_t>(categoryID_ - 1);
    } else {
        log::Line("Activity detail category " + std::to_string(categoryID_) +
                  " has no icon; the first is used");
    }
    if (ui::Image* img = view_.categoryIcon.get(); img && !icons.empty())
        img->SetPicture(icons[index]);
    if (ui::Image* bg = view_.iconBackground.get(); bg && index < view_.categoryTints.size())
        bg->SetColor(view_.categoryTints[index]);
    // Categories 3 to 5 show the play icon and the hide button, while 1, 2, 6 and 7 hide them. For
    // a number outside 1 to 7 both keep the state they were built with.
    if (categoryID_ >= 1 && categoryID_ <= 7) {
        const bool video = IsVideoCategory(categoryID_);
        if (engine::GameObject* p = view_.playIcon.get()) p->SetActive(video);
        if (ui::Button* h = view_.hideButton.get()) h->gameObject().SetActive(video);
    }
    // Connected here and not at start, so a row reacts to taps only once it has its record.
    if (ui::Button* b = view_.activityButton.get())
        rowClick_ = b->onClick.AddListener([this] { OpenActivityContent(); });
    if (ui::Button* b = view_.hideButton.get())
        hideClick_ = b->onClick.AddListener([this] { OpenHidePanel(); });
}

void ActivityDetailBehavior::OpenActivityContent() {
    if (!IsVideoCategory(categoryID_)) return;
    ActivityDetailManager* m = Manager();
    if (!m) return;
    if (activityDetail_.itemID.empty()) {
        log::Line("Activity detail row without an item key: nothing to play");
        return;
    }
    if (m->playVideo())
        m->playVideo()(categoryID_, activityDetail_.itemID.str());
    else
        log::Line("No video player in this scene");
}

void ActivityDetailBehavior::OpenHidePanel() {
    StartTask(AskVideoStatus());
}

engine::Task ActivityDetailBehavior::AskVideoStatus() {
    ActivityDetailManager* m = Manager();
    if (!m) co_return;
    // The manager may be destroyed while the answer is awaited, so it is held by a reference that
    // is looked at again afterwards.
    engine::Ref<ActivityDetailManager> manager = m;
    std::string question;
    BusyScope busy(statusQuery_);
    std::string params = protocol::ParamBuilder()
                             .Add("a", m->CurrentKidID())
                             .Add("b", activityDetail_.itemID.str())
                             .Str();
    auto answer = co_await Call<protocol::VideoStatus>(
        NetworkConstants::GetInstance().apiKey_GETVIDEODISABLESTATUS, params);
    // Nothing came back: the parent has seen why, and there is no state to ask about.
    if (!answer) co_return;
    videoStatus_ = std::move(*answer);
    if (videoStatus_.err.empty()) {
        // The question offers the opposite of the current state: 0 asks whether to block the
        // video, 1 whether to lift the block.
        if (videoStatus_.c == 0)
            question = kBlockVideoQuestion;
        else if (videoStatus_.c == 1)
            question = kUnblockVideoQuestion;
    }
    ActivityDetailManager* live = manager.get();
    if (!live) co_return;
    // The confirm button keeps this action longer than the row may live, for instance when a
    // refresh clears the list under the open question. The reference then gives null and the tap
    // does nothing for the row.
    engine::Ref<ActivityDetailBehavior> self = this;
    // Action, text and panel are set together with no wait between them, so when two rows have
    // asked, the text and the action belong to the same row.
    live->BindConfirm([self] {
        if (ActivityDetailBehavior* row = self.get()) row->ConfirmHide();
    });
    if (ui::Text* t = live->view().panelText.get()) t->SetText(question);
    SetShown(live->view().hidePanel, true);
    log::Line("hide panel");
}

void ActivityDetailBehavior::ConfirmHide() {
    ActivityDetailManager* m = Manager();
    if (!m) return;
    std::string params = protocol::ParamBuilder()
                             .Add("a", m->CurrentKidID())
                             .Add("b", activityDetail_.itemID.str())
                             .Str();
    SendAndForget(std::make_shared<NetworkProxy>(),
                  NetworkConstants::GetInstance().apiKey_SETVIDEODISABLESTATUS, params, this);
    // Closes without waiting for the service's reply. videoStatus_ is not touched, and the next
    // tap on the hide button asks the service for the state anew.
    m->CloseHidePanel();
}

}  // namespace ab
