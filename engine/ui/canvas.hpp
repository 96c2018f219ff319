#pragma once
// Canvas: the root of a UI tree. Its rectangle is the 1080 x 1920 reference canvas (1920 x 1080
// in landscape), scaled to fit the screen and centred (letterboxed when the aspect differs).
// Canvases draw in order of sortOrder, then in the order of their root objects.
#include "engine/core/component.hpp"
#include "engine/core/signal.hpp"
#include "engine/ui/math.hpp"

namespace ab::ui {

inline constexpr Vec2 kReferenceResolution{1080, 1920};

// The reference canvas size for the current screen orientation.
Vec2 CanvasReferenceSize();
// Screen pixels per canvas unit for the current screen.
float CanvasScale();

class Canvas : public engine::Component {
  public:
    int sortOrder = 0;
    // Brings every layout group and fitter of every canvas up to date now.
    static void ForceUpdateCanvases();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Subscription screenSub_;
};

// Fades and blocks a whole subtree.
class CanvasGroup : public engine::Component {
  public:
    float alpha() const { return alpha_; }
    void SetAlpha(float a);
    bool interactable = true;
    bool blocksRaycasts = true;

  private:
    float alpha_ = 1;
};

// Projects world points to screen pixels (origin at the lower-left corner, y up) and back.
// The UI has one camera: world origin at the screen centre, 200 canvas units per world unit.
class Camera {
  public:
    static Camera& main();
    Vec3 WorldToScreenPoint(Vec3 world) const;
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    float pixelsPerWorldUnit() const;
    int pixelWidth() const;
    int pixelHeight() const;
};

}  // namespace ab::ui
