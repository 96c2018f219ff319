#pragma once
// Layout: vertical and horizontal layout groups (padding, spacing, alignment), a
// content-size fitter that can be switched on and off, an aspect-ratio fitter and per-child
// layout elements. Layout runs in the frame's layout phase when something changed, or at once
// through LayoutRebuilder::ForceRebuildLayoutImmediate.
//
// Preferred size of a child: its LayoutElement's preferred size when set, else its own layout
// group's, else its label's (Text), else its current rectangle size.
//
// Columns (MakeColumn) are how a page or panel lays out its cards, buttons and labels: stacked
// top to bottom in sibling order, no y offsets computed by hand.
//
//   GameObject* col = MakeObject(body, "HourSettings");
//   MakeColumn(col, {.spacing = 10, .padding = {0, 0, 30, 0}, .fitHeight = false});
//   SetRowSize(&MakeText(col, "WeekdayTitle", ...)->gameObject(), {980, 80});
//   SpaceBefore(MakeButton(col, "Save", ...)->gameObject(), 50);   // a section break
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
    // Room before this child along its group's direction (above it in a column), beyond the
    // group's spacing.
    float spaceBefore = 0;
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

struct ColumnStyle {
    float spacing = 0;
    Padding padding;
    // Where the children sit across the column (left, centre, right) and where the stack sits
    // when the column is taller than its children.
    TextAnchor alignment = TextAnchor::UpperCenter;
    // The column's height follows its children; false keeps the height it has (a column that
    // fills a panel).
    bool fitHeight = true;
};

// Makes `go` a column: its active children stacked top to bottom in sibling order, each at its
// own size, `spacing` apart after the top padding; a hidden child leaves no gap. Returns the
// group, which the column owns.
VerticalLayoutGroup* MakeColumn(engine::GameObject* go, const ColumnStyle& style);
// Gives a row of a column its own size (`MakeObject`, `MakePanel` and `MakeText` stretch a
// child over its parent; a row must not).
void SetRowSize(engine::GameObject* child, Vec2 size);
// Room above `child` in its column beyond the spacing: the start of a new section.
void SpaceBefore(engine::GameObject* child, float room);
// Leaves `child` out of its column's stacking: it keeps the place it is given, over the rows
// (a busy badge over the pull indicator, a notice over an empty list).
void FloatOverColumn(engine::GameObject* child);

struct LayoutRebuilder {
    // Lays out the subtree now: widths top-down, then heights bottom-up.
    static void Rebuild(engine::GameObject& root);
    static void ForceRebuildLayoutImmediate(RectTransform* rt);
    static float PreferredWidth(engine::GameObject& go);
    static float PreferredHeight(engine::GameObject& go);
    static float MinHeight(engine::GameObject& go);
};

}  // namespace ab::ui
