#pragma once
// Marker component: the object that carries it survives scene loads.
#include "engine/core/component.hpp"

namespace ab {

class DontDestroy : public engine::Component {
  protected:
    void Awake() override { gameObject().MarkDontDestroy(); }
};

}  // namespace ab
