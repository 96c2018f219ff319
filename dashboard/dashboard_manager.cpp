/*
 * Chooses the kid to show from the published kid list, fills the page with that kid's record and
 * keeps the online status fresh. RefreshDashboard and the selector both end in SetUserInfo, which
 * starts a status request when the kid changes; Update sends the next one after a pause. The
 * status request, entry animation, hint bounce and favourites request each have a task handle that
 * is stopped before a new run starts, so two runs never write to the same widgets. SetView has to
 * come before Start, which binds the category buttons found in the view.
 */
#include "dashboard/dashboard_manager.hpp"

#include <algorithm>

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/kid_display.hpp"
#include "core/network_constants.hpp"
#include "core/save_information.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "dashboard/dashboard_category_behavior.hpp"
#include "dashboard/dashboard_favorites.hpp"
#include "dashboard/dashboard_format.hpp"
#include "dashboard/dashboard_kid_behavior.hpp"
#include "dashboard/widget_ops.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "protocol/params.hpp"
#include "protocol/records/dashboard.hpp"
#include "shell/main_menu_manager.hpp"

namespace ab {

using dashboard::SetLabel;
using dashboard::SetShown;

namespace {

constexpr const char* kFavoritesError = "Beklenmedik bir hata oluştu!";
constexpr const char* kStartButtonLabel = "Kullanmaya Başla!";

void SetScale(const engine::Ref<ui::RectTransform>& rt, ui::Vec3 s) {
    if (ui::RectTransform* r = rt.get()) r->SetLocalScale(s);
}

// A missing transform counts as unscaled, so the animations can interpolate without testing for
// it.
ui::Vec3 ScaleOf(const engine::Ref<ui::RectTransform>& rt) {
    ui::RectTransform* r = rt.get();
    return r ? r->localScale() : ui::Vec3{1, 1, 1};
}

}  // namespace

void DashboardManager::SetView(View view) {
    ViewCheck check("DashboardManager");
    for (int i = 0; i < kCategoryCount; ++i)
        check.Require("dashButtons", view.dashButtons[i])
            .Require("buttonImages", view.buttonImages[i])
            .Require("rankTexts", view.rankTexts[i]);
    check.Require("dashPanel", view.dashPanel)
        .Require("kidAvatar", view.kidAvatar)
        .Require("kidNameText", view.kidNameText)
        .Require("playtimeText", view.playtimeText)
        .Require("statusText", view.statusText)
        .RequireNonEmpty("avatarIcons", view.avatarIcons)
        .Require("avatarButton", view.avatarButton)
        .Require("selectKidPanel", view.selectKidPanel)
        .Require("selectKidTemplate", view.selectKidTemplate)
        .Require("selectKidTransform", view.selectKidTransform)
        .Require("multUserIcon", view.multUserIcon)
        .Require("noKidFound", view.noKidFound)
        .Require("loading", view.loading)
        .Require("dashLockPanel", view.dashLockPanel)
        .Require("dashLockButtonText", view.dashLockButtonText)
        .Require("buttonToBounce", view.buttonToBounce)
        .Require("favoriteImage", view.favoriteImage)
        .Require("favoriteTitle", view.favoriteTitle)
        .Require("favoriteTemplate", view.favoriteTemplate)
        .Require("favoritesParent", view.favoritesParent)
        .Require("noFavoriteFound", view.noFavoriteFound)
        .Require("favoriteLoading", view.favoriteLoading)
        .Require("menu", view.menu);
    view_ = std::move(view);
}

void DashboardManager::Awake() {
    instance = this;
}

void DashboardManager::OnDestroy() {
    // A newer manager may have put itself here since; its entry must survive the end of this one.
    if (instance.get() == this) instance = nullptr;
}

void DashboardManager::Start() {
    clicks_.clear();
    for (int i = 0; i < kCategoryCount; ++i)
        if (ui::Button* b = view_.dashButtons[i].get())
            clicks_.push_back(b->onClick.AddListener([this, i] { TaskOnClick(i); }));
}

double DashboardManager::Now() const {
    return engine().time().time();
}

void DashboardManager::Update() {
    // The flag is set after an answer was handled, never while a request is running, so requests
    // do not overlap and the pause counts from the answer. With 180 s, an answer handled at 100 is
    // followed by a request in the first frame after 280.
    if (doRefresh_ && dashboard::StatusRefreshDue(Now(), refreshTimer_, kidStatusRefreshTime)) {
        doRefresh_ = false;
        StartStatusRefresher(currentKidID_);
    }
}

// ---- refresh and the default kid

void DashboardManager::SetMultUserIcon(const KidList& kids) {
    SetShown(view_.multUserIcon, kids && kids->a.size() > 1);
}

// With no kid chosen it picks one; with an empty or absent list it shows the note and stops the
// refresher. If the shown record is still in the list, just the animation replays, otherwise the
// first kid of the new list takes over. The guidance is brought up to date in each of these cases.
void DashboardManager::RefreshDashboard() {
    KidList kids = GameInstanceInformation::connectedKids;
    SetMultUserIcon(kids);
    if (!kidUserSet_) {
        AdjustSelectKidPanel();
    } else if (!kids || kids->a.empty()) {
        SetShown(view_.noKidFound, true);
        StopRefresher();
    } else {
        // The same record object, not an equal one: a fetched list holds new records.
        const protocol::ConnectedKid* shown = currentKid_.get();
        // Comparing addresses works because currentKid_ shares ownership of the list it came from.
        // That old list stays in memory, so a new one cannot reuse its addresses.
        bool listed = std::any_of(kids->a.begin(), kids->a.end(),
                                  [shown](const protocol::ConnectedKid& k) { return &k == shown; });
        if (listed) {
            RestartEntryAnimation();
        } else {
            // Without this reset, AdjustSelectKidPanel would return early when the new list starts
            // with the same `I`, and the page would go on showing the old record.
            kidUserSet_ = false;
            AdjustSelectKidPanel();
        }
    }
    if (GameInstanceInformation::displayedDashTip) SetShown(view_.dashLockPanel, false);
    if (GameInstanceInformation::displayedDashTutorial) {
        showTutorial_ = false;
    } else {
        // A second bounce beside the first would have both scaling the same button.
        StopTask(hintBounce_);
        hintBounce_ = StartTask(DisplayDashTutorial());
    }
}

void DashboardManager::AdjustSelectKidPanel() {
    KidList kids = GameInstanceInformation::connectedKids;
    // A null list means nothing was published yet, which is different from an empty list. The note
    // about missing kids appears at this point unless the user record says there is a kid; then
    // the wait starts.
    if (!kids) {
        const auto& user = GameInstanceInformation::currentUser;
        SetShown(view_.noKidFound, !(user && user->hasKid));
        StopRefresher();
        (void)StartTask(WaitForConnectedKids());
        return;
    }
    SetShown(view_.loading, false);
    if (!kids->a.empty()) {
        SetShown(view_.noKidFound, false);
        if (kidUserSet_ && currentKidID_ == kids->a.front().I) {
            log::Line("Single Kid user detected! Resuming...");
            return;
        }
        // Shares ownership of the whole list while pointing at one element, so the record stays
        // valid after another list is published.
        SetUserInfo(KidRecord(kids, &kids->a.front()));
    } else {
        SetShown(view_.noKidFound, true);
        StopRefresher();
    }
}

// Looks for the list once per frame, then calls AdjustSelectKidPanel again. Nothing suspends
// between the test and that call, so the call finds the list and hides the loading panel.
engine::Task DashboardManager::WaitForConnectedKids() {
    SetShown(view_.loading, true);
    for (;;) {
        KidList kids = GameInstanceInformation::connectedKids;
        if (kids) {
            SetMultUserIcon(kids);
            AdjustSelectKidPanel();
            co_return;
        }
        log::Line("Waiting for connected kids");
        co_await engine::NextFrame{};
    }
}

// ---- showing a kid

ui::Picture DashboardManager::AvatarPicture(int32_t avatar) const {
    // Returns before AvatarPictureIndex could be asked for a position among zero pictures.
    if (view_.avatarIcons.empty()) return {};
    return view_.avatarIcons[static_cast<std::size_t>(
        AvatarPictureIndex(avatar, view_.avatarIcons.size()))];
}

void DashboardManager::SetUserInfo(KidRecord kid) {
    if (!kid) return;
    // Has to run before currentKidID_ is overwritten. Choosing the kid already shown keeps the
    // status text and its pause; another kid clears the text at once, so the old status never
    // stands beside the new name.
    if (kid->I != currentKidID_) {
        SetLabel(view_.statusText, "");
        StartStatusRefresher(kid->I);
    }
    currentKidID_ = kid->I;
    currentKid_ = kid;
    if (ui::Image* a = view_.kidAvatar.get()) {
        a->SetPicture(AvatarPicture(kid->AVATAR));
        // Undoes hideColor, which ShowSelectKidPanel put on the avatar.
        a->SetColor(ui::Color::White());
    }
    SetLabel(view_.playtimeText, kid->PLAYTIMEAVG.empty() ? "..." : kid->PLAYTIMEAVG.str());
    // Labels beyond the kid's rank texts keep theirs; texts beyond the labels are not shown.
    std::size_t ranks = std::min<std::size_t>(kid->RANKS.size(), kCategoryCount);
    for (std::size_t i = 0; i < ranks; ++i) SetLabel(view_.rankTexts[i], kid->RANKS[i]);
    SetLabel(view_.kidNameText, dashboard::KidNameText(kid->N.str()));
    kidUserSet_ = true;
    SetShown(view_.selectKidPanel, false);
    RestartEntryAnimation();
}

// ---- kid selector

void DashboardManager::ShowSelectKidPanel() {
    KidList kids = GameInstanceInformation::connectedKids;
    // There is nothing to choose between with fewer than two kids, so a tap on the avatar then
    // just hides the badge.
    if (!kids || kids->a.size() < 2) {
        SetShown(view_.multUserIcon, false);
        return;
    }
    SetShown(view_.noKidFound, false);
    // Avatar and name stay blank while the selector is open. SetUserInfo restores both, which is
    // why closing without a choice also goes through it.
    if (ui::Image* a = view_.kidAvatar.get()) a->SetColor(hideColor);
    SetLabel(view_.kidNameText, "");
    SetShown(view_.selectKidPanel, true);
    // The entries are built anew on each opening, because the list may have changed since the last
    // one.
    for (auto& obj : selectKidObjs_) engine::Destroy(obj);
    selectKidObjs_.clear();
    ui::RectTransform* list = view_.selectKidTransform.get();
    if (!list) return;
    list->SetAnchoredPosition({0, 0});
    for (const protocol::ConnectedKid& k : kids->a) {
        DashboardKidBehavior* entry = view_.selectKidTemplate(list->gameObject());
        if (!entry) continue;
        entry->AdjustSelf(KidRecord(kids, &k), AvatarPicture(k.AVATAR));
        selectKidObjs_.emplace_back(&entry->gameObject());
    }
}

// ---- online status

void DashboardManager::StartStatusRefresher(int32_t kidID) {
    // An answer still on its way for the previous kid would otherwise overwrite the new kid's
    // status.
    StopTask(statusRequest_);
    doRefresh_ = false;
    statusRequest_ = StartTask(GetKidStatus(kidID));
}

void DashboardManager::StopRefresher() {
    StopTask(statusRequest_);
    // Stopping the request is not enough: with the flag still set, Update would start another one.
    doRefresh_ = false;
}

// Sends one request and ends. The repetition comes from Update, which reads the flag and time left
// here.
engine::Task DashboardManager::GetKidStatus(int32_t kidID) {
    std::string params = protocol::ParamBuilder().Add("a", kidID).Str();
    // A background refresh: a failed request shows no dialog and is tried again with the next
    // period, as an answer with `err` is.
    CallOptions options;
    options.quiet = true;
    auto answer = co_await Call<protocol::KidOnlineStatus>(
        NetworkConstants::GetInstance().apiKey_GETKIDONLINESTATUS, params, options);
    // Leaves doRefresh_ false, so a rejected session ends the repetition until
    // StartStatusRefresher is called again.
    if (answer.failure == CallFailure::SessionRejected) co_return;
    if (answer && answer->err.empty()) SetLabel(view_.statusText, dashboard::StatusMarkup(*answer));
    // Flag and time are set with no suspension between them, so Update cannot see the flag
    // together with an outdated time.
    doRefresh_ = true;
    refreshTimer_ = Now();
}

// ---- entry animation

void DashboardManager::RestartEntryAnimation() {
    StopTask(entryAnimation_);
    entryAnimation_ = StartTask(DashboardAnimation());
}

// Fades in the five tiles one after another, 0.2 s each, then the rank texts together over 0.5 s:
// about 1.5 s in total, plus the frames in which a tile finishes.
engine::Task DashboardManager::DashboardAnimation() {
    const double fadeTime = 0.2;
    const ui::Color buttonHide{10, 10, 10, 0};
    const ui::Color textHide{255, 255, 255, 0};
    const ui::Vec3 pulse{1.1f, 1.1f, 1.1f}, one{1, 1, 1};
    // A run stopped halfway leaves scale and colours where they were, so each run begins by
    // resetting them.
    SetScale(view_.avatarButton, one);
    for (auto& img : view_.buttonImages)
        if (ui::Image* i = img.get()) i->SetColor(buttonHide);
    for (auto& label : view_.rankTexts)
        if (ui::Text* t = label.get()) t->SetColor(textHide);
    std::size_t index = 0;
    bool outward = false;
    double start = Now();
    while (index < view_.buttonImages.size()) {
        double elapsed = Now() - start;
        ui::Image* img = view_.buttonImages[index].get();
        if (elapsed < fadeTime) {
            float t = static_cast<float>(elapsed / fadeTime);
            if (img) img->SetColor(ui::Lerp(buttonHide, ui::Color::White(), t));
            // Interpolates from the current scale, not from a stored start, so the steps add up
            // within a phase. Tiles 1, 3 and 5 aim at 1 and tiles 2 and 4 at 1.1, which makes the
            // avatar pulse twice.
            SetScale(view_.avatarButton,
                     ui::Lerp(ScaleOf(view_.avatarButton), outward ? pulse : one, t));
        } else {
            if (img) img->SetColor(ui::Color::White());
            ++index;
            outward = !outward;
            start = Now();
        }
        co_await engine::NextFrame{};
    }
    for (auto& img : view_.buttonImages)
        if (ui::Image* i = img.get()) i->SetColor(ui::Color::White());
    const double textTime = 0.5;
    start = Now();
    while (Now() - start < textTime) {
        float t = static_cast<float>((Now() - start) / textTime);
        for (auto& label : view_.rankTexts)
            if (ui::Text* l = label.get()) l->SetColor(ui::Lerp(textHide, ui::Color::White(), t));
        co_await engine::NextFrame{};
    }
    for (auto& label : view_.rankTexts)
        if (ui::Text* l = label.get()) l->SetColor(ui::Color::White());
    SetScale(view_.avatarButton, one);
}

// ---- category buttons and the first-use guidance

void DashboardManager::TaskOnClick(int index) {
    if (!kidUserSet_) return;
    if (DashboardCategoryBehavior* p = view_.dashPanel.get())
        p->AdjustPanel(currentKidID_, index + 1);
    // The first tap on a category shows the tip over the opened panel and stores that it was
    // shown; later taps skip this.
    if (!GameInstanceInformation::displayedDashTip) {
        SetLabel(view_.dashLockButtonText, kStartButtonLabel);
        SetShown(view_.dashLockPanel, true);
        GameInstanceInformation::displayedDashTip = true;
        SaveInformation::SaveSpecificInformation(Information::displayedDashTip);
    }
    if (!GameInstanceInformation::displayedDashTutorial) {
        GameInstanceInformation::displayedDashTutorial = true;
        SaveInformation::SaveSpecificInformation(Information::displayedDashTutorial);
    }
    // The bounce task sees this in its next frame, puts the button back to scale 1 and ends.
    // Stopping the task here would leave the button at a size in between.
    showTutorial_ = false;
}

// Swings the hint button between 1 and 1.1, turning round each second, until a category was
// opened.
engine::Task DashboardManager::DisplayDashTutorial() {
    const ui::Vec3 target{1.1f, 1.1f, 1.1f}, one{1, 1, 1};
    const double halfPeriod = 1;
    SetScale(view_.buttonToBounce, one);
    bool growing = true;
    showTutorial_ = true;
    double start = Now();
    for (;;) {
        if (!showTutorial_) {
            SetScale(view_.buttonToBounce, one);
            co_return;
        }
        // Takes effect one frame later, at the test above, which resets the scale before leaving.
        showTutorial_ = !GameInstanceInformation::displayedDashTutorial;
        double elapsed = Now() - start;
        if (elapsed >= halfPeriod) {
            growing = !growing;
            start = Now();
        } else {
            float t = static_cast<float>(elapsed / halfPeriod);
            SetScale(view_.buttonToBounce,
                     ui::Lerp(ScaleOf(view_.buttonToBounce), growing ? target : one, t));
        }
        log::Line("----------------------BOUNCING BUTTON!");
        co_await engine::NextFrame{};
    }
}

// ---- favourites

void DashboardManager::GetFavorites(int category) {
    // Comes first, so a late answer for the previous category cannot add its rows to the page
    // being prepared.
    StopTask(favoritesRequest_);
    for (auto& obj : favoriteObjs_) engine::Destroy(obj);
    favoriteObjs_.clear();
    // An unknown number keeps the previous picture and title, yet the page opens and the request
    // is sent.
    if (const dashboard::FavoritesCategory* c = dashboard::FavoritesCategoryOf(category)) {
        if (ui::Image* img = view_.favoriteImage.get())
            img->SetPicture(view_.categorySprites[static_cast<std::size_t>(c->picture)]);
        SetLabel(view_.favoriteTitle, c->title);
    }
    if (MainMenuManager* m = view_.menu.get()) m->OpenDashFavoritesPanel();
    favoritesRequest_ = StartTask(FetchFavorites(category));
}

engine::Task DashboardManager::FetchFavorites(int category) {
    SetShown(view_.noFavoriteFound, false);
    // A local of the coroutine, so the busy state covers the wait and ends on each of the exits
    // below.
    BusyScope busy(favoritesBusy_, view_.favoriteLoading);
    std::string params = protocol::ParamBuilder().Add("a", currentKidID_).Add("b", category).Str();
    auto answer = co_await Call<protocol::KidFavorites>(
        NetworkConstants::GetInstance().apiKey_GETKIDFAVORITES, params);
    if (!answer) co_return;  // the parent sees the transport's message
    if (!answer->err.empty()) {
        // Back on the main page, behind the message: the favourites page has nothing to show.
        if (MainMenuManager* m = view_.menu.get()) m->OpenMainPanel();
        ShowMessage(kFavoritesError);
    } else if (answer->c.empty()) {
        SetShown(view_.noFavoriteFound, true);
    } else {
        SetShown(view_.noFavoriteFound, false);
        engine::GameObject* parent = view_.favoritesParent.get();
        for (const auto& row : dashboard::FavoriteRows(answer->c.str())) {
            DashboardFavorites* f = parent ? view_.favoriteTemplate(*parent) : nullptr;
            if (!f) break;
            f->SetPlayVideo(playVideo_);
            f->AdjustSelf(row.rank, row.description, row.key, category);
            // Remembered so that the next GetFavorites can destroy the row.
            favoriteObjs_.emplace_back(&f->gameObject());
        }
    }
}

}  // namespace ab
