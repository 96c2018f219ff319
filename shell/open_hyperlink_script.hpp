#pragma once
// OpenHyperlinkScript: a control that opens its fixed link with the system's link handler.
#include <string>

#include "engine/core/component.hpp"

namespace ab {

class OpenHyperlinkScript : public engine::Component {
  public:
    std::string url;
    // Does nothing while `url` is empty.
    void OpenURL();
};

}  // namespace ab
