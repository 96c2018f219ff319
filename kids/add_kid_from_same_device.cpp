/*
 * Finds a connection code without the camera and passes it to AccountManager::StartRequests,
 * either from the service or from what the parent types. GetConnectionCode starts LookUp, whose
 * outcome decides between the wizard, the manual panel, the scanner and the main panel. The wizard
 * reaches back through instance to close the manual panel once a code is accepted. Disabling the
 * component stops the task, so OnDisable also restores the state the task would have cleaned up.
 */
#include "kids/add_kid_from_same_device.hpp"

#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "kids/account_manager.hpp"
#include "kids/qr_manager.hpp"
#include "platform/device_info.hpp"
#include "protocol/params.hpp"
#include "protocol/records/connection.hpp"
#include "shell/main_menu_manager.hpp"

namespace ab {

void AddKidFromSameDevice::SetView(View view) {
    ViewCheck("AddKidFromSameDevice")
        .Require("loading", view.loading)
        .Require("a_Manager", view.a_Manager)
        .Require("qrPanel", view.qrPanel)
        .Require("manualConnectionPanel", view.manualConnectionPanel)
        .Require("manualConnectText", view.manualConnectText);
    view_ = std::move(view);
}

void AddKidFromSameDevice::Awake() {
    if (instance) {
        log::Line("MULTIPLE ADDKIDFROMSAMEDEVICE!!!!!");
        return;
    }
    instance = this;
}

void AddKidFromSameDevice::OnDestroy() {
    // Only the registered component clears the reference; a duplicate that is destroyed must not
    // unregister the first one.
    if (instance.get() == this) instance = nullptr;
}

void AddKidFromSameDevice::SetLoading(bool shown) {
    if (engine::GameObject* l = view_.loading.get()) l->SetActive(shown);
}

void AddKidFromSameDevice::OnEnable() {
    SetLoading(false);
}

void AddKidFromSameDevice::OnDisable() {
    // A flag left set by a stopped lookup would make GetConnectionCode ignore each later call, so
    // the flag and the indicator are put back here.
    StopAllTasks();
    waitForResponse_ = false;
    SetLoading(false);
}

void AddKidFromSameDevice::GetConnectionCode() {
    if (waitForResponse_) return;
    // This component sits on the add-kid panel, so the panel has to open before the test below;
    // otherwise a closed panel would always turn the lookup away.
    if (MainMenuManager* m = MainMenuManager::instance.get()) m->OpenAddKidPanel();
    if (!isActiveAndEnabled()) {
        log::Line("The same-device connector is not shown; no lookup");
        return;
    }
    StartTask(LookUp());
}

engine::Task AddKidFromSameDevice::LookUp() {
    BusyScope busy(waitForResponse_, view_.loading);
    QRManager* qr = view_.qrManager.get();
    if (qr) qr->DisableCam();
    std::string params = protocol::ParamBuilder().Add("a", platform::UniqueDeviceId()).Str();
    auto answer = co_await Call<protocol::ParentDeviceCodeData>(
        NetworkConstants::GetInstance().apiKey_GETKIDDEVICECONNECTIONCODE, params);
    if (!answer) {
        // No answer: the panel is as it was, with the camera running again.
        if ((qr = view_.qrManager.get())) qr->EnableCam();
        co_return;
    }
    if (!answer->err.empty()) {
        // Resolved again, because the object may have been destroyed during the wait and the
        // earlier pointer would then dangle.
        if ((qr = view_.qrManager.get())) qr->EnableCam();
        // Ended by hand before the panels change, so the flag and the indicator are already down
        // if that disables this component.
        busy.End();
        if (MainMenuManager* m = MainMenuManager::instance.get()) m->OpenMainPanel();
        ShowMessage(answer->err.str());
        co_return;
    }
    busy.End();
    if (engine::GameObject* p = view_.qrPanel.get()) p->SetActive(false);
    if (answer->b.empty()) {
        log::Line("No Device code found! Trying manual connector...");
        // Emptied so that a code typed earlier does not stand there as if it were new.
        if (ui::InputField* f = view_.manualConnectText.get()) f->SetText("");
        if (engine::GameObject* m = view_.manualConnectionPanel.get()) m->SetActive(true);
        co_return;
    }
    // After the indicator is hidden: the wizard shows it again for its own lookup.
    if (AccountManager* a = view_.a_Manager.get()) a->StartRequests(answer->b.str());
}

void AddKidFromSameDevice::TryGetConnectedKidInfo() {
    // A missing field is read as empty text and gets the same message. Text that passes is handed
    // on as typed, with any spaces around it.
    ui::InputField* field = view_.manualConnectText.get();
    const std::string text = field ? field->text() : std::string();
    // Only spaces is as empty as nothing: the service would find no code in it either.
    if (text.find_first_not_of(" \t") == std::string::npos) {
        ShowMessage(kEmptyPairingCode);
        return;
    }
    if (AccountManager* a = view_.a_Manager.get()) a->StartRequests(text);
}

void AddKidFromSameDevice::CloseManualConnectionPanel() {
    if (engine::GameObject* m = view_.manualConnectionPanel.get()) m->SetActive(false);
}

}  // namespace ab
