#pragma once
// The process-wide app state that outlives scene changes: who is signed in and how, the stored
// credentials and one-time flags, the published kid list, the back-key menu queue and the
// frame-rate target. Every member is static, so controllers read and write them directly.
//
// The component itself is the "holder": it sits on an object of the Login scene that carries
// DontDestroy, and its waking re-reads the stored items (so every load of Login does).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "protocol/records/client_info.hpp"
#include "protocol/records/kids.hpp"

namespace ab {

using protocol::ClientInfo;
using protocol::FirebaseEventLogs;

class GameInstanceInformation : public engine::Component {
  public:
    // Sign-in methods; the numbers are sent to the service. 1 and 2 are not assigned.
    enum class LoginService : int32_t {
        None = 0,
        Facebook = 3,
        Google = 4,
        Twitter = 5,
        Email = 6,
        Phone = 7,
    };
    // Frames per second.
    enum class FramerateTarget : int32_t { High = 60, Medium = 30, Low = 15, Lowest = 5 };
    // The ten persisted items; the numbers select them.
    enum class Information : int32_t {
        oneSignalUserID = 0,
        uniqueDeviceID = 1,
        loginType = 2,
        authToken = 3,
        secretKey = 4,
        lastVersionInfo = 5,
        isNotFirstLogin = 6,
        displayedDashTip = 7,
        displayedDashTutorial = 8,
        favorites = 9,
    };

    static inline FramerateTarget currentFramerate = FramerateTarget::High;
    // The live holder (the first one that woke while none was alive).
    static inline engine::Ref<GameInstanceInformation> instance;

    // Login identifier of the stored sign-in method; "none" after a logout.
    static inline std::string authToken;
    // Password of an e-mail or phone login; empty for providers; "none" after a logout.
    static inline std::string secretKey;
    // Texts that the stores cannot hold as "none": a none value reads as the empty text.
    static inline std::string oneSignalUserID;
    static inline std::string uniqueDeviceID;
    static inline int32_t lastVersionInfo = 0;
    static inline bool isNotFirstLogin = false;
    static inline bool displayedDashTip = false;
    static inline bool displayedDashTutorial = false;
    static inline std::string favorites;
    // The signed-in parent; none until the first accepted login.
    static inline std::optional<ClientInfo> currentUser;
    // The kid list as last fetched without an error; none until then. The kid list controller
    // publishes its own answer object here (one list, never a copy), so a change it makes to a
    // kid (a refreshed device list) is seen by every reader.
    static inline std::shared_ptr<const protocol::ConnectedKids> connectedKids;
    // None means that no credentials are stored.
    static inline LoginService loginType = LoginService::None;
    // Back-key panels, oldest first.
    static inline std::vector<engine::Ref<engine::GameObject>> menuList;

    // Logs "Setting framerate to: <name> (<n>)", stores the target, switches vertical sync off
    // and sets the engine's target frame rate. A number without a name is logged bare.
    static void SetFramerate(FramerateTarget target);
    static FramerateTarget GetFramerate() { return currentFramerate; }
    // Empties currentUser and loads Login; the stored credentials stay, so Login signs in
    // again with them.
    static void ReloadApp();
    // Deletes every preferences key and both credentials, then resets the matching fields.
    // Writes nothing back.
    static void ResetAllInfo();

    // "High", "Medium", "Low", "Lowest"; the bare number for any other value.
    static std::string FramerateName(FramerateTarget target);
    static int32_t Number(LoginService s) { return static_cast<int32_t>(s); }

    // Puts every static member back to its initial value (tests; a fresh process).
    static void ResetStateForTests();

  protected:
    // The waking steps: claim `instance` (or schedule this duplicate for destruction), read
    // every stored item, switch the diagnostic log for the build kind, set 60 frames per second.
    void Awake() override;
};

using LoginService = GameInstanceInformation::LoginService;
using FramerateTarget = GameInstanceInformation::FramerateTarget;
using Information = GameInstanceInformation::Information;

}  // namespace ab
