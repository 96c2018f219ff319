/*
 * Steps an image through a list of sprites in an endless task that starts when the component is
 * enabled and stops when it is disabled.
 */
#include "activities/video_loading.hpp"

#include "common/log.hpp"
#include "engine/core/game_object.hpp"

namespace ab {

void VideoLoading::Show(int frame) {
    frame_ = frame;
    if (auto* img = loadingImage.get()) img->SetPicture(animSprites[static_cast<size_t>(frame)]);
}

void VideoLoading::OnEnable() {
    // Animate takes its index modulo the sprite count, so it must not start on an empty list.
    if (animSprites.empty()) {
        log::Line("No loading sprites specified!");
        return;
    }
    if (IsTaskRunning(animation_)) {
        StopTask(animation_);
        Show(0);
    }
    animation_ = StartTask(Animate());
}

engine::Task VideoLoading::Animate() {
    // With three sprites i runs 0, 1, 2, 0 and so on.
    for (int i = 0;; i = (i + 1) % static_cast<int>(animSprites.size())) {
        Show(i);
        co_await engine::WaitSeconds(kFrameSeconds);
    }
}

void VideoLoading::OnDisable() {
    StopAllTasks();
    animation_ = {};
    if (destroyWhenHidden) engine::Destroy(&gameObject());
}

}  // namespace ab
