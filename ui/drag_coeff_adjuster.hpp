#pragma once
// DragCoeffAdjuster: makes the event system's drag threshold follow the screen height, 50 pixels
// on a 1920-pixel-high screen, so a drag starts after the same share of the screen everywhere.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/events.hpp"

namespace ab {

class DragCoeffAdjuster : public engine::Component {
  public:
    // The event system on its own object, taken when it starts.
    ui::EventSystem* eSystem() const { return eSystem_.get(); }
    // The threshold in pixels for a screen `height` pixels high (cut toward zero).
    static int ThresholdFor(int height);

  protected:
    void Start() override;

  private:
    engine::Task Adjust();
    engine::Ref<ui::EventSystem> eSystem_;
};

}  // namespace ab
