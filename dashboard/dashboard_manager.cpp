#include "dashboard/dashboard_manager.hpp"

#include <algorithm>

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "core/save_information.hpp"
#include "core/service_call.hpp"
#include "dashboard/dashboard_category_behavior.hpp"
#include "dashboard/dashboard_favorites.hpp"
#include "dashboard/dashboard_format.hpp"
#include "dashboard/dashboard_kid_behavior.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "kids/kid_format.hpp"
#include "protocol/params.hpp"
#include "protocol/records/dashboard.hpp"
#include "shell/main_menu_manager.hpp"

namespace ab {

namespace {

constexpr const char* kFavoritesError = "Beklenmedik bir hata oluştu!";
constexpr const char* kStartButtonLabel = "Kullanmaya Başla!";

void SetShown(const engine::Ref<engine::GameObject>& go, bool shown) {
    if (engine::GameObject* g = go.get()) g->SetActive(shown);
}

void SetLabel(const engine::Ref<ui::Text>& label, const std::string& text) {
    if (ui::Text* t = label.get()) t->SetText(text);
}

void SetScale(const engine::Ref<ui::RectTransform>& rt, ui::Vec3 s) {
    if (ui::RectTransform* r = rt.get()) r->SetLocalScale(s);
}

ui::Vec3 ScaleOf(const engine::Ref<ui::RectTransform>& rt) {
    ui::RectTransform* r = rt.get();
    return r ? r->localScale() : ui::Vec3{1, 1, 1};
}

template <class T>
void Require(bool& ok, const engine::Ref<T>& part, const char* name) {
    if (part) return;
    log::Line(std::string("DashboardManager view is missing ") + name);
    ok = false;
}

}  // namespace

bool DashboardManager::SetView(View view) {
    view_ = std::move(view);
    bool ok = true;
    for (int i = 0; i < kCategoryCount; ++i) {
        Require(ok, view_.dashButtons[i], "dashButtons");
        Require(ok, view_.buttonImages[i], "buttonImages");
        Require(ok, view_.rankTexts[i], "rankTexts");
    }
    Require(ok, view_.dashPanel, "dashPanel");
    Require(ok, view_.kidAvatar, "kidAvatar");
    Require(ok, view_.kidNameText, "kidNameText");
    Require(ok, view_.playtimeText, "playtimeText");
    Require(ok, view_.statusText, "statusText");
    Require(ok, view_.avatarButton, "avatarButton");
    Require(ok, view_.selectKidPanel, "selectKidPanel");
    Require(ok, view_.selectKidTransform, "selectKidTransform");
    Require(ok, view_.multUserIcon, "multUserIcon");
    Require(ok, view_.noKidFound, "noKidFound");
    Require(ok, view_.loading, "loading");
    Require(ok, view_.dashLockPanel, "dashLockPanel");
    Require(ok, view_.dashLockButtonText, "dashLockButtonText");
    Require(ok, view_.buttonToBounce, "buttonToBounce");
    Require(ok, view_.favoriteImage, "favoriteImage");
    Require(ok, view_.favoriteTitle, "favoriteTitle");
    Require(ok, view_.favoritesParent, "favoritesParent");
    Require(ok, view_.noFavoriteFound, "noFavoriteFound");
    Require(ok, view_.favoriteLoading, "favoriteLoading");
    Require(ok, view_.menu, "menu");
    auto need = [&](bool present, const char* name) {
        if (present) return;
        log::Line(std::string("DashboardManager view is missing ") + name);
        ok = false;
    };
    need(!view_.avatarIcons.empty(), "avatarIcons");
    need(static_cast<bool>(view_.selectKidTemplate), "selectKidTemplate");
    need(static_cast<bool>(view_.favoriteTemplate), "favoriteTemplate");
    need(static_cast<bool>(view_.connectedKids), "connectedKids");
    return ok;
}

void DashboardManager::Awake() {
    instance = this;
}

void DashboardManager::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void DashboardManager::Start() {
    for (int i = 0; i < kCategoryCount; ++i)
        if (ui::Button* b = view_.dashButtons[i].get())
            b->onClick.AddListener([self = engine::Ref<DashboardManager>(this), i] {
                if (DashboardManager* d = self.get()) d->TaskOnClick(i);
            });
}

double DashboardManager::Now() const {
    return engine().time().time();
}

void DashboardManager::Update() {
    if (doRefresh && Now() - refreshTimer > kidStatusRefreshTime) {
        doRefresh = false;
        StartStatusRefresher(currentKidID);
    }
}

// ---- refresh and the default kid

void DashboardManager::SetMultUserIcon(const KidList& kids) {
    SetShown(view_.multUserIcon, kids && kids->a.size() > 1);
}

void DashboardManager::RefreshDashboard() {
    KidList kids = view_.connectedKids ? view_.connectedKids() : nullptr;
    SetMultUserIcon(kids);
    if (!kidUserSet) {
        AdjustSelectKidPanel();
    } else if (!kids || kids->a.empty()) {
        SetShown(view_.noKidFound, true);
        StopRefresher();
    } else {
        // The same record object, not an equal one: a fetched list holds new records.
        const protocol::ConnectedKid* shown = currentKid.get();
        bool listed = std::any_of(kids->a.begin(), kids->a.end(),
                                  [shown](const protocol::ConnectedKid& k) { return &k == shown; });
        if (listed) {
            RestartEntryAnimation();
        } else {
            kidUserSet = false;
            AdjustSelectKidPanel();
        }
    }
    if (GameInstanceInformation::displayedDashTip) SetShown(view_.dashLockPanel, false);
    if (GameInstanceInformation::displayedDashTutorial) {
        showTutorial = false;
    } else {
        StopTask(hintBounce_);
        hintBounce_ = StartTask(DisplayDashTutorial());
    }
}

void DashboardManager::AdjustSelectKidPanel() {
    KidList kids = view_.connectedKids ? view_.connectedKids() : nullptr;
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
        if (kidUserSet && currentKidID == kids->a.front().I) {
            log::Line("Single Kid user detected! Resuming...");
            return;
        }
        SetUserInfo(KidRecord(kids, &kids->a.front()));
    } else {
        SetShown(view_.noKidFound, true);
        StopRefresher();
    }
}

engine::Task DashboardManager::WaitForConnectedKids() {
    SetShown(view_.loading, true);
    for (;;) {
        KidList kids = view_.connectedKids ? view_.connectedKids() : nullptr;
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
    if (view_.avatarIcons.empty()) return {};
    return view_.avatarIcons[static_cast<std::size_t>(
        kids::AvatarPictureIndex(avatar, view_.avatarIcons.size()))];
}

void DashboardManager::SetUserInfo(KidRecord kid) {
    if (!kid) return;
    if (kid->I != currentKidID) {
        SetLabel(view_.statusText, "");
        StartStatusRefresher(kid->I);
    }
    currentKidID = kid->I;
    currentKid = kid;
    if (ui::Image* a = view_.kidAvatar.get()) {
        a->SetPicture(AvatarPicture(kid->AVATAR));
        a->SetColor(ui::Color::White());
    }
    SetLabel(view_.playtimeText, kid->PLAYTIMEAVG.empty() ? "..." : kid->PLAYTIMEAVG.str());
    // Labels beyond the kid's rank texts keep theirs; texts beyond the labels are not shown.
    std::size_t ranks = std::min<std::size_t>(kid->RANKS.size(), kCategoryCount);
    for (std::size_t i = 0; i < ranks; ++i) SetLabel(view_.rankTexts[i], kid->RANKS[i]);
    SetLabel(view_.kidNameText, dashboard::KidNameText(kid->N.str()));
    kidUserSet = true;
    SetShown(view_.selectKidPanel, false);
    RestartEntryAnimation();
}

// ---- kid selector

void DashboardManager::ShowSelectKidPanel() {
    KidList kids = view_.connectedKids ? view_.connectedKids() : nullptr;
    if (!kids || kids->a.size() < 2) {
        SetShown(view_.multUserIcon, false);
        return;
    }
    SetShown(view_.noKidFound, false);
    if (ui::Image* a = view_.kidAvatar.get()) a->SetColor(hideColor);
    SetLabel(view_.kidNameText, "");
    SetShown(view_.selectKidPanel, true);
    for (auto& obj : selectKidObjs) engine::Destroy(obj);
    selectKidObjs.clear();
    ui::RectTransform* list = view_.selectKidTransform.get();
    if (!list) return;
    list->SetAnchoredPosition({0, 0});
    for (const protocol::ConnectedKid& k : kids->a) {
        DashboardKidBehavior* entry = view_.selectKidTemplate(list->gameObject());
        if (!entry) continue;
        entry->AdjustSelf(KidRecord(kids, &k), AvatarPicture(k.AVATAR));
        selectKidObjs.emplace_back(&entry->gameObject());
    }
}

// ---- online status

void DashboardManager::StartStatusRefresher(int32_t kidID) {
    StopTask(statusRequest_);
    doRefresh = false;
    statusRequest_ = StartTask(GetKidStatus(kidID));
}

void DashboardManager::StopRefresher() {
    StopTask(statusRequest_);
    doRefresh = false;
}

engine::Task DashboardManager::GetKidStatus(int32_t kidID) {
    ServiceCall<protocol::KidOnlineStatus> call;
    // A background refresh: a failed request shows no dialog and is tried again with the next
    // period, like an answer with `err`.
    call.Quiet();
    co_await call.Send(NetworkConstants::GetInstance().apiKey_GETKIDONLINESTATUS,
                       protocol::ParamBuilder().Add("a", kidID).Str());
    if (call.failure() == CallFailure::SessionRejected) co_return;
    if (call.ok() && call.record().err.empty())
        SetLabel(view_.statusText, dashboard::StatusMarkup(call.record()));
    doRefresh = true;
    refreshTimer = Now();
}

// ---- entry animation

void DashboardManager::RestartEntryAnimation() {
    StopTask(entryAnimation_);
    entryAnimation_ = StartTask(DashboardAnimation());
}

engine::Task DashboardManager::DashboardAnimation() {
    const double fadeTime = 0.2;
    const ui::Color buttonHide{10, 10, 10, 0};
    const ui::Color textHide{255, 255, 255, 0};
    const ui::Vec3 pulse{1.1f, 1.1f, 1.1f}, one{1, 1, 1};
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
    if (!kidUserSet) return;
    if (DashboardCategoryBehavior* p = view_.dashPanel.get())
        p->AdjustPanel(currentKidID, index + 1);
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
    showTutorial = false;
}

engine::Task DashboardManager::DisplayDashTutorial() {
    const ui::Vec3 target{1.1f, 1.1f, 1.1f}, one{1, 1, 1};
    const double halfPeriod = 1;
    SetScale(view_.buttonToBounce, one);
    bool growing = true;
    showTutorial = true;
    double start = Now();
    for (;;) {
        if (!showTutorial) {
            SetScale(view_.buttonToBounce, one);
            co_return;
        }
        showTutorial = !GameInstanceInformation::displayedDashTutorial;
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
    StopTask(favoritesRequest_);
    for (auto& obj : favoriteObjs) engine::Destroy(obj);
    favoriteObjs.clear();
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
    SetShown(view_.favoriteLoading, true);
    ServiceCall<protocol::KidFavorites> call;
    bool busy = true;
    call.Busy(busy, view_.favoriteLoading);
    co_await call.Send(NetworkConstants::GetInstance().apiKey_GETKIDFAVORITES,
                       protocol::ParamBuilder().Add("a", currentKidID).Add("b", category).Str());
    if (!call.ok()) co_return;  // the parent sees the transport's message
    const protocol::KidFavorites& answer = call.record();
    if (!answer.err.empty()) {
        // Back on the main page, behind the message: the favourites page has nothing to show.
        if (MainMenuManager* m = view_.menu.get()) m->OpenMainPanel();
        ShowMessage(kFavoritesError);
    } else if (answer.c.empty()) {
        SetShown(view_.noFavoriteFound, true);
    } else {
        SetShown(view_.noFavoriteFound, false);
        engine::GameObject* parent = view_.favoritesParent.get();
        for (const auto& row : dashboard::FavoriteRows(answer.c.str())) {
            if (!parent || !view_.favoriteTemplate) break;
            DashboardFavorites* f = view_.favoriteTemplate(*parent);
            if (!f) continue;
            f->playVideo = playVideo;
            f->AdjustSelf(row.rank, row.description, row.key, category);
            favoriteObjs.emplace_back(&f->gameObject());
        }
    }
    SetShown(view_.favoriteLoading, false);
}

}  // namespace ab
