#pragma once
// Layout: vertical and horizontal layout groups (padding, spacing, alignment), a
// content-size fitter that can be switched on and off, an aspect-ratio fitter and per-child
// layout elements. Layout runs in the frame's layout phase when something changed, or at once
// through LayoutRebuilder::ForceRebuildLayoutImmediate.
//
// Preferred size of a child: its LayoutElement's preferred size when set, else its own layout
// group's, else its label's (Text), else its current rectangle size.
#include "engine/core/component.hpp"
#include "engine/ui/draw.hpp"
#include "engine/ui/rect_transform.hpp"

namespace ab::engine {
class GameObject;
}

namespace ab::ui {

class LayoutElement : public engine::Component {
  public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;  // < 0: not set
    float flexibleWidth = -1, flexibleHeight = -1;
};

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public engine::Component {
  public:
    Padding padding;
    float spacing = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    // Whether the group sets its children's size along each axis (to their preferred size),
    // and whether extra space is shared out among them.
    bool childControlWidth = true;
    bool childControlHeight = false;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = false;
    virtual bool vertical() const = 0;

  protected:
    void OnEnable() override { RectTransform::BumpVersion(); }
    void OnDisable() override { RectTransform::BumpVersion(); }
};

class VerticalLayoutGroup : public LayoutGroup {
  public:
    bool vertical() const override { return true; }
};

class HorizontalLayoutGroup : public LayoutGroup {
  public:
    HorizontalLayoutGroup() {
        childControlWidth = false;
        childControlHeight = true;
        childForceExpandWidth = false;
        childForceExpandHeight = true;
    }
    bool vertical() const override { return false; }
};

enum class FitMode { Unconstrained, MinSize, PreferredSize };

class ContentSizeFitter : public engine::Component {
  public:
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    // Applies the fit now (also while switched off).
    void SetLayoutHorizontal();
    void SetLayoutVertical();

  protected:
    void OnEnable() override { RectTransform::BumpVersion(); }
};

enum class AspectMode {
    None,
    WidthControlsHeight,
    HeightControlsWidth,
    FitInParent,
    EnvelopeParent
};

class AspectRatioFitter : public engine::Component {
  public:
    AspectMode aspectMode = AspectMode::None;
    float aspectRatio() const { return ratio_; }  // width / height
    void SetAspectRatio(float r);
    void Apply();

  protected:
    void OnEnable() override { RectTransform::BumpVersion(); }

  private:
    float ratio_ = 1;
};

struct LayoutRebuilder {
    // Lays out the subtree now: widths top-down, then heights bottom-up.
    static void Rebuild(engine::GameObject& root);
    static void ForceRebuildLayoutImmediate(RectTransform* rt);
    static float PreferredWidth(engine::GameObject& go);
    static float PreferredHeight(engine::GameObject& go);
    static float MinHeight(engine::GameObject& go);
};

}  // namespace ab::ui
