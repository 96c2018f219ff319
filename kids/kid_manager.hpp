#pragma once
// KidManager: the parent's connected kids on the kids page. Fetches the kid list, publishes it
// app-wide (GameInstanceInformation::connectedKids, the same object, not a copy), shows one card
// per kid in the kid carousel,
// keeps the centred kid as the current one, and offers the kid information panel, the play-hour
// settings, the add-device panel, a device list refresh and the removal of the current kid.
// Pull-to-refresh refetches the list.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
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

    // The widgets and controllers it drives, given once by the scene (all required).
    struct View {
        engine::Ref<engine::GameObject> loading;
        engine::Ref<engine::GameObject> removalVerificationPanel;
        engine::Ref<ui::Text> removalKidName;
        KidTemplate kidTemplate;
        engine::Ref<engine::GameObject> listParent;
        engine::Ref<Navigation> navigation;
        engine::Ref<engine::GameObject> noKidWarning;
        engine::Ref<KidSettingsManager> kidSettings;
        engine::Ref<HorizontalScrollMenu> hsMenu;
        std::vector<engine::Ref<UIObjectFadeAnimation>> fadeObjs;
        std::vector<ui::Picture> avatarSprites;  // index = avatar number - 1
        engine::Ref<ui::Image> infoAvatar;
        engine::Ref<ui::Text> infoNameText, infoPlayTimeText, infoDeviceDescText;
    };
    void SetView(View view);
    const View& view() const { return view_; }
    // The add-device panel of another subsystem (connections); none until it exists, and the
    // add-device button stays hidden while there is none.
    void SetNewDeviceManager(AddDeviceHook hook) { newDeviceManager_ = std::move(hook); }
    bool HasNewDeviceManager() const { return static_cast<bool>(newDeviceManager_); }

    // ---- run-time state, read only
    // The last kid list answer (also one with `err`). The same object is published as
    // GameInstanceInformation::connectedKids when it has no `err`, so every reader sees one
    // list; currentKid points into it and stays valid after the next answer replaces it.
    const std::shared_ptr<protocol::ConnectedKids>& kids() const { return kids_; }
    // The kid whose card is centred, or none.
    const std::shared_ptr<protocol::ConnectedKid>& currentKid() const { return currentKid_; }
    const std::vector<engine::Ref<engine::GameObject>>& kidObjs() const { return kidObjs_; }
    bool waitForJsonResponse() const { return waitForJsonResponse_; }
    bool gettingDeviceList() const { return gettingDeviceList_; }
    int32_t removalKidID() const { return removalKidID_; }
    bool openKidDesc() const { return openKidDesc_; }
    int32_t openKidID() const { return openKidID_; }
    bool checkCount() const { return checkCount_; }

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

    bool IsFetching() const { return waitForJsonResponse_; }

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

    View view_;
    AddDeviceHook newDeviceManager_;
    std::shared_ptr<protocol::ConnectedKids> kids_;
    // The list the shown cards were made from; an answer with `err` replaces kids_ but keeps
    // the cards, so the carousel's positions go on meaning these kids.
    std::shared_ptr<protocol::ConnectedKids> shownKids_;
    std::shared_ptr<protocol::ConnectedKid> currentKid_;
    std::vector<engine::Ref<engine::GameObject>> kidObjs_;
    bool waitForJsonResponse_ = false;
    bool gettingDeviceList_ = false;
    int32_t removalKidID_ = 0;
    bool openKidDesc_ = false;
    int32_t openKidID_ = 0;
    bool checkCount_ = false;
    engine::Subscription kidChanged_;
};

}  // namespace ab
