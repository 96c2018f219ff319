#pragma once
// VideoLoading: animates a loading indicator through its frames (0.2 s each, wrapping) while
// the indicator is active. With destroyWhenHidden the indicator object is destroyed when it is
// hidden; indicators that are shown again keep it false.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/picture.hpp"

namespace ab {

class VideoLoading : public engine::Component {
  public:
    static constexpr double kFrameSeconds = 0.2;

    // Given by the scene.
    engine::Ref<ui::Image> loadingImage;
    std::vector<ui::Picture> animSprites;
    bool destroyWhenHidden = true;

    // The frame shown now (for tests).
    int currentFrame() const { return frame_; }

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Task Animate();
    void Show(int frame);

    engine::TaskHandle animation_;
    int frame_ = 0;
};

}  // namespace ab
