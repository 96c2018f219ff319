/*
 * Registers four script commands on the UI driver, two that start media and two that wait for it.
 * The starting commands hand over the request and return, so a script follows them with the
 * matching wait, which runs frames until the player or the viewer reports the wanted state.
 * Players and viewers are looked up when a command runs, not when it is registered. An empty
 * result means success, and other text is the error message.
 */
#include "activities/media_commands.hpp"

#include <charconv>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "activities/screenshot_viewer.hpp"
#include "activities/video_info_manager.hpp"
#include "activities/video_manager.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/driver.hpp"

namespace ab {

namespace {

// The whole text must be a number: "12" passes, while "12x" stops at the x and fails the end
// check. from_chars skips no leading spaces, so " 12" and an empty text fail too.
template <class T>
bool Parse(const std::string& text, T& out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Frames with short real pauses until done() holds or `seconds` of real time pass.
std::string WaitReal(ui::UiDriver& d, const std::vector<std::string>& args, const char* what,
                     const std::function<bool()>& done) {
    double seconds = 0;
    if (args.size() != 1 || !Parse(args[0], seconds)) return std::string(what) + " needs seconds";
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the clock, so a state that already holds succeeds without
    // running a frame. The 5 ms pause caps the loop at about 200 frames per real second, so a wait
    // of 2 seconds runs at most about 400.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return std::string(what) + ": timed out";
        d.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

ScreenshotViewer* FindViewer(ui::UiDriver& d) {
    engine::GameObject* go = d.Find(ScreenshotViewer::kObjectName);
    return go ? go->GetComponent<ScreenshotViewer>() : nullptr;
}

}  // namespace

void AddMediaCommands(ui::UiDriver& driver) {
    driver.AddCommand("play-video", [](const std::vector<std::string>& args) -> std::string {
        int category = 0;
        if (args.size() != 2) return "play-video needs a category and a key";
        if (!Parse(args[0], category)) return "bad category: " + args[0];
        if (!VideoInfoManager::instance) return "no video player in this scene";
        // Success here means the request was passed on, not that the clip plays.
        VideoInfoManager::PlayVideo(category, args[1]);
        return {};
    });
    driver.AddCommand("wait-playing", [&driver](const std::vector<std::string>& args) {
        return WaitReal(driver, args, "wait-playing", [] {
            VideoManager* vm = VideoManager::instance.get();
            auto* button = vm ? vm->view().playPauseButton.get() : nullptr;
            // Playing, and the seek to the clip's start is over.
            return vm && vm->IsPlaying() && button && button->interactable();
        });
    });
    driver.AddCommand("open-screenshot",
                      [&driver](const std::vector<std::string>& args) -> std::string {
                          if (args.size() != 1) return "open-screenshot needs a location";
                          ScreenshotViewer* viewer = FindViewer(driver);
                          if (!viewer) return "no screenshot viewer in this scene";
                          viewer->OpenViewer(args[0]);
                          return {};
                      });
    driver.AddCommand("wait-screenshot", [&driver](const std::vector<std::string>& args) {
        return WaitReal(driver, args, "wait-screenshot", [&driver] {
            // Looked up anew on every pass, so the wait simply goes on while there is no viewer or
            // no texture.
            ScreenshotViewer* viewer = FindViewer(driver);
            return viewer && viewer->currentTexture();
        });
    });
}

}  // namespace ab
