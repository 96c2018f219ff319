#pragma once
// NotificationCardBehavior: one card of the notification feed. It shows the notification's text
// (cut to charCount characters with "..." when longer), its date and the icon of its kind, and
// gives the card's action button what the kind asks for: the full text in a dialog box, the
// screenshot in the viewer, or (an update notice) a log line.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/ui/picture.hpp"
#include "protocol/records/notifications.hpp"

namespace ab {

namespace engine {
class GameObject;
}
namespace ui {
class Button;
class Image;
class Text;
}  // namespace ui

class NotificationCardBehavior : public engine::Component {
  public:
    // Opens the screenshot viewer (the object named "NTFDetailCanvas") with a location.
    using OpenScreenshot = std::function<void(const std::string& imageLocation)>;

    struct View {
        engine::Ref<ui::Text> ntfText;
        engine::Ref<ui::Text> dateText;
        engine::Ref<ui::Image> icon;
        engine::Ref<ui::Button> actionButton;
        // Icon pictures by position: 0 for notices and messages, 2 for screenshots.
        std::vector<ui::Picture> categorySprites;
        // Shown when the action button opens something (optional).
        engine::Ref<engine::GameObject> actionHint;
    };
    void SetView(View view);
    const View& view() const { return view_; }
    void SetOpenScreenshot(OpenScreenshot open) { openScreenshot_ = std::move(open); }

    // Characters from which the card text is cut (and "..." added).
    int32_t charCount = 50;
    // Characters from which the full text opens in the large dialog box.
    int32_t maxCharCount = 100;

    // Fills the card from one notification.
    void AdjustSelf(const protocol::NotificationActivityInfo& info);
    void OpenUpdatePrompt();
    void OpenTextViewer();
    void OpenScreenshotViewer();

    // ---- run-time state, read only
    const protocol::NotificationActivityInfo& activityInfo() const { return activityInfo_; }
    bool shortened() const { return shortened_; }

    // `text` cut after `count` characters (code points) with "..." appended, or whole when it
    // is shorter; `cut` says which.
    static std::string ShortText(const std::string& text, int32_t count, bool* cut = nullptr);

  private:
    void SetAction(void (NotificationCardBehavior::*action)(), bool interactive);

    View view_;
    OpenScreenshot openScreenshot_;
    engine::Subscription click_;
    protocol::NotificationActivityInfo activityInfo_;
    bool shortened_ = false;
};

}  // namespace ab
