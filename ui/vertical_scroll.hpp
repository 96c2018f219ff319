#pragma once
// VerticalScroll: settings of a vertical scroll control that the screens carry. It only takes
// its own rectangle when it starts; scrolling itself is done by the ScrollRect of the toolkit.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/rect_transform.hpp"

namespace ab {

class VerticalScroll : public engine::Component {
  public:
    float maxScrollSpeed = 10;
    float maxLimit = 0;
    float minLimit = 0;
    // Its own rectangle, taken when it starts.
    ui::RectTransform* rectTransform() const { return rectTransform_.get(); }

  protected:
    void Start() override { rectTransform_ = ui::RectOf(&gameObject()); }

  private:
    engine::Ref<ui::RectTransform> rectTransform_;
};

}  // namespace ab
