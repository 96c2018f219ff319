/*
 * Connects the push client to the app and carries out what an opened notification asks for.
 * PushStart registers the handlers and sends the phone's push id when it differs from the stored
 * one, while Update polls the client. An opened notification goes through static state: its data
 * is stored, read into nInfo and routed by type. A screenshot waits for the main menu, then
 * presses the notifications tab and calls the hook set by the scene. Awake has to run before an
 * upload, since it creates the proxy.
 */
#include "notifications/parent_notification_manager.hpp"

#include <string>

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "core/network_proxy.hpp"
#include "core/save_information.hpp"
#include "core/service_call.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/selectables.hpp"
#include "platform/device_info.hpp"
#include "platform/settings.hpp"
#include "protocol/json_record.hpp"
#include "protocol/params.hpp"

namespace ab {

namespace {
constexpr const char* kMainMenu = "MainMenu";
constexpr const char* kNtfButton = "NTFButton";
}  // namespace

void ParentNotificationManager::Awake() {
    if (!instance) {
        instance = this;
        nProxy_ = std::make_shared<NetworkProxy>();
        return;
    }
    if (instance.get() != this) {
        // The flag covers the time between the Destroy call and the end of this copy: Update then
        // does not poll, and OnDestroy does not shut down the client that the first copy still
        // uses.
        duplicate_ = true;
        engine().Destroy(&gameObject());
    }
}

void ParentNotificationManager::OnDestroy() {
    if (duplicate_ || instance.get() != this) return;
    instance = nullptr;
    hooks_ = {};
    // The run is over: the client's threads and connections go with the intake.
    platform::Push::Shutdown();
}

void ParentNotificationManager::Update() {
    if (!duplicate_) platform::Push::Poll();
}

void ParentNotificationManager::InitializeOneSignal() {
    StartTask(PushStart());
}

engine::Task ParentNotificationManager::PushStart() {
    log::Line("Initializing onesignal");
    // The subscription handler can be called long after this point, so it holds a checked
    // reference, which yields null once the manager is gone.
    engine::Ref<ParentNotificationManager> self = this;
    platform::Push::StartInit(platform::Settings::Get().pushAppId)
        .HandleNotificationOpened(&ParentNotificationManager::HandleNotificationOpened)
        .HandleNotificationReceived([](const platform::PushNotification&) {
            if (hooks_.pushReceived) hooks_.pushReceived();
        })
        // A first run learns its id only once the channel answered: upload it then.
        .HandleSubscriptionChanged([self](const platform::PushSubscriptionStatus& s) {
            if (ParentNotificationManager* m = self.get()) {
                m->status_.subscriptionStatus = s;
                m->UploadIfChanged(s.userId);
            }
        })
        .EndInit();
    status_ = platform::Push::GetPermissionSubscriptionState();
    // An id that is already known is sent here, a later one by the handler above. The comparison
    // in UploadIfChanged keeps the same id from being sent by both.
    UploadIfChanged(status_.subscriptionStatus.userId);
    // A function with no co_await or co_return is not a coroutine and would have to return an
    // engine::Task itself.
    co_await engine::NextFrame{};
}

void ParentNotificationManager::UploadIfChanged(const std::string& userId) {
    // No id yet (the channel has not answered): nothing to tell the service.
    if (userId.empty() || GameInstanceInformation::oneSignalUserID == userId) return;
    log::Line("OneSignal user ID has been changed to: " + userId);
    GameInstanceInformation::oneSignalUserID = userId;
    SaveInformation::SaveSpecificInformation(Information::oneSignalUserID);
    clientID_ = 1;
    log::Line("Sending NTF Token: " + userId + " to the server");
    std::string params = protocol::ParamBuilder()
                             .Add("a", platform::UniqueDeviceId())
                             .Add("b", clientID_)
                             .Add("c", platform::DeviceModel())
                             .Add("d", userId)
                             .Str();
    SendAndForget(nProxy_, NetworkConstants::GetInstance().apiKey_SETPARENTDEVICENTFTOKEN, params,
                  this);
}

void ParentNotificationManager::HandleNotificationOpened(const platform::PushOpenedResult& result) {
    // This replaces the previous notification's data even when the new one has no entry under key;
    // nInfo then keeps its old record.
    additionalData = result.notification.payload.additionalData;
    if (!additionalData.empty() && additionalData.count(key)) {
        CheckNotificationRequest();
    } else {
        log::Line("Additional Data is EMPTY!");
    }
}

void ParentNotificationManager::CheckNotificationRequest() {
    log::Line("Checking ntf result!");
    auto it = additionalData.find(key);
    // A missing key and JSON that cannot be read as a record both leave info empty, and the return
    // below comes before nInfo is changed.
    std::optional<protocol::NotificationInfo> info;
    if (it != additionalData.end())
        info = protocol::FromJson<protocol::NotificationInfo>(it->second);
    if (!info) {
        log::Line("The notification's data is not a notification record; nothing to do");
        return;
    }
    nInfo = *info;
    ParentNotificationManager* self = instance.get();
    // With {"type":4,"data":{"inst":"shots/a.png"}} the screenshot case runs and the hook later
    // gets shots/a.png. Type 4 without data only logs, and a type not listed does nothing.
    switch (nInfo.type) {
        case static_cast<int32_t>(NTFType::reload):
            log::Line("Reload detected!");
            if (self) self->engine().LoadScene("Login");
            break;
        case 0:
            log::Line("Unknown type detected!");
            break;
        case static_cast<int32_t>(NTFType::screenshot):
            log::Line("Screenshot detected!");
            if (nInfo.data && self)
                self->StartTask(self->WaitForMainMenu([] {
                    if (ParentNotificationManager* m = instance.get()) m->OpenScreenshotFromNTF();
                }));
            break;
        default:
            break;
    }
}

// The callback is taken by value so that the coroutine keeps its own copy across the waits; a
// reference could outlive the caller's temporary. If MainMenu is already active, the loop does not
// wait at all.
engine::Task ParentNotificationManager::WaitForMainMenu(std::function<void()> callback) {
    log::Line("Waiting for MainMenu to load!");
    while (engine().ActiveSceneName() != kMainMenu) co_await engine::NextFrame{};
    log::Line("MainMenu loaded! Executing callback...");
    if (callback) callback();
}

void ParentNotificationManager::OpenScreenshotFromNTF() {
    log::Line("Opening screenshot!");
    if (engine::GameObject* go = engine().Find(kNtfButton)) {
        auto* button = go->GetComponent<ui::Button>();
        if (button && button->IsInteractable()) {
            button->onClick.Invoke();
            log::Line("Opened NTF panel");
        }
    }
    // Also when the tab could not be pressed: the picture is what the parent asked for.
    if (hooks_.openScreenshot) {
        // nInfo is read now, and another opened notification may have replaced it during the wait,
        // so data is tested again; without it the hook gets an empty string.
        hooks_.openScreenshot(nInfo.data ? nInfo.data->inst.str() : std::string());
    } else {
        log::Line("No screenshot viewer (NTFDetailCanvas) in this scene");
    }
    log::Line("Opened Screenshot!");
}

}  // namespace ab
