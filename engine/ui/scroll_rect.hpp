#pragma once
// ScrollRect: a scroll view. The content rectangle moves inside the viewport by dragging,
// keeps moving with inertia after release, and with elastic movement can be pulled past its
// ends and springs back. Vertical and horizontal scrolling can be switched at run time.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/event.hpp"
#include "engine/ui/events.hpp"
#include "engine/ui/rect_transform.hpp"

namespace ab::ui {

enum class MovementType { Unrestricted, Elastic, Clamped };

class ScrollRect : public engine::Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
  public:
    engine::Ref<RectTransform> content;
    engine::Ref<RectTransform> viewport;  // none: this object's rectangle
    bool horizontal = false;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;  // seconds to spring back
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept after one second
    float scrollSensitivity = 60.0f;  // canvas units per wheel step
    Event<Vec2> onValueChanged;       // normalized position

    Vec2 velocity() const { return velocity_; }
    void SetVelocity(Vec2 v) { velocity_ = v; }
    void StopMovement() { velocity_ = {}; }
    bool dragging() const { return dragging_; }
    // 0 = bottom/left end, 1 = top/right end.
    float verticalNormalizedPosition();
    void SetVerticalNormalizedPosition(float v);
    float horizontalNormalizedPosition();
    void SetHorizontalNormalizedPosition(float v);

    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;

    // How far the content lies outside its range (viewport units), 0 within it; y < 0 means
    // pulled down past the top, y > 0 pushed up past the bottom.
    Vec2 Overscroll() { return -CalculateOffset({}); }

  protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDisable() override;

  private:
    RectTransform* View() const;
    void UpdateBounds();
    Vec2 CalculateOffset(Vec2 delta) const;
    void SetContentPosition(Vec2 p);
    Rect viewBounds_{}, contentBounds_{};
    Vec2 velocity_{};
    Vec2 pointerStart_{}, contentStart_{}, prevPosition_{};
    bool dragging_ = false;
    Vec2 lastNormalized_{-1, -1};
};

}  // namespace ab::ui
