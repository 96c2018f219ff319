#pragma once
// GuidanceScript: on the first sign-in of a parent without a kid, a guide of step panels shows
// how to connect a kid, with a back step and shortcuts to the QR connection, the same-device
// connection and the game's store page. It is shown at most once per installation.
//
// The step stack's bottom entry 0 marks the closed guide; after GoToStep(0) it holds 0, 0.
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace ab {

inline constexpr std::string_view kGameStorePage = "market://details?id=com.Brevalo.Lorvane";

class GuidanceScript : public engine::Component {
  public:
    struct View {
        std::vector<engine::Ref<engine::GameObject>> stepPanels;  // index = step number
        engine::Ref<engine::GameObject> qrPanel;  // the QR panel inside the add-kid panel
    };
    // What it calls in the kids screens: the same-device connection's GetConnectionCode.
    struct Hooks {
        std::function<void()> addFromSameDevice;
    };
    void SetView(View view);
    void SetHooks(Hooks hooks);
    const View& view() const { return view_; }

    const std::vector<int>& stepStack() const { return stepStack_; }
    engine::GameObject* currentPanel() const { return currentPanel_.get(); }

    void CheckIfGuidanceIsNecessary();
    void GoToStep(int stepID);
    void GoBackOneStep();
    void StopGuidance();
    void ResetStack();
    void OpenAddFromSameDevicePanel();
    void OpenAddKidWithQRPanel();
    void OpenStorePage();

  protected:
    void Start() override;

  private:
    void ShowCurrent(engine::GameObject* panel);
    View view_;
    Hooks hooks_;
    std::vector<int> stepStack_;
    engine::Ref<engine::GameObject> currentPanel_;
};

}  // namespace ab
