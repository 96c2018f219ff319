/*
 * Hands the component's link to the platform layer when set.
 */
#include "shell/open_hyperlink_script.hpp"

#include "platform/links.hpp"

namespace ab {

void OpenHyperlinkScript::OpenURL() {
    if (!url.empty()) platform::OpenUrl(url);
}

}  // namespace ab
