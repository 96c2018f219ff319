#pragma once
// RectTransform: the rectangle of a UI object inside its parent's rectangle.
//
// Units are canvas units (the canvas is 1080 x 1920 in portrait), y grows upwards. A rectangle
// is placed by its anchors (fractions of the parent rectangle), its pivot (fraction of its own
// rectangle), the anchored position (pivot offset from the anchor point) and sizeDelta (size
// minus the anchors' span). Local scale and rotation turn about the pivot.
//
// World space: one world unit is 200 canvas units and the canvas centre is the origin, so a
// portrait screen spans about -4.8 .. 4.8 world units vertically.
#include <array>
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/ui/math.hpp"

namespace ab::ui {

inline constexpr float kCanvasUnitsPerWorldUnit = 200.0f;

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  // x, y: the lower-left corner
    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vec2 center() const { return {x + width / 2, y + height / 2}; }
    Vec2 size() const { return {width, height}; }
    bool Contains(Vec2 p) const {
        return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
    bool operator==(const Rect&) const = default;
};

enum class Axis { Horizontal = 0, Vertical = 1 };

class RectTransform : public engine::Component {
  public:
    // ---- placement
    Vec2 anchorMin() const { return anchorMin_; }
    Vec2 anchorMax() const { return anchorMax_; }
    Vec2 pivot() const { return pivot_; }
    Vec2 anchoredPosition() const { return anchoredPosition_; }
    Vec2 sizeDelta() const { return sizeDelta_; }
    void SetAnchorMin(Vec2 v);
    void SetAnchorMax(Vec2 v);
    void SetAnchors(Vec2 min, Vec2 max);
    void SetPivot(Vec2 v);
    void SetAnchoredPosition(Vec2 v);
    void SetSizeDelta(Vec2 v);
    // Distance of the lower-left and upper-right corners from their anchors.
    Vec2 offsetMin() const;
    Vec2 offsetMax() const;
    void SetOffsetMin(Vec2 v);
    void SetOffsetMax(Vec2 v);
    // Sets the size along one axis keeping the anchors.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    void SetSize(Vec2 size);
    // Convenience for code-built screens: anchors and pivot at one point of the parent.
    void Place(Vec2 anchor, Vec2 pivot, Vec2 anchoredPosition, Vec2 size);
    // Stretch over the parent with margins (left, bottom, right, top).
    void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);

    // The rectangle in local space, relative to the pivot.
    Rect rect() const;
    Vec2 size() const { return rect().size(); }

    // ---- local transform (parent space)
    Vec3 localPosition() const;
    void SetLocalPosition(Vec3 p);
    Vec3 localScale() const { return localScale_; }
    void SetLocalScale(Vec3 s);
    Quat localRotation() const { return localRotation_; }
    void SetLocalRotation(Quat q);
    Vec3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(Vec3 e) { SetLocalRotation(Quat::Euler(e.x, e.y, e.z)); }

    // ---- world space (world units)
    Vec3 position() const;
    void SetPosition(Vec3 world);
    // Corners in world space: lower-left, upper-left, upper-right, lower-right.
    std::array<Vec3, 4> GetWorldCorners() const;
    std::array<Vec3, 4> GetLocalCorners() const;
    // Local (canvas units, pivot origin) -> world, and the inverse.
    Affine localToWorld() const;
    Affine worldToLocal() const { return localToWorld().Inverse(); }
    Vec2 TransformPoint(Vec2 local) const { return localToWorld().Apply(local); }
    Vec2 InverseTransformPoint(Vec2 world) const { return worldToLocal().Apply(world); }

    // ---- tree helpers
    RectTransform* parentRect() const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int i);
    void SetAsLastSibling();
    void SetAsFirstSibling();

    // Layout code (groups, fitters) marks the rectangles it sets; for tests and the dump.
    bool drivenByLayout = false;

    // Any change to any rectangle bumps this; cached world maps compare against it.
    static std::uint64_t Version();
    static void BumpVersion();

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnParentChanged(engine::GameObject* oldParent, bool worldPositionStays) override;
    void OnChildrenChanged() override;

  private:
    void Changed();
    Vec2 ParentSize() const;
    Rect ParentRect() const;

    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 anchoredPosition_{};
    Vec2 sizeDelta_{100, 100};
    float localZ_ = 0;
    Vec3 localScale_{1, 1, 1};
    Quat localRotation_{};

    mutable std::uint64_t cacheVersion_ = 0;
    mutable Affine cachedWorld_{};
    mutable Rect cachedRect_{};
};

// The RectTransform of an object, added when it has none (every UI object has one).
RectTransform* RectOf(engine::GameObject* go);

}  // namespace ab::ui
