#pragma once
// Refreshable: the base of every screen that a pull-to-refresh indicator reloads.
#include "engine/core/component.hpp"

namespace ab {

class Refreshable : public engine::Component {
  public:
    // Reloads the screen's content; the derived screen says how.
    virtual void Refresh() = 0;
};

}  // namespace ab
