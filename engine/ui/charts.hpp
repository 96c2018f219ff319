#pragma once
// Drawables for figures: a dial (Gauge) with its arrow (GaugeArrow), and the grid and axes of
// a plot (ChartGrid) that a Polyline draws its line on.
//
// Angles are degrees about the axis out of the screen, 0 straight up and positive turning
// counter-clockwise, the same as a rectangle's rotation: an arrow object whose pivot sits on
// the dial's centre points at the dial where its rotation says.
#include <vector>

#include "engine/ui/graphics.hpp"

namespace ab::ui {

// A dial arc of coloured bands from +sweep (left) to -sweep (right), drawn above the centre
// point, which lies `centerInset` above the rectangle's bottom edge in its middle.
class Gauge : public Graphic {
  public:
    Gauge() { raycastTarget = false; }
    // Style; change at run time through SetDirty().
    float sweep = 86;
    float bandWidth = 34;
    float centerInset = 40;
    float gapDegrees = 2;  // between two bands
    std::vector<Color> bands = {Color::Rgb(0xF0A35E), Color::Rgb(0xF5C85C), Color::Rgb(0xB5D46A),
                                Color::Rgb(0x5DBB6E)};
    int ticks = 9;  // tick marks inside the arc, ends included; below 2: none
    Color tickColor = palette::kLine;
    // The dial's centre as fractions of the rectangle: anchor the arrow there.
    Vec2 CenterAnchor() const;
    // The outer radius of the bands in a rectangle of this size.
    float Radius(Vec2 size) const;
    void Draw(DrawContext& ctx, const Rect& r) override;
};

// An arrow pointing straight up from a round hub. The hub sits in the middle of the rectangle's
// bottom, as wide as the rectangle; set the pivot to HubPivot() so rotation turns about it.
class GaugeArrow : public Graphic {
  public:
    GaugeArrow() { raycastTarget = false; }
    Color hubDot = Color::White();
    // The pivot (fractions of the rectangle) of the hub's centre for a rectangle of this size.
    static Vec2 HubPivot(Vec2 size) { return {0.5f, size.y > 0 ? size.x / 2 / size.y : 0}; }
    void Draw(DrawContext& ctx, const Rect& r) override;
};

// Horizontal grid lines at `rows` equal steps from the bottom to the top edge, optional
// vertical ones, and the left and bottom axes. The line colour is the graphic's colour.
class ChartGrid : public Graphic {
  public:
    ChartGrid() { raycastTarget = false; }
    // Style; change at run time through SetDirty().
    int rows = 4;
    int columns = 0;
    float lineWidth = 2;
    float axisWidth = 4;
    Color axisColor = palette::kTextMuted;
    void Draw(DrawContext& ctx, const Rect& r) override;
    Rect DrawBounds(const Rect& r) override;  // lines on the edges reach half their width out
};

}  // namespace ab::ui
