#pragma once
// UIObjectFadeAnimation: fades a group of pictures and labels in from transparent to the
// colours they had when first seen, after an optional delay. The first colours are recorded
// once and never refreshed, so a widget recoloured later comes back to its first colour.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/graphics.hpp"

namespace ab {

class UIObjectFadeAnimation : public engine::Component {
  public:
    // What fades, given once by the scene: images and labels (at least one of them).
    struct View {
        std::vector<engine::Ref<ui::Graphic>> fadeImages;
        std::vector<engine::Ref<ui::Text>> fadeTexts;
    };
    void SetView(View view);
    const View& view() const { return view_; }
    float totalAnimTime = 2.0f;  // seconds
    float startDelay = 0.0f;     // seconds
    bool playOnEnable = false;

    // Does nothing while the object is not active in the scene.
    void PlayFadeAnimation();
    void StopFadeAnimation();
    void ShowColors();
    void HideColors();
    bool IsFading() const { return IsTaskRunning(currentAnimationRoutine_); }

    bool acquiredInitialColors() const { return acquiredInitialColors_; }
    const std::vector<ui::Color>& initImageColors() const { return initImageColors_; }
    const std::vector<ui::Color>& initTextColors() const { return initTextColors_; }

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void GetInitialColors();
    void Apply(const std::vector<ui::Color>& images, const std::vector<ui::Color>& texts);
    engine::Task Fade();

    View view_;
    bool acquiredInitialColors_ = false;
    std::vector<ui::Color> initImageColors_, initTextColors_;
    std::vector<ui::Color> hideImageColors_, hideTextColors_;
    engine::TaskHandle currentAnimationRoutine_;
};

}  // namespace ab
