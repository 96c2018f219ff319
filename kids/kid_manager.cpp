/*
 * Fetches the parent's kids, turns them into carousel cards and runs the actions on the centred
 * one. A refresh goes through GetKidInfo to the GetKidList task, which replaces the cards and
 * hands them to the carousel; the carousel's change event leads to OnKidChanged, which sets the
 * current kid that the panels, the device fetch and the removal read. Two busy flags keep a second
 * list or device fetch from starting while one runs. SetView has to come before Start, which
 * subscribes to the carousel.
 */
#include "kids/kid_manager.hpp"

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "kids/kid_behavior.hpp"
#include "kids/kid_connectivity_checker.hpp"
#include "kids/kid_format.hpp"
#include "kids/kid_settings_manager.hpp"
#include "protocol/params.hpp"
#include "protocol/records/error_checker.hpp"
#include "protocol/records/packed.hpp"
#include "shell/horizontal_scroll_menu.hpp"
#include "shell/main_menu_manager.hpp"
#include "shell/navigation.hpp"
#include "ui/ui_object_fade_animation.hpp"

namespace ab {

namespace {

void SetShown(const engine::Ref<engine::GameObject>& go, bool shown) {
    if (engine::GameObject* g = go.get()) g->SetActive(shown);
}

void SetLabel(const engine::Ref<ui::Text>& label, const std::string& text) {
    if (ui::Text* t = label.get()) t->SetText(text);
}

MainMenuManager* Menu() {
    MainMenuManager* m = MainMenuManager::instance.get();
    if (!m) log::Line("No main menu manager to open a panel with");
    return m;
}

}  // namespace

void KidManager::SetView(View view) {
    ViewCheck("KidManager")
        .Require("loading", view.loading)
        .Require("removalVerificationPanel", view.removalVerificationPanel)
        .Require("removalKidName", view.removalKidName)
        .Require("kidTemplate", view.kidTemplate)
        .Require("listParent", view.listParent)
        .Require("navigation", view.navigation)
        .Require("noKidWarning", view.noKidWarning)
        .Require("kidSettings", view.kidSettings)
        .Require("hsMenu", view.hsMenu)
        .Require("fadeObjs", view.fadeObjs)
        .RequireNonEmpty("avatarSprites", view.avatarSprites)
        .Require("infoAvatar", view.infoAvatar)
        .Require("infoNameText", view.infoNameText)
        .Require("infoPlayTimeText", view.infoPlayTimeText)
        .Require("infoDeviceDescText", view.infoDeviceDescText);
    view_ = std::move(view);
}

void KidManager::Awake() {
    instance = this;
}

void KidManager::OnDestroy() {
    kidChanged_.Reset();
    // A manager that a newer one has already replaced must not clear its successor's entry.
    if (instance.get() == this) instance = nullptr;
}

void KidManager::Start() {
    if (HorizontalScrollMenu* m = view_.hsMenu.get())
        kidChanged_ = m->OnValueChangedEvent.AddListener([this](int i) { OnKidChanged(i); });
}

void KidManager::FetchKidsOfInstance() {
    if (KidManager* k = instance.get())
        k->GetKidInfo();
    else
        log::Line("No kid list to fetch");
}

void KidManager::Refresh() {
    GetKidInfo();
}

// Only records the request and starts no fetch. The flag survives a missing answer or one with an
// error, and the next good answer uses it up, even an empty one.
void KidManager::OpenKidDesc(int32_t id) {
    openKidDesc_ = true;
    openKidID_ = id;
}

void KidManager::ClearKidObjects() {
    // Destroying waits for the end of the frame; hidden now, the old cards are never drawn
    // beside the new ones.
    for (auto& obj : kidObjs_) {
        if (engine::GameObject* g = obj.get()) g->SetActive(false);
        engine::Destroy(obj);
    }
    kidObjs_.clear();
}

void KidManager::GetKidInfo(Callback callback) {
    log::Line("Called get kid info with callback");
    if (waitForJsonResponse_) return;
    // The shown cards stay until the new list is there: a refresh that fails leaves the parent
    // with the list and the kid the buttons act on.
    StartTask(GetKidList(std::move(callback)));
}

engine::Task KidManager::GetKidList(Callback callback) {
    // An answer that never comes ends the wait with a message; the busy state is reset on
    // every way out.
    BusyScope busy(waitForJsonResponse_, view_.loading);
    // Remembered because ShowKids resets the current kid and then uses this id to centre the same
    // kid again; 0 means there was none.
    const int32_t lastKidID = currentKid_ ? currentKid_->I : 0;
    auto answer = co_await Call<protocol::ConnectedKids>(
        NetworkConstants::GetInstance().apiKey_GETCONNECTEDKIDUSERS, "");
    // Nothing has been changed yet, so without an answer the list, the cards and any pending
    // request stay as they were.
    if (!answer) co_return;
    kids_ = std::make_shared<protocol::ConnectedKids>(std::move(*answer));

    if (!kids_->err.empty()) {
        // The kept cards are the last list; the notice only stands in for no cards at all.
        if (kidObjs_.empty()) SetShown(view_.noKidWarning, true);
        ShowMessage(kids_->err.str());
        co_return;
    }
    // From here on the answer is good, so the cards and the list behind them are replaced
    // together.
    ClearKidObjects();
    shownKids_ = kids_;
    if (kids_->a.empty()) {
        GameInstanceInformation::connectedKids = kids_;
        // The removed kid's card is gone; nothing is centred any more.
        currentKid_.reset();
        if (HorizontalScrollMenu* m = view_.hsMenu.get()) m->SetPanels({}, 0);
        // Set only by a successful removal, so an ordinary fetch that comes back empty leaves
        // hasKid alone. hasKid has to be cleared before the checker starts, since its wait ends as
        // soon as hasKid is true and would enable the buttons again.
        if (checkCount_) {
            if (auto& user = GameInstanceInformation::currentUser) user->hasKid = false;
            if (KidConnectivityChecker* c = KidConnectivityChecker::instance.get())
                c->CheckForKidConnectivity();
            if (Navigation* n = view_.navigation.get()) n->SwitchToCanvas(0);
        }
    } else {
        ShowKids(lastKidID, callback);
    }
    checkCount_ = false;
    openKidDesc_ = false;
}

// Expects a list without error and with at least one kid, after ClearKidObjects has emptied the
// old cards. Records are unpacked before the list is published, so its readers find them prepared.
void KidManager::ShowKids(int32_t lastKidID, const Callback& callback) {
    SetShown(view_.noKidWarning, false);
    engine::GameObject* parent = view_.listParent.get();
    for (size_t i = 0; i < kids_->a.size(); ++i) {
        protocol::ConnectedKid& kid = kids_->a[i];
        std::string error;
        // Unpacks the record in place, inside the shared list. A kid that fails is logged but
        // still gets its card, because leaving it out would shift the carousel positions against
        // the list indices.
        if (!kid.PrepareObject(&error))
            log::Line("Could not unpack kid " + std::to_string(kid.I) + ": " + error);
        if (!parent || !view_.kidTemplate) continue;
        engine::GameObject* entry = view_.kidTemplate(*parent);
        if (!entry) continue;
        kidObjs_.emplace_back(entry);
        if (KidBehavior* b = entry->GetComponent<KidBehavior>())
            b->AdjustSelf(kid, static_cast<int>(i));
    }
    GameInstanceInformation::connectedKids = kids_;
    // OnKidChanged ignores a kid whose id equals the current one's. Without this reset before
    // SetPanels, a kid centred again after a refetch would go on pointing into the old list.
    currentKid_.reset();
    int startIndex;
    if (openKidDesc_) {
        // A request from OpenKidDesc wins over the kid centred before. With ids 3, 7, 9 in the
        // list, a wanted 7 gives index 1; an id that is gone gives 0, the first card.
        startIndex = FindKidIndexByID(openKidID_);
        openKidDesc_ = false;
    } else {
        startIndex = FindKidIndexByID(lastKidID);
    }
    if (HorizontalScrollMenu* m = view_.hsMenu.get()) {
        std::vector<engine::GameObject*> panels;
        for (auto& obj : kidObjs_)
            if (engine::GameObject* g = obj.get()) panels.push_back(g);
        m->SetPanels(panels, startIndex);
    }
    // Runs last, when the list is published and the carousel has its cards.
    if (callback) callback();
}

int KidManager::FindKidIndexByID(int32_t kidID) const {
    if (!kids_) return 0;
    for (size_t i = 0; i < kids_->a.size(); ++i)
        if (kids_->a[i].I == kidID) return static_cast<int>(i);
    return 0;
}

void KidManager::OnKidChanged(int kidIndex) {
    const auto& shown = shownKids_;
    // The carousel may report a position that has no kid, such as any position while the shown
    // list is empty.
    if (!shown || kidIndex < 0 || kidIndex >= static_cast<int>(shown->a.size())) return;
    protocol::ConnectedKid& kid = shown->a[static_cast<size_t>(kidIndex)];
    if (currentKid_ && currentKid_->I == kid.I) return;
    // Shares ownership of the whole list while pointing at one kid in it, so the record lives as
    // long as this pointer, even when a refetch drops the list.
    currentKid_ = std::shared_ptr<protocol::ConnectedKid>(shown, &kid);
    for (auto& f : view_.fadeObjs)
        if (UIObjectFadeAnimation* fade = f.get()) fade->PlayFadeAnimation();
}

std::string KidManager::TimeLimitsToString(int32_t time) {
    return kids::HourText(time);
}

void KidManager::OpenKidInfoPanel() {
    if (!currentKid_) {
        log::Line("No current kid to show");
        return;
    }
    // The labels below are filled even when there is no menu manager to open the panel.
    if (MainMenuManager* m = Menu()) m->OpenKidInfoPanel();
    const protocol::ConnectedKid& kid = *currentKid_;
    const auto& avatars = view_.avatarSprites;
    SetLabel(view_.infoNameText, kid.N.str());
    if (ui::Image* img = view_.infoAvatar.get(); img && !avatars.empty())
        img->SetPicture(
            avatars[static_cast<size_t>(kids::AvatarPictureIndex(kid.AVATAR, avatars.size()))]);
    SetLabel(view_.infoPlayTimeText, kids::PlayTimeSummary(kid));
    SetLabel(view_.infoDeviceDescText, "");
    SetLabel(view_.infoDeviceDescText, kids::DeviceLines(kid.DEVICES));
}

void KidManager::OpenKidSettingsPanel() {
    if (!currentKid_) {
        log::Line("No current kid for the hour settings");
        return;
    }
    if (KidSettingsManager* s = view_.kidSettings.get()) s->AdjustSelf(*currentKid_);
}

void KidManager::OpenAddDevicePanel() {
    if (!currentKid_) {
        log::Line("No current kid to add a device to");
        return;
    }
    if (newDeviceManager_)
        newDeviceManager_(*this, currentKid_->I);
    else
        log::Line("No add-device panel in this scene");
}

void KidManager::UpdateDeviceList() {
    if (gettingDeviceList_) return;
    if (!currentKid_) {
        log::Line("No current kid to fetch devices for");
        return;
    }
    StartTask(FetchDevices(currentKid_));
}

// Holds its own pointer to the kid, so centring another card or refetching the list during the
// request neither redirects the result nor frees the record. An answer with neither an error nor
// device data leaves DEVICES unchanged.
engine::Task KidManager::FetchDevices(std::shared_ptr<protocol::ConnectedKid> kid) {
    BusyScope busy(gettingDeviceList_);
    std::string params = protocol::ParamBuilder().Add("a", kid->I).Str();
    auto answer = co_await Call<protocol::ConnectedDevices>(
        NetworkConstants::GetInstance().apiKey_GETUSERDEVICESSTR, params);
    if (!answer) co_return;
    if (!answer->err.empty()) {
        ShowMessage(answer->err.str());
    } else if (!answer->b.empty()) {
        // The kid lives in the published list itself: every reader sees the new devices.
        kid->DEVICES = protocol::SplitPacked(answer->b.str());
    }
}

// The id is fixed when the question is asked, so a change of the centred kid before the answer
// does not change who is removed.
void KidManager::RemoveKidUser() {
    // Without a centred kid no id is recorded, and confirming reports the error.
    removalKidID_ = currentKid_ ? currentKid_->I : 0;
    SetLabel(view_.removalKidName, currentKid_ ? currentKid_->N.str() : std::string());
    SetShown(view_.removalVerificationPanel, true);
}

void KidManager::VerificationResult(bool value) {
    SetShown(view_.removalVerificationPanel, false);
    if (value) {
        if (removalKidID_ != 0)
            StartTask(RemoveKid(removalKidID_));
        else
            ShowMessage("Beklenmedik bir hata oluştu.");
    }
    SetLabel(view_.removalKidName, "");
}

engine::Task KidManager::RemoveKid(int32_t kidID) {
    if (MainMenuManager* m = Menu()) m->OpenMainPanel();
    bool removing = false;  // removal has no flag of its own; the scope shows the indicator
    BusyScope busy(removing, view_.loading);
    std::string params = protocol::ParamBuilder().Add("a", kidID).Str();
    auto answer = co_await Call<protocol::ErrorChecker>(
        NetworkConstants::GetInstance().apiKey_REMOVEKIDUSERFROMPARENT, params);
    if (!answer) co_return;
    // Hidden before the refetch, which shows it again for as long as it runs.
    busy.End();
    if (answer->err.empty()) {
        ShowMessage("İşlem başarılı!");
        // Set before the refetch, whose answer reads it to decide whether the last kid is gone.
        checkCount_ = true;
        Refresh();
    } else {
        ShowMessage(answer->err.str());
    }
}

}  // namespace ab
