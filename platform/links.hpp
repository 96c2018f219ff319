#pragma once
// Opening links with the system's handler (Settings::Get().urlOpener, by default xdg-open),
// started with an argument vector, never through a shell.
#include <string>
#include <string_view>
#include <vector>

namespace ab::platform {

// Only http:, https: and market: links are opened; anything else is refused. A failure to
// start the opener, or its non-zero exit, is logged. Returns whether the opener was started.
bool OpenUrl(std::string_view url);

// True for the schemes OpenUrl accepts (case-insensitive), with something after the colon.
bool IsOpenableUrl(std::string_view url);

// While one lives, OpenUrl records the links it would open instead of starting the opener
// (scene tests). Refused links are not recorded. Not nestable.
class LinkRecorder {
  public:
    LinkRecorder();
    ~LinkRecorder();
    LinkRecorder(const LinkRecorder&) = delete;
    LinkRecorder& operator=(const LinkRecorder&) = delete;
    const std::vector<std::string>& opened() const { return opened_; }

  private:
    friend bool OpenUrl(std::string_view url);
    std::vector<std::string> opened_;
};

}  // namespace ab::platform
