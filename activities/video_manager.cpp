/*
 * Plays the part of a video between pStart and pEnd and drives the controls around it. AdjustSelf
 * stores the clip and starts LoadVideo, which prepares the player and starts it at pStart; Update
 * then moves the slider and clock and stops once pEnd is passed. Player events and the slider's
 * release arrive through subscriptions made in SetView. EndPlayback finishes a clip and
 * HaltVideoAdjustmentProcess breaks off a load or playback; both restore portrait and the adaptive
 * frame rate and close the panel through VideoInfoManager. waitForVideoPlayer_ marks a running
 * load, and CloseVideoPlayer acts only once hasFinishedProcessing_ is set.
 */
#include "activities/video_manager.hpp"

#include <cmath>
#include <cstdint>

#include "activities/video_info_manager.hpp"
#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/input.hpp"
#include "engine/core/screen.hpp"
#include "platform/uri.hpp"
#include "ui/adaptive_framerate_manager.hpp"

namespace ab {

namespace {

// Shown when the video itself cannot be played (refused certificate, unreadable file).
constexpr const char* kVideoFailedMessage =
    "Video oynatılamadı. Lütfen daha sonra tekrar deneyiniz.";

void SetActive(const engine::Ref<engine::GameObject>& go, bool on) {
    if (auto* g = go.get()) g->SetActive(on);
}

void Turn(engine::ScreenOrientation o) {
    engine::Screen::SetOrientation(o);
}

void HoldFramerate() {
    if (auto* a = AdaptiveFramerateManager::instance.get())
        a->OverrideAdaptive(static_cast<int>(GameInstanceInformation::FramerateTarget::Medium));
}

// Also called on paths where the hold was never taken, such as a clip that LoadVideo turns down
// before playing.
void GiveBackFramerate() {
    if (auto* a = AdaptiveFramerateManager::instance.get()) a->ResumeAdaptive();
}

}  // namespace

void VideoManager::Awake() {
    if (!instance) instance = this;
}

void VideoManager::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

void VideoManager::SetView(View view) {
    ViewCheck("VideoManager")
        .Require("videoPlayer", view.videoPlayer)
        .Require("buffering", view.buffering)
        .Require("loading", view.loading)
        .Require("currentTime", view.currentTime)
        .Require("durationText", view.durationText)
        .Require("durationSlider", view.durationSlider)
        .Require("playPauseImage", view.playPauseImage)
        .Require("playPauseButton", view.playPauseButton)
        .Require("videoControls", view.videoControls)
        .Require("cancelLoading", view.cancelLoading);
    view_ = std::move(view);
    // Old connections are dropped first, so a new view without a player or slider leaves no
    // handler tied to the previous widgets.
    seekDone_.Reset();
    videoEnd_.Reset();
    videoError_.Reset();
    sliderRelease_.Reset();
    if (auto* vp = view_.videoPlayer.get()) {
        seekDone_ = vp->seekCompleted.Connect([this] {
            if (auto* p = Player()) BufferThenContinue(*p);
        });
        videoEnd_ = vp->endReached.Connect([this] {
            if (auto* p = Player()) StopPlayback(*p);
        });
        videoError_ = vp->errorReceived.Connect([this](const std::string& e) { PlayerFailed(e); });
    }
    if (auto* s = view_.durationSlider.get())
        sliderRelease_ = s->onRelease.AddListener([this](float) { SetTime(); });
}

platform::VideoPlayer* VideoManager::Player() const {
    auto* vp = view_.videoPlayer.get();
    return vp ? &vp->player() : nullptr;
}

// hasPlayer() is asked before player(), so the check made every frame does not reach for a player
// that is not there.
bool VideoManager::IsPlaying() const {
    auto* vp = view_.videoPlayer.get();
    return vp && vp->hasPlayer() && vp->player().IsPlaying();
}

void VideoManager::ShowPlaySprite(bool play) {
    if (auto* img = view_.playPauseImage.get())
        img->SetPicture(play ? view_.playSprite : view_.pauseSprite);
}

// Slider 0 and 00:00 both stand for pStart, the start of the window, not the start of the video.
void VideoManager::ResetPosition() {
    if (auto* s = view_.durationSlider.get()) s->SetValueWithoutNotify(0);
    if (auto* t = view_.currentTime.get()) t->SetText("00:00");
}

void VideoManager::AdjustSelf(protocol::VideoInfo vInf) {
    hasFinishedProcessing_ = false;
    videoInfo_ = std::move(vInf);
    // The window's length in seconds: pStart 30 and pEnd 90 give 60, shown as 01:00.
    playDuration_ = videoInfo_.pEnd - videoInfo_.pStart;
    if (!waitForVideoPlayer_) StartTask(LoadVideo());
}

engine::Task VideoManager::LoadVideo() {
    waitForVideoPlayer_ = true;
    SetActive(view_.cancelLoading, false);
    SetActive(view_.loading, true);
    Turn(engine::ScreenOrientation::LandscapeLeft);
    if (auto* b = view_.playPauseButton.get()) b->SetInteractable(false);

    if (videoInfo_.url.empty() || !videoInfo_.err.empty() || !Player()) {
        Turn(engine::ScreenOrientation::Portrait);
        SetActive(view_.loading, false);
        GiveBackFramerate();
        waitForVideoPlayer_ = false;
        // Must be set before the next call, because CloseVideoPlayer does nothing while
        // hasFinishedProcessing() is false.
        hasFinishedProcessing_ = true;
        VideoInfoManager::CloseVideoPlayer();
        co_return;
    }

    std::string address = platform::Unescape(videoInfo_.url.str());
    log::Line("Video address: " + address);
    Player()->SetSource(address);
    co_await engine::WaitSeconds(1);

    Player()->Prepare();
    const double askedAt = engine().time().time();
    // The loop has no time limit of its own. It ends when the player is prepared, or when
    // HaltVideoAdjustmentProcess stops the task after a cancel or a player error.
    for (;;) {
        platform::VideoPlayer* p = Player();
        if (p && p->IsPrepared()) {
            log::Line("Video is ready!");
            // Playing starts the audio output too.
            p->Play();
            // The play / pause button, disabled at the start of the load, is enabled again in
            // BufferThenContinue, when the player reports a completed seek.
            p->SetTime(videoInfo_.pStart);
            HoldFramerate();
            ShowPlaySprite(false);
            if (auto* t = view_.durationText.get()) t->SetText(FormatTime(playDuration_));
            SetActive(view_.loading, false);
            ShowControls(true);
            hasFinishedProcessing_ = true;
            waitForVideoPlayer_ = false;
            co_return;
        }
        // askedAt is taken after Prepare, so with the one-second wait before it the cancel control
        // appears about two seconds into the load.
        if (engine().time().time() - askedAt > 1.0) SetActive(view_.cancelLoading, true);
        co_await engine::NextFrame();
    }
}

void VideoManager::Update() {
    bool pressed = engine::Input::GetMouseButtonDown(0) ||
                   (engine::Input::touchCount() > 0 &&
                    engine::Input::GetTouch(0).phase == engine::TouchPhase::Began);
    bool released = engine::Input::GetMouseButtonUp(0) ||
                    (engine::Input::touchCount() > 0 &&
                     engine::Input::GetTouch(0).phase == engine::TouchPhase::Ended);
    // A press keeps the controls up with no countdown, and the release starts one only while the
    // video plays. Over a paused video they therefore stay visible.
    if (pressed) {
        ShowControls(false);
    } else if (released && IsPlaying()) {
        ShowControls(true);
    }

    if (!IsPlaying()) return;
    platform::VideoPlayer& p = *Player();
    // Player time is absolute, while the slider and clock count from pStart. With a window of 30
    // to 90, second 45 gives t = 15 and slider 0.25. An empty or reversed window keeps the slider
    // at 0 and avoids a division by zero.
    float t = static_cast<float>(p.Time()) - videoInfo_.pStart;
    auto* slider = view_.durationSlider.get();
    // A slider the parent is dragging shows their choice until they let go.
    if (slider && !slider->held())
        slider->SetValueWithoutNotify(playDuration_ > 0 ? t / playDuration_ : 0);
    if (auto* text = view_.currentTime.get()) text->SetText(FormatTime(t));
    if (p.Time() > videoInfo_.pEnd) StopPlayback();
}

void VideoManager::ShowControls(bool autoHide) {
    SetActive(view_.videoControls, true);
    // A countdown left over from an earlier touch would hide the controls too soon, so each call
    // replaces it.
    if (IsTaskRunning(autoHideTask_)) StopTask(autoHideTask_);
    autoHideTask_ = {};
    autoHideControls_ = autoHide;
    if (autoHide) autoHideTask_ = StartTask(AutoHideControls());
}

engine::Task VideoManager::AutoHideControls() {
    co_await engine::WaitSeconds(autoHideCounter);
    if (autoHideControls_) SetActive(view_.videoControls, false);
}

void VideoManager::TaskOnClick() {
    if (IsPlaying())
        PausePlayback();
    else
        ResumePlayback();
}

void VideoManager::PausePlayback() {
    if (!IsPlaying()) return;
    Player()->Pause();
    ShowPlaySprite(true);
    ShowControls(false);
}

void VideoManager::ResumePlayback() {
    if (IsPlaying()) return;
    if (auto* p = Player()) p->Play();
    ShowPlaySprite(false);
    ShowControls(true);
}

void VideoManager::SetTime() {
    float value = 0;
    if (auto* s = view_.durationSlider.get()) value = s->value();
    // The inverse of the sum in Update: slider 0.25 in a window of 30 to 90 gives 0.25 * 60 + 30 =
    // 45.
    SetTime(value * playDuration_ + videoInfo_.pStart);
}

void VideoManager::SetTime(float timeToSet) {
    platform::VideoPlayer* p = Player();
    // This test comes before any widget changes, because the disabled button and the buffering
    // sign are undone only when a seek completes.
    if (!p || !p->CanSeek()) return;
    if (auto* b = view_.playPauseButton.get()) b->SetInteractable(false);
    SetActive(view_.buffering, true);
    p->SetTime(timeToSet);
}

void VideoManager::BufferThenContinue(platform::VideoPlayer&) {
    log::Line("Buffer Completed");
    // A seek made while paused also ends in playback, since ResumePlayback starts a player that is
    // standing still.
    ResumePlayback();
    if (auto* b = view_.playPauseButton.get()) b->SetInteractable(true);
    SetActive(view_.buffering, false);
}

// The player is paused, not released, and the panel is closed last, when its widgets are back in
// their starting state.
void VideoManager::EndPlayback(bool hideLoading) {
    Turn(engine::ScreenOrientation::Portrait);
    GiveBackFramerate();
    if (hideLoading) SetActive(view_.loading, false);
    if (auto* vp = view_.videoPlayer.get(); vp && vp->hasPlayer()) vp->player().Pause();
    ShowPlaySprite(true);
    ResetPosition();
    VideoInfoManager::CloseVideoPlayer();
}

void VideoManager::StopPlayback() {
    EndPlayback(true);
}

void VideoManager::StopPlayback(platform::VideoPlayer&) {
    EndPlayback(false);
}

// Unlike EndPlayback this also works in the middle of a load: it stops the tasks and closes
// through HaltVideoPlayer, which does not ask whether the load attempt has ended.
void VideoManager::HaltVideoAdjustmentProcess() {
    Turn(engine::ScreenOrientation::Portrait);
    GiveBackFramerate();
    StopAllTasks();
    autoHideTask_ = {};
    SetActive(view_.loading, false);
    // The stopped LoadVideo can no longer clear this flag, and while it stayed set AdjustSelf
    // would start no new load.
    waitForVideoPlayer_ = false;
    if (auto* vp = view_.videoPlayer.get(); vp && vp->hasPlayer()) vp->player().Pause();
    ShowPlaySprite(true);
    ResetPosition();
    SetActive(view_.cancelLoading, false);
    autoHideControls_ = false;
    SetActive(view_.videoControls, false);
    VideoInfoManager::HaltVideoPlayer();
}

// An error that arrives with no load running and nothing playing is ignored, so a closed or paused
// player raises no message.
void VideoManager::PlayerFailed(const std::string& why) {
    // A video that cannot be played at all is not a slow one: say so and close, instead of
    // leaving the parent with a spinner and the cancel control.
    if (!waitForVideoPlayer_ && !IsPlaying()) return;
    log::Line("Video failed: " + why);
    HaltVideoAdjustmentProcess();
    ShowMessage(kVideoFailedMessage);
}

std::string VideoManager::FormatTime(float time) {
    // Negative and non-numbers count as 0; the clamp keeps the cast defined (over 11 days).
    double t = std::isfinite(time) && time > 0 ? std::floor(time) : 0;
    auto s = static_cast<std::int64_t>(std::min(t, 999999.0));
    // 3725.9 is floored to 3725 and gives h = 1, m = 2, x = 5, so "01:02:05"; below one hour the
    // hours are left out, and 59.9 gives "00:59".
    std::int64_t h = s / 3600, m = (s % 3600) / 60, x = s % 60;
    auto two = [](std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return (h > 0 ? two(h) + ":" : "") + two(m) + ":" + two(x);
}

}  // namespace ab
