#include "activities/video_info_manager.hpp"

#include "activities/video_manager.hpp"
#include "common/log.hpp"
#include "core/error_dialog_manager.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "protocol/params.hpp"

namespace ab {

namespace {

void SetActive(const engine::Ref<engine::GameObject>& go, bool on) {
    if (auto* g = go.get()) g->SetActive(on);
}

// Clears waitForResponse on every way out of the request, also when its task is destroyed
// with the scene: a lost answer never blocks the next PlayVideo.
struct RequestFlag {
    RequestFlag() { VideoInfoManager::waitForResponse = true; }
    ~RequestFlag() { VideoInfoManager::waitForResponse = false; }
    RequestFlag(const RequestFlag&) = delete;
    RequestFlag& operator=(const RequestFlag&) = delete;
};

}  // namespace

void VideoInfoManager::SetView(View view) {
    view_ = std::move(view);
}

void VideoInfoManager::Start() {
    if (!instance) instance = this;
    if (auto* panel = view_.videoPanel.get()) vManager_ = panel->GetComponent<VideoManager>();
    if (!vManager_) log::Line("VideoInfoManager: the video panel has no VideoManager");
}

void VideoInfoManager::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

void VideoInfoManager::PlayVideo(int categoryID, std::string key) {
    if (waitForResponse) return;
    VideoInfoManager* self = instance.get();
    if (!self) {
        log::Line("PlayVideo: no video manager in this scene");
        return;
    }
    self->StartTask(self->RequestClip(categoryID, std::move(key)));
}

engine::Task VideoInfoManager::RequestClip(int categoryID, std::string key) {
    SetActive(view_.loading, true);
    RequestFlag busy;
    std::string params = protocol::ParamBuilder().Add("a", categoryID).Add("b", key).Str();
    log::Line("Video request: " + params);
    ServiceCall<protocol::VideoInfo> call;
    bool waiting = true;
    call.Busy(waiting, view_.loading);
    std::string route = NetworkConstants::GetInstance().apiKey_GETYOUTUBELINK;
    co_await call.Send(route, params);
    if (!call.ok()) co_return;  // the parent sees the transport's dialog; nothing was turned
    currentVideoInfo_ = *call.answer();
    if (currentVideoInfo_.err.empty()) {
        SetActive(view_.videoPanel, true);
        if (auto* vm = vManager_.get()) vm->AdjustSelf(currentVideoInfo_);
    } else {
        Hide();
        if (auto* d = ErrorDialogManager::instance.get())
            d->SpawnCustomDialogBox(currentVideoInfo_.err.str(),
                                    ErrorDialogManager::DialogType::Normal);
    }
}

void VideoInfoManager::Hide() {
    SetActive(view_.videoPanel, false);
    SetActive(view_.loading, false);
}

void VideoInfoManager::CloseVideoPlayer() {
    VideoInfoManager* self = instance.get();
    if (!self) return;
    auto* vm = self->vManager_.get();
    if (!vm || !vm->hasFinishedProcessing()) return;
    log::Line("Closing video player!");
    self->Hide();
}

void VideoInfoManager::HaltVideoPlayer() {
    if (VideoInfoManager* self = instance.get()) self->Hide();
}

}  // namespace ab
