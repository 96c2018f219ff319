#pragma once
// BackButtonBehavior: the back button of a panel that the back key closes. While its object is
// shown it stands in the process-wide menu queue (GameInstanceInformation::menuList), in the
// order the buttons were shown; a back-key press clicks only the button that was shown last.
//
// One press is handled once per frame: the first button that acts marks the frame, so neither
// the button that becomes last when the closed panel leaves the queue nor the exit guard acts
// on the same press.
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/selectables.hpp"

namespace ab {

class BackButtonBehavior : public engine::Component {
  public:
    bool buttonIsReady() const { return buttonIsReady_; }

    // Whether a back button already used this frame's back-key press.
    static bool PressHandledThisFrame(const engine::Engine& e);

  protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    engine::Ref<ui::Button> button_;
    bool buttonIsReady_ = false;
    static inline int64_t handledFrame_ = -1;
    static inline const engine::Engine* handledEngine_ = nullptr;
};

}  // namespace ab
