#pragma once
// KidManager: the parent's connected kids on the kids page. Fetches the kid list, publishes it
// app-wide (GameInstanceInformation::connectedKids), shows one card per kid in the kid carousel,
// keeps the centred kid as the current one, and offers the kid information panel, the play-hour
// settings, the add-device panel, a device list refresh and the removal of the current kid.
// Pull-to-refresh refetches the list.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/picture.hpp"
#include "protocol/records/kids.hpp"
#include "ui/refreshable.hpp"

namespace ab {

class HorizontalScrollMenu;
class KidSettingsManager;
class Navigation;
class UIObjectFadeAnimation;

class KidManager : public Refreshable {
  public:
    using Callback = std::function<void()>;
    // Builds one kid card (an object carrying a KidBehavior) under `parent`.
    using KidTemplate = std::function<engine::GameObject*(engine::GameObject& parent)>;
    // Opens the add-device panel for a kid: (this manager, the kid's I).
    using AddDeviceHook = std::function<void(KidManager&, int32_t)>;

    // The newest manager that woke.
    static inline engine::Ref<KidManager> instance;

    // ---- state
    // The last kid list answer (also one with `err`). Shared so that currentKid, which points
    // into it, stays valid after the next answer replaces it.
    std::shared_ptr<protocol::ConnectedKids> kids;
    // The kid whose card is centred, or none.
    std::shared_ptr<protocol::ConnectedKid> currentKid;
    std::vector<engine::Ref<engine::GameObject>> kidObjs;
    bool waitForJsonResponse = false;
    bool gettingDeviceList = false;
    int32_t removalKidID = 0;
    bool openKidDesc = false;
    int32_t openKidID = 0;
    bool checkCount = false;

    // ---- provided by the scene
    engine::Ref<engine::GameObject> loading;
    engine::Ref<engine::GameObject> removalVerificationPanel;
    engine::Ref<ui::Text> removalKidName;
    KidTemplate kidTemplate;
    engine::Ref<engine::GameObject> listParent;
    engine::Ref<Navigation> navigation;
    AddDeviceHook newDeviceManager;  // none until the add-device panel exists
    engine::Ref<engine::GameObject> noKidWarning;
    engine::Ref<KidSettingsManager> kidSettings;
    engine::Ref<HorizontalScrollMenu> hsMenu;
    std::vector<engine::Ref<UIObjectFadeAnimation>> fadeObjs;
    std::vector<ui::Picture> avatarSprites;  // index = avatar number - 1
    engine::Ref<ui::Image> infoAvatar;
    engine::Ref<ui::Text> infoNameText, infoPlayTimeText, infoDeviceDescText;

    // Refetches the kid list. `callback` runs after a successful fetch with at least one kid.
    // Ignored (and its callback dropped) while a fetch runs.
    void GetKidInfo(Callback callback = {});
    // GetKidInfo of the live manager, for the main menu's session start.
    static void FetchKidsOfInstance();
    void Refresh() override;
    // The next successful fetch centres the kid with this id.
    void OpenKidDesc(int32_t id);
    // Position of the kid with this id in the list; 0 when no kid has it.
    int FindKidIndexByID(int32_t kidID) const;
    // The carousel's value-changed handler.
    void OnKidChanged(int kidIndex);
    // Removal: ask for confirmation, then act on the answer (true = confirmed).
    void RemoveKidUser();
    void VerificationResult(bool value);
    void OpenKidInfoPanel();
    void OpenKidSettingsPanel();
    void OpenAddDevicePanel();
    // Refetches the current kid's devices unless a device fetch runs.
    void UpdateDeviceList();
    static std::string TimeLimitsToString(int32_t time);

    bool IsFetching() const { return waitForJsonResponse; }

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    engine::Task GetKidList(Callback callback);
    engine::Task FetchDevices(std::shared_ptr<protocol::ConnectedKid> kid);
    engine::Task RemoveKid(int32_t kidID);
    void ClearKidObjects();
    void ShowKids(int32_t lastKidID, const Callback& callback);

    int menuListener_ = -1;
};

}  // namespace ab
