#pragma once
// Opening links with the system's handler (Settings::Get().urlOpener, by default xdg-open),
// started with an argument vector, never through a shell.
#include <string_view>

namespace ab::platform {

// Only http:, https: and market: links are opened; anything else is refused. A failure to
// start the opener, or its non-zero exit, is logged. Returns whether the opener was started.
bool OpenUrl(std::string_view url);

// True for the schemes OpenUrl accepts (case-insensitive), with something after the colon.
bool IsOpenableUrl(std::string_view url);

}  // namespace ab::platform
