/*
 * Joins a lazily made platform player to a view: its callbacks are re-emitted as signals, and its
 * frames reach the view through a source sharing ownership of the player.
 */
#include "activities/video_player_component.hpp"

namespace ab {

void VideoPlayerComponent::Awake() {
    FindView();
}

void VideoPlayerComponent::FindView() {
    if (view_) return;
    view_ = GetComponent<ui::FrameView>();
    if (!view_) view_ = gameObject().AddComponent<ui::FrameView>();
    if (player_) view_->SetSource(std::make_shared<VideoPlayerFrames>(player_));
}

platform::VideoPlayer& VideoPlayerComponent::player() {
    // Callers may get here before Awake, so the view is looked up first; line order lets the new
    // player attach below.
    FindView();
    if (!player_) {
        player_ = std::make_shared<platform::VideoPlayer>(options);
        player_->onSeekCompleted = [this] { seekCompleted.Emit(); };
        player_->onEndReached = [this] { endReached.Emit(); };
        player_->onError = [this](const std::string& e) { errorReceived.Emit(e); };
        if (view_) view_->SetSource(std::make_shared<VideoPlayerFrames>(player_));
    }
    return *player_;
}

void VideoPlayerComponent::Update() {
    if (player_) player_->Poll();
}

void VideoPlayerComponent::OnDisable() {
    // Only stops: player_ stays set, so player() later returns the same object, callbacks intact,
    // without rereading options.
    if (player_) player_->Stop();
}

}  // namespace ab
