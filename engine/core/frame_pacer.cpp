#include "engine/core/frame_pacer.hpp"

namespace ab::engine {

double FramePacer::Period() const {
    if (vsync_) return 1.0 / refresh_;
    return 1.0 / (target_ > 0 ? target_ : 60);
}

double FramePacer::NextDue(double frameStart, double now) {
    double period = Period();
    // Keep the cadence of the previous schedule when the frame started on time; a frame that
    // started late (stall, rate change) starts a new schedule.
    if (due_ < 0 || frameStart - due_ > period || due_ - frameStart > period) due_ = frameStart;
    due_ += period;
    if (due_ < now) due_ = now;
    return due_;
}

}  // namespace ab::engine
