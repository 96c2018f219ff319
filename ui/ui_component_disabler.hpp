#pragma once
// Off-screen disabling for long lists. UIComponentDisabler switches chosen components of a list
// item off while the item lies far above or below the screen (world y at or beyond the ±6 band,
// the screen spans about ±4.8) with none of its corners on the screen, and on again when it
// comes back into the band; one component per frame, so a long list never switches everything
// in a single frame. RendererExtensions counts a rectangle's corners on the screen.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/rect_transform.hpp"

namespace ab {

namespace ui {
class Camera;
}

struct RendererExtensions {
    // Corners of `rect` (in world space, projected by `camera`) inside the screen, 0 to 4.
    static int CountCornersVisibleFrom(const ui::RectTransform& rect, const ui::Camera& camera);
    static bool IsFullyVisibleFrom(const ui::RectTransform& rect, const ui::Camera& camera) {
        return CountCornersVisibleFrom(rect, camera) == 4;
    }
    static bool IsVisibleFrom(const ui::RectTransform& rect, const ui::Camera& camera) {
        return CountCornersVisibleFrom(rect, camera) > 0;
    }
};

class UIComponentDisabler : public engine::Component {
  public:
    // World units: within (−kBand, kBand) the components are on.
    static constexpr float kBand = 6.0f;

    std::vector<engine::Ref<engine::Component>> compsToDisable;  // set by the scene
    engine::Ref<ui::RectTransform> rTransform;  // the object's own, taken on first use

    void ToggleComponents(bool toggle);
    bool enabledStatus() const { return enabledStatus_; }

  protected:
    void OnEnable() override;

  private:
    engine::Task Watch();
    engine::Task SwitchOneByOne(bool on);

    bool enabledStatus_ = true;
    bool interrupted_ = false;
};

}  // namespace ab
