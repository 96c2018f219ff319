#pragma once
// VideoManager: the full-screen player panel. Takes a clip (an address and a window inside the
// video), turns the screen to landscape, prepares the video, plays the window from its start to
// its end with a play / pause button, a position slider, elapsed and total time, and controls
// that hide themselves autoHideCounter seconds after the last touch; then turns the screen back
// to portrait and closes the panel through VideoInfoManager. The frame rate is held at 30 while
// a video plays and handed back to the adaptive controller afterwards.
#include <string>

#include "activities/video_player_component.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/picture.hpp"
#include "engine/ui/selectables.hpp"
#include "protocol/records/activities.hpp"

namespace ab {

class VideoManager : public engine::Component {
  public:
    // The first manager that woke; a later one does not replace it while it lives.
    static inline engine::Ref<VideoManager> instance;

    // The widgets it drives, given once by the scene.
    struct View {
        engine::Ref<VideoPlayerComponent> videoPlayer;
        engine::Ref<engine::GameObject> buffering;  // shown while a seek runs
        engine::Ref<engine::GameObject> loading;    // shown while the video is prepared
        engine::Ref<ui::Text> currentTime;
        engine::Ref<ui::Text> durationText;
        engine::Ref<ui::Slider> durationSlider;  // 0..1; a release seeks there
        ui::Picture playSprite, pauseSprite;
        engine::Ref<ui::Image> playPauseImage;
        engine::Ref<ui::Button> playPauseButton;
        engine::Ref<engine::GameObject> videoControls;  // the overlay holding all controls
        engine::Ref<engine::GameObject> cancelLoading;  // shown when loading is slow
    };
    void SetView(View view);
    const View& view() const { return view_; }
    // Seconds after the last touch until the controls hide.
    float autoHideCounter = 2;

    // ---- run-time state, read only
    const protocol::VideoInfo& videoInfo() const { return videoInfo_; }
    float playDuration() const { return playDuration_; }
    // The load attempt has ended (played, or failed).
    bool hasFinishedProcessing() const { return hasFinishedProcessing_; }
    // A load task runs.
    bool waitForVideoPlayer() const { return waitForVideoPlayer_; }
    bool autoHideControls() const { return autoHideControls_; }
    bool IsPlaying() const;

    // Takes a clip and starts loading it. While a load runs only the clip record is replaced;
    // the running load goes on with the address it has already set.
    void AdjustSelf(protocol::VideoInfo vInf);
    // The play / pause button.
    void TaskOnClick();
    void PausePlayback();
    void ResumePlayback();
    // Seeks to the slider's position (the slider's release), or to an absolute second.
    void SetTime();
    void SetTime(float timeToSet);
    void ShowControls(bool autoHide);
    // The clock text: "00:00", "01:05", "01:02:05"; negative times count as 0.
    static std::string FormatTime(float time);
    // Cancels loading or playback and closes the panel (the close and cancel controls).
    void HaltVideoAdjustmentProcess();
    // The clip's end (from the frame update).
    void StopPlayback();
    // The video's own end (the player's end-of-video event).
    void StopPlayback(platform::VideoPlayer& player);
    // The player's seek-completed event.
    void BufferThenContinue(platform::VideoPlayer& player);

  protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    engine::Task LoadVideo();
    engine::Task AutoHideControls();
    platform::VideoPlayer* Player() const;
    void ShowPlaySprite(bool play);
    void ResetPosition();
    // The parts StopPlayback and its event form share.
    void EndPlayback(bool hideLoading);
    void PlayerFailed(const std::string& why);

    View view_;
    protocol::VideoInfo videoInfo_;
    float playDuration_ = 0;
    bool hasFinishedProcessing_ = false;
    bool waitForVideoPlayer_ = false;
    bool autoHideControls_ = false;
    engine::TaskHandle autoHideTask_;
    engine::Subscription seekDone_, videoEnd_, videoError_, sliderRelease_;
};

}  // namespace ab
