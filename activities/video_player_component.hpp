#pragma once
// VideoPlayerComponent: the scene's video player. The platform player is made on first use,
// so a scene that never plays a video never starts the video library. It is polled once per
// frame, so its seek-completed and end-of-video events arrive here, on the main thread, and
// its frames are shown by the FrameView on the same object (added when missing). A hidden
// player holds no video: it unloads when its object is deactivated.
#include <memory>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/signal.hpp"
#include "engine/ui/frame_view.hpp"
#include "platform/video.hpp"

namespace ab {

class VideoPlayerComponent : public engine::Component {
  public:
    // Read when the player is made; change before first use.
    platform::VideoOptions options = platform::VideoOptions::FromSettings();

    platform::VideoPlayer& player();
    bool hasPlayer() const { return player_ != nullptr; }

    engine::Signal<> seekCompleted;
    engine::Signal<> endReached;
    engine::Signal<const std::string&> errorReceived;

  protected:
    void Awake() override;
    void Update() override;
    void OnDisable() override;

  private:
    void FindView();
    std::shared_ptr<platform::VideoPlayer> player_;
    ui::FrameView* view_ = nullptr;
};

// Shows a video player's frames in a FrameView.
class VideoPlayerFrames : public ui::FrameSource {
  public:
    explicit VideoPlayerFrames(std::shared_ptr<platform::VideoPlayer> player)
        : player_(std::move(player)) {}
    ui::FramePixels CurrentFrame() override {
        platform::VideoFrame f = player_->CurrentFrame();
        return {f.pixels, f.width, f.height, f.stride, f.serial};
    }
    void SetFrameSize(int width, int height) override { player_->SetFrameSize(width, height); }

  private:
    std::shared_ptr<platform::VideoPlayer> player_;
};

}  // namespace ab
