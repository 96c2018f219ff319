#pragma once
// ParentNotificationManager: the push intake, one object for the whole run (it survives scene
// loads; a second copy removes itself). On the first accepted sign-in it starts the push client,
// tells the service this phone's recipient id when it changed, and acts on an opened push: a
// reload one goes back to Login, a screenshot one waits for the main menu and then shows the
// notification page and the picture.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "platform/push.hpp"
#include "protocol/records/notifications.hpp"

namespace ab {

class NetworkProxy;

// The notification types an opened push can ask for (the JSON under "custom").
enum class NTFType : int32_t { reload = -1, screenshot = 4 };

class ParentNotificationManager : public engine::Component {
  public:
    static inline engine::Ref<ParentNotificationManager> instance;
    // The key of the additional data that carries the app's notification record.
    static inline const std::string key = "custom";
    // The additional data of the last opened notification.
    static inline std::map<std::string, std::string> additionalData;
    // The last notification record read.
    static inline protocol::NotificationInfo nInfo;

    // What the intake reaches in the main menu, set by the scene that has it. Both hold only
    // checked handles, so an entry left from an unloaded scene does nothing.
    struct Hooks {
        // Shows a screenshot in the viewer on "NTFDetailCanvas".
        std::function<void(const std::string& imageLocation)> openScreenshot;
        // A push arrived while the app runs.
        std::function<void()> pushReceived;
    };
    static void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // Starts the push client and the recipient-id upload (once per run; see LoginManager).
    void InitializeOneSignal();
    // The push client's opened-notification handler.
    static void HandleNotificationOpened(const platform::PushOpenedResult& result);
    // Reads and routes additionalData.
    static void CheckNotificationRequest();
    // Runs `callback` once the active scene is MainMenu, however long that takes.
    engine::Task WaitForMainMenu(std::function<void()> callback);
    // Shows the notification page and the screenshot of nInfo.
    void OpenScreenshotFromNTF();

    // ---- run-time state, read only
    // The push client's permission and subscription state, read at start.
    const platform::PushState& status() const { return status_; }
    int32_t clientID() const { return clientID_; }
    const std::shared_ptr<NetworkProxy>& nProxy() const { return nProxy_; }

  protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    engine::Task PushStart();
    // Step 4 of the start: the upload when the id differs from the one stored.
    void UploadIfChanged(const std::string& userId);

    static inline Hooks hooks_;
    platform::PushState status_;
    int32_t clientID_ = 0;
    std::shared_ptr<NetworkProxy> nProxy_;
    bool duplicate_ = false;
};

}  // namespace ab
