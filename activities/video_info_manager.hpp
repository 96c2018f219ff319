#pragma once
// VideoInfoManager: asks the service for a clip (the video's address and the window to play)
// and opens the full-screen player panel with it, or shows the service's error. Other screens
// play a video with the static PlayVideo; the panel closes through CloseVideoPlayer (after the
// load attempt ended) or HaltVideoPlayer (at once).
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "protocol/records/activities.hpp"

namespace ab {

class VideoManager;

class VideoInfoManager : public engine::Component {
  public:
    // The first manager that started; a later one does not replace it while it lives.
    static inline engine::Ref<VideoInfoManager> instance;
    // A clip request runs.
    static inline bool waitForResponse = false;

    // Given once by the scene.
    struct View {
        engine::Ref<engine::GameObject> videoPanel;  // carries the VideoManager
        engine::Ref<engine::GameObject> loading;     // shown while the clip is asked for
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // ---- run-time state, read only
    // The VideoManager on videoPanel, looked up at start.
    const engine::Ref<VideoManager>& vManager() const { return vManager_; }
    // The last clip answer.
    const protocol::VideoInfo& currentVideoInfo() const { return currentVideoInfo_; }

    // Fetches and plays the clip of item `key` of category `categoryID` (3, 4 or 5). Ignored
    // while a clip request runs.
    static void PlayVideo(int categoryID, std::string key);
    // Closes the panel if the load attempt has ended.
    static void CloseVideoPlayer();
    // Closes the panel unconditionally.
    static void HaltVideoPlayer();

  protected:
    void Start() override;
    void OnDestroy() override;

  private:
    engine::Task RequestClip(int categoryID, std::string key);
    void Hide();

    View view_;
    engine::Ref<VideoManager> vManager_;
    protocol::VideoInfo currentVideoInfo_;
};

}  // namespace ab
