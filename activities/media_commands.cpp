#include "activities/media_commands.hpp"

#include <charconv>
#include <string>
#include <vector>

#include "activities/screenshot_viewer.hpp"
#include "activities/video_info_manager.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/driver.hpp"

namespace ab {

void AddMediaCommands(ui::UiDriver& driver) {
    driver.AddCommand("play-video", [](const std::vector<std::string>& args) -> std::string {
        int category = 0;
        if (args.size() != 2) return "play-video needs a category and a key";
        const std::string& c = args[0];
        auto r = std::from_chars(c.data(), c.data() + c.size(), category);
        if (r.ec != std::errc() || r.ptr != c.data() + c.size()) return "bad category: " + c;
        if (!VideoInfoManager::instance) return "no video player in this scene";
        VideoInfoManager::PlayVideo(category, args[1]);
        return {};
    });
    driver.AddCommand("open-screenshot",
                      [&driver](const std::vector<std::string>& args) -> std::string {
                          if (args.size() != 1) return "open-screenshot needs a location";
                          engine::GameObject* go = driver.Find(ScreenshotViewer::kObjectName);
                          auto* viewer = go ? go->GetComponent<ScreenshotViewer>() : nullptr;
                          if (!viewer) return "no screenshot viewer in this scene";
                          viewer->OpenViewer(args[0]);
                          return {};
                      });
}

}  // namespace ab
