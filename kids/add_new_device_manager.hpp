#pragma once
// AddNewDeviceManager: the add-device panel. Opened for the centred kid of the kid list, it
// takes a device's connection code from its scanner (or typed) and asks the service to add that
// device to the kid, then says whether it worked and refreshes the kid's device list.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/graphics.hpp"

namespace ab {

class KidManager;

class AddNewDeviceManager : public engine::Component {
  public:
    struct View {
        engine::Ref<engine::GameObject> qrPanel;
        engine::Ref<engine::GameObject> connectionResultPanel;
        engine::Ref<engine::GameObject> descPanel;
        engine::Ref<engine::GameObject> loading;
        engine::Ref<ui::Text> resultText;
        ui::Color successColor = ui::palette::kSuccess;
        ui::Color failureColor = ui::palette::kDanger;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    const std::string success = "Cihaz ekleme başarılı!";
    const std::string failure = "Cihaz ekleme başarısız!";

    KidManager* kManager() const { return kManager_.get(); }
    int32_t kidID() const { return kidID_; }
    const std::optional<std::string>& connectionCode() const { return connectionCode_; }
    const std::string& parameters() const { return parameters_; }
    bool waitForJsonResponse() const { return waitForJsonResponse_; }

    // Opens the panel for the kid `kID` of the kid list `kb`.
    void AdjustSelf(KidManager& kb, int32_t kID);
    // Ignored while an add request runs.
    void SendAddDeviceRequest(const std::string& code);
    void CloseDevicePanel();

  private:
    engine::Task Add();
    void Show(const engine::Ref<engine::GameObject>& go, bool shown);
    View view_;
    engine::Ref<KidManager> kManager_;
    int32_t kidID_ = 0;
    std::optional<std::string> connectionCode_;
    std::string parameters_;
    bool waitForJsonResponse_ = false;
};

}  // namespace ab
