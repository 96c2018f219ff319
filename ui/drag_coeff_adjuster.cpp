/*
 * Sets the event system's drag threshold once, one frame after the start, from the screen height
 * at that moment.
 */
#include "ui/drag_coeff_adjuster.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"

namespace ab {

int DragCoeffAdjuster::ThresholdFor(int height) {
    // A height of 1080 gives 28.125, cut to 28.
    return static_cast<int>(static_cast<float>(height) / 1920.0f * 50.0f);
}

void DragCoeffAdjuster::Start() {
    eSystem_ = GetComponent<ui::EventSystem>();
    (void)StartTask(Adjust());
}

engine::Task DragCoeffAdjuster::Adjust() {
    co_await engine::NextFrame();
    if (auto* es = eSystem_.get())
        es->SetPixelDragThreshold(ThresholdFor(engine().screen().height()));
}

}  // namespace ab
