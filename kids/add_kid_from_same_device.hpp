#pragma once
// AddKidFromSameDevice: connection codes that do not come from the camera. It asks the service
// for the code of the game on this phone (by the phone's unique identifier) and hands it to the
// wizard, or opens the panel where the parent types the code when the service knows none.
// It sits on the add-kid panel: hiding the panel cancels a lookup that runs.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/selectables.hpp"

namespace ab {

class AccountManager;
class QRManager;

inline constexpr const char* kEmptyPairingCode = "Eşleme kodu boş bırakılamaz!";

class AddKidFromSameDevice : public engine::Component {
  public:
    // The first one created; a later one logs and leaves it in place.
    static inline engine::Ref<AddKidFromSameDevice> instance;

    struct View {
        engine::Ref<engine::GameObject> loading;
        engine::Ref<AccountManager> a_Manager;
        engine::Ref<engine::GameObject> qrPanel;
        engine::Ref<QRManager> qrManager;  // may be none
        engine::Ref<engine::GameObject> manualConnectionPanel;
        engine::Ref<ui::InputField> manualConnectText;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    bool waitForResponse() const { return waitForResponse_; }

    // Opens the add-kid panel and asks for this phone's code. Ignored while a lookup runs.
    void GetConnectionCode();
    // The manual panel's confirm button.
    void TryGetConnectedKidInfo();
    void CloseManualConnectionPanel();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    engine::Task LookUp();
    void SetLoading(bool shown);
    View view_;
    bool waitForResponse_ = false;
};

}  // namespace ab
