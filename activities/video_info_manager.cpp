#include "activities/video_info_manager.hpp"

#include "activities/video_manager.hpp"
#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "protocol/params.hpp"

namespace ab {

namespace {

void SetActive(const engine::Ref<engine::GameObject>& go, bool on) {
    if (auto* g = go.get()) g->SetActive(on);
}

}  // namespace

void VideoInfoManager::SetView(View view) {
    ViewCheck("VideoInfoManager")
        .Require("videoPanel", view.videoPanel)
        .Require("loading", view.loading);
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
    // `loading` shown and waitForResponse set while the request runs; both are reset on every
    // way out, also when the answer never comes or the task goes with the scene, so a lost
    // answer never blocks the next PlayVideo and never turns the screen.
    BusyScope busy(waitForResponse, view_.loading);
    std::string params = protocol::ParamBuilder().Add("a", categoryID).Add("b", key).Str();
    log::Line("Video request: " + params);
    std::string route = NetworkConstants::GetInstance().apiKey_GETYOUTUBELINK;
    auto answer = co_await Call<protocol::VideoInfo>(route, params);
    if (!answer) co_return;  // the parent sees the transport's message
    currentVideoInfo_ = *answer;
    if (currentVideoInfo_.err.empty()) {
        busy.End(false);  // `loading` stays until the player closes
        SetActive(view_.videoPanel, true);
        if (auto* vm = vManager_.get()) vm->AdjustSelf(currentVideoInfo_);
    } else {
        Hide();
        ShowMessage(currentVideoInfo_.err.str());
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
