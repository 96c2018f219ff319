#include "kids/kid_manager.hpp"

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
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

void KidManager::Awake() {
    instance = this;
}

void KidManager::OnDestroy() {
    if (HorizontalScrollMenu* m = hsMenu.get(); m && menuListener_ >= 0)
        m->OnValueChangedEvent.RemoveListener(menuListener_);
    menuListener_ = -1;
    if (instance.get() == this) instance = nullptr;
}

void KidManager::Start() {
    if (HorizontalScrollMenu* m = hsMenu.get())
        menuListener_ = m->OnValueChangedEvent.AddListener([this](int i) { OnKidChanged(i); });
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

void KidManager::OpenKidDesc(int32_t id) {
    openKidDesc = true;
    openKidID = id;
}

void KidManager::ClearKidObjects() {
    for (auto& obj : kidObjs) engine::Destroy(obj);
    kidObjs.clear();
}

void KidManager::GetKidInfo(Callback callback) {
    log::Line("Called get kid info with callback");
    if (waitForJsonResponse) return;
    ClearKidObjects();
    StartTask(GetKidList(std::move(callback)));
}

engine::Task KidManager::GetKidList(Callback callback) {
    SetShown(loading, true);
    waitForJsonResponse = true;
    ServiceCall<protocol::ConnectedKids> call;
    // An answer that never comes ends the wait with a message; the busy state is reset.
    call.Busy(waitForJsonResponse, loading);
    const int32_t lastKidID = currentKid ? currentKid->I : 0;
    std::string route = NetworkConstants::GetInstance().apiKey_GETCONNECTEDKIDUSERS;
    std::string params;
    co_await call.Send(route, params);
    if (!call.ok()) co_return;
    kids = std::make_shared<protocol::ConnectedKids>(std::move(call.record()));

    if (!kids->err.empty()) {
        SetShown(noKidWarning, true);
        ShowMessage(kids->err.str());
    } else {
        if (kids->a.empty()) {
            GameInstanceInformation::connectedKids = *kids;
            // The removed kid's card is gone; nothing is centred any more.
            currentKid.reset();
            if (HorizontalScrollMenu* m = hsMenu.get()) m->SetPanels({}, 0);
            if (checkCount) {
                if (auto& user = GameInstanceInformation::currentUser) user->hasKid = false;
                if (KidConnectivityChecker* c = KidConnectivityChecker::instance.get())
                    c->CheckForKidConnectivity();
                if (Navigation* n = navigation.get()) n->SwitchToCanvas(0);
            }
        } else {
            ShowKids(lastKidID, callback);
        }
        checkCount = false;
        openKidDesc = false;
    }
    SetShown(loading, false);
    waitForJsonResponse = false;
}

void KidManager::ShowKids(int32_t lastKidID, const Callback& callback) {
    SetShown(noKidWarning, false);
    engine::GameObject* parent = listParent.get();
    for (size_t i = 0; i < kids->a.size(); ++i) {
        protocol::ConnectedKid& kid = kids->a[i];
        std::string error;
        if (!kid.PrepareObject(&error))
            log::Line("Could not unpack kid " + std::to_string(kid.I) + ": " + error);
        if (!parent || !kidTemplate) continue;
        engine::GameObject* entry = kidTemplate(*parent);
        if (!entry) continue;
        kidObjs.emplace_back(entry);
        if (KidBehavior* b = entry->GetComponent<KidBehavior>())
            b->AdjustSelf(kid, static_cast<int>(i));
    }
    GameInstanceInformation::connectedKids = *kids;
    currentKid.reset();
    int startIndex;
    if (openKidDesc) {
        startIndex = FindKidIndexByID(openKidID);
        openKidDesc = false;
    } else {
        startIndex = FindKidIndexByID(lastKidID);
    }
    if (HorizontalScrollMenu* m = hsMenu.get()) {
        std::vector<engine::GameObject*> panels;
        for (auto& obj : kidObjs)
            if (engine::GameObject* g = obj.get()) panels.push_back(g);
        m->SetPanels(panels, startIndex);
    }
    if (callback) callback();
}

int KidManager::FindKidIndexByID(int32_t kidID) const {
    if (!kids) return 0;
    for (size_t i = 0; i < kids->a.size(); ++i)
        if (kids->a[i].I == kidID) return static_cast<int>(i);
    return 0;
}

void KidManager::OnKidChanged(int kidIndex) {
    if (!kids || kidIndex < 0 || kidIndex >= static_cast<int>(kids->a.size())) return;
    protocol::ConnectedKid& kid = kids->a[static_cast<size_t>(kidIndex)];
    if (currentKid && currentKid->I == kid.I) return;
    currentKid = std::shared_ptr<protocol::ConnectedKid>(kids, &kid);
    for (auto& f : fadeObjs)
        if (UIObjectFadeAnimation* fade = f.get()) fade->PlayFadeAnimation();
}

std::string KidManager::TimeLimitsToString(int32_t time) {
    return kids::HourText(time);
}

void KidManager::OpenKidInfoPanel() {
    if (!currentKid) {
        log::Line("No current kid to show");
        return;
    }
    if (MainMenuManager* m = Menu()) m->OpenKidInfoPanel();
    const protocol::ConnectedKid& kid = *currentKid;
    SetLabel(infoNameText, kid.N.str());
    if (ui::Image* img = infoAvatar.get(); img && !avatarSprites.empty())
        img->SetPicture(avatarSprites[static_cast<size_t>(
            kids::AvatarPictureIndex(kid.AVATAR, avatarSprites.size()))]);
    SetLabel(infoPlayTimeText, kids::PlayTimeSummary(kid));
    SetLabel(infoDeviceDescText, "");
    SetLabel(infoDeviceDescText, kids::DeviceLines(kid.DEVICES));
}

void KidManager::OpenKidSettingsPanel() {
    if (!currentKid) {
        log::Line("No current kid for the hour settings");
        return;
    }
    if (KidSettingsManager* s = kidSettings.get()) s->AdjustSelf(*currentKid);
}

void KidManager::OpenAddDevicePanel() {
    if (!currentKid) {
        log::Line("No current kid to add a device to");
        return;
    }
    if (newDeviceManager)
        newDeviceManager(*this, currentKid->I);
    else
        log::Line("No add-device panel in this scene");
}

void KidManager::UpdateDeviceList() {
    if (gettingDeviceList) return;
    if (!currentKid) {
        log::Line("No current kid to fetch devices for");
        return;
    }
    StartTask(FetchDevices(currentKid));
}

engine::Task KidManager::FetchDevices(std::shared_ptr<protocol::ConnectedKid> kid) {
    gettingDeviceList = true;
    ServiceCall<protocol::ConnectedDevices> call;
    call.Busy(gettingDeviceList);
    std::string route = NetworkConstants::GetInstance().apiKey_GETUSERDEVICESSTR;
    std::string params = protocol::ParamBuilder().Add("a", kid->I).Str();
    co_await call.Send(route, params);
    if (!call.ok()) co_return;
    const protocol::ConnectedDevices& answer = call.record();
    if (!answer.err.empty()) {
        ShowMessage(answer.err.str());
    } else if (!answer.b.empty()) {
        kid->DEVICES = protocol::SplitPacked(answer.b.str());
        // The published list holds its own copy of the kid; keep it in step while this kid
        // still belongs to the list now shown.
        auto& published = GameInstanceInformation::connectedKids;
        if (kids && published) {
            for (size_t i = 0; i < kids->a.size() && i < published->a.size(); ++i)
                if (&kids->a[i] == kid.get() && published->a[i].I == kid->I)
                    published->a[i].DEVICES = kid->DEVICES;
        }
    }
    gettingDeviceList = false;
}

void KidManager::RemoveKidUser() {
    // Without a centred kid no id is recorded, and confirming reports the error.
    removalKidID = currentKid ? currentKid->I : 0;
    SetLabel(removalKidName, currentKid ? currentKid->N.str() : std::string());
    SetShown(removalVerificationPanel, true);
}

void KidManager::VerificationResult(bool value) {
    SetShown(removalVerificationPanel, false);
    if (value) {
        if (removalKidID != 0)
            StartTask(RemoveKid(removalKidID));
        else
            ShowMessage("Beklenmedik bir hata oluştu.");
    }
    SetLabel(removalKidName, "");
}

engine::Task KidManager::RemoveKid(int32_t kidID) {
    if (MainMenuManager* m = Menu()) m->OpenMainPanel();
    SetShown(loading, true);
    bool removing = true;
    ServiceCall<protocol::ErrorChecker> call;
    call.Busy(removing, loading);
    std::string route = NetworkConstants::GetInstance().apiKey_REMOVEKIDUSERFROMPARENT;
    std::string params = protocol::ParamBuilder().Add("a", kidID).Str();
    co_await call.Send(route, params);
    if (!call.ok()) co_return;
    // Hidden before the refetch, which shows it again for as long as it runs.
    SetShown(loading, false);
    if (call.record().err.empty()) {
        ShowMessage("İşlem başarılı!");
        checkCount = true;
        Refresh();
    } else {
        ShowMessage(call.record().err.str());
    }
}

}  // namespace ab
