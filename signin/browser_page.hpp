#pragma once
// A picture of the automation browser's window (address bar and page), for the tours'
// screenshots of the pages the system browser shows during a sign-in.
#include <string>

#include "platform/browser_player.hpp"

namespace ab {

// Writes the current page of `browser` as a PNG of width x height pixels. The address bar
// shows the address with codes and tokens replaced by "[redacted]". False when the file could
// not be written.
bool WriteBrowserPage(const platform::BrowserPlayer& browser, const std::string& file,
                      int width = 540, int height = 960);

}  // namespace ab
