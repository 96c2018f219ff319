#pragma once
// AccountManager: the kid connection wizard. It takes a connection code, asks the service which
// game users exist on that code's device, and then connects one of them to the parent or makes
// a new kid user there (page 1: name and age; page 2: gender, relation and avatar; overview). A
// connection attempt, successful or not, ends with the wizard reset, the kid list refetched and
// the kids page shown. It lives on the scene root, so its requests outlive the add-kid panel.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/picture.hpp"
#include "engine/ui/selectables.hpp"
#include "protocol/records/connection.hpp"

namespace ab {

class AvatarSelectionButton;
class KidManager;
class Navigation;

inline constexpr const char* kFieldsMissing = "Doldurulması gerekli alanlar boş bırakılamaz!";
inline constexpr const char* kChooseAvatar = "Lütfen bir profil resmi seçin.";

class AccountManager : public engine::Component {
  public:
    // Builds one game-user button (an object carrying a DeviceUserBehavior) under `parent`.
    using DeviceUserTemplate = std::function<engine::GameObject*(engine::GameObject& parent)>;

    struct View {
        engine::Ref<KidManager> k_Manager;
        engine::Ref<Navigation> navigation;
        engine::Ref<engine::GameObject> loading;
        engine::Ref<engine::GameObject> connectedKidsPanel;  // the device's game users
        engine::Ref<engine::GameObject> kidsContentPanel;    // where their buttons go
        DeviceUserTemplate deviceUserTemplate;
        engine::Ref<engine::GameObject> kidsWarningText;  // shown while no page is open
        engine::Ref<engine::GameObject> infoPage1;
        engine::Ref<ui::InputField> nameField;
        engine::Ref<ui::Slider> ageField;
        engine::Ref<engine::GameObject> infoPage2;
        engine::Ref<ui::Slider> genderField, relationField;
        engine::Ref<ui::Image> avatarField;
        engine::Ref<AvatarSelectionButton> avatarButton;
        engine::Ref<engine::GameObject> avatarSelectionPanel;
        engine::Ref<engine::GameObject> overviewPanel;
        engine::Ref<ui::Text> nameOverview, ageOverview, genderOverview, relationOverview;
        engine::Ref<ui::Image> avatarOverview;
        engine::Ref<engine::GameObject> addExistingPanel;
        engine::Ref<ui::Slider> existingRelationField;
        // Names the chosen game user on the existing-kid page; may be none.
        engine::Ref<ui::Text> existingKidName;
    };
    void SetView(View view);
    const View& view() const { return view_; }
    // Runs when a lookup ends without opening a page (a service error or no answer), so the
    // panel can show a code source again; may be empty.
    std::function<void()> lookupFailed;

    // ---- run-time state, read only
    const std::optional<std::string>& connectionCode() const { return connectionCode_; }
    const protocol::DeviceUserData& userData() const { return userData_; }
    const std::optional<std::string>& kidname() const { return kidname_; }
    int32_t age() const { return age_; }
    int32_t gender() const { return gender_; }
    int32_t relation() const { return relation_; }
    int32_t avatarID() const { return avatarID_; }
    int32_t kidID() const { return kidID_; }
    const ui::Picture& avatar() const { return avatar_; }
    const std::vector<engine::Ref<engine::GameObject>>& deviceUserButtons() const {
        return deviceUserButtons_;
    }
    bool waitForResponse() const { return waitForResponse_; }
    bool waitForConnection() const { return waitForConnection_; }
    bool isFromSameDevice() const { return isFromSameDevice_; }

    // Entry point: looks up the game users of the device of `code`. Ignored while one runs.
    void StartRequests(const std::string& code);

    void OpenConnectedKidsPanel();
    void CloseConnectedKidsPanel();
    void OpenExistingKidPanel();
    void CloseExistingKidPanel();
    void OpenPage1(bool callFromSameDevice);
    void ClosePage1();
    void OpenPage2();
    void ClosePage2();
    void OpenAvatarPage();
    void CloseAvatarPage();
    void OpenOverviewPage();
    void CloseOverviewPage();
    void CloseOpenMenus();

    void GetPage1Information();
    void GetPage2Information();
    void CreateConnection();
    void GetExistingRelationInfo();
    void AddAlreadyExistingKid(int32_t id);

    void ResetFields();

    // What the value codes show: 1 "Erkek", else "Kız"; 1 "Baba", 2 "Anne", else "Diğer".
    static std::string GenderName(int32_t gender);
    static std::string RelationName(int32_t relation);

  private:
    engine::Task LookUp(std::string code);
    engine::Task Create();
    engine::Task ConnectExisting();
    void AfterConnection(const protocol::ConnectKidResult& result, int32_t kidToShow);
    // Shows `shown` (may be none) and hides the pages in `hidden`.
    void Switch(const engine::Ref<engine::GameObject>* shown,
                std::initializer_list<const engine::Ref<engine::GameObject>*> hidden);

    View view_;
    std::optional<std::string> connectionCode_;
    protocol::DeviceUserData userData_;
    std::optional<std::string> kidname_;
    int32_t age_ = 0, gender_ = 0, relation_ = 0;
    int32_t avatarID_ = 5;
    int32_t kidID_ = 0;
    ui::Picture avatar_;
    std::vector<engine::Ref<engine::GameObject>> deviceUserButtons_;
    bool waitForResponse_ = false;
    bool waitForConnection_ = false;
    bool isFromSameDevice_ = false;
};

}  // namespace ab
