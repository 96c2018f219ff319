#pragma once
// BounceEffect: a pulsing scale. Each half of a pulse eases from the scale reached so far
// toward targetScale (growing) or back to 1 (shrinking) over animationCycleTime seconds of
// elapsed time, so the pulse lasts as long at any frame rate.
//
// Our objects have one transform, the RectTransform; `isScreenSpace` only chooses which of the
// two fields holds it, so code that reads either keeps working.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/math.hpp"
#include "engine/ui/rect_transform.hpp"

namespace ab {

class BounceEffect : public engine::Component {
  public:
    bool isScreenSpace = true;
    // When set, the running pulse ends at its next frame and leaves the scale where it is.
    bool stopAnimation = false;
    bool restartAnimOnActiveSelf = true;
    float animationCycleTime = 0.5f;  // seconds, one half of a pulse
    ui::Vec3 targetScale{1.1f, 1.1f, 1.1f};

    // Taken when the object starts.
    // The rectangle it scales, taken from its own object when it starts: rTransform in screen
    // space, tForm otherwise.
    ui::RectTransform* rTransform() const { return rTransform_.get(); }
    ui::RectTransform* tForm() const { return tForm_.get(); }

    void StartBounce();
    void StopBounce();
    bool IsBouncing() const { return IsTaskRunning(pulse_); }

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Task Pulse();
    engine::TaskHandle pulse_;
    engine::Ref<ui::RectTransform> rTransform_;
    engine::Ref<ui::RectTransform> tForm_;
};

}  // namespace ab
