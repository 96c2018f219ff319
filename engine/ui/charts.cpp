/*
 * Draws dial, arrow and grid with Cairo in the graphic's local space, where y grows upward.
 * Opacity is the graphic's alpha times the context's, while bands, ticks, hub dot and axes keep
 * colours of their own. Each Draw sets the line width, caps and source it needs and leaves them
 * set on the context.
 */
#include "engine/ui/charts.hpp"

#include <cairo.h>

#include <algorithm>
#include <numbers>

namespace ab::ui {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// Local space of a graphic is y up, so a growing Cairo angle turns counter-clockwise on screen
// and the arrow angle 0 (straight up) is the Cairo angle 90.
double ArcAngle(double arrowDegrees) {
    // With a sweep of 86 the right end, -86, becomes 4 degrees and the left end, +86, becomes 176,
    // so arcs run from right to left with a growing angle.
    return (90.0 + arrowDegrees) * kDeg;
}

}  // namespace

Vec2 Gauge::CenterAnchor() const {
    float height = rectTransform()->rect().height;
    return {0.5f, height > 0 ? centerInset / height : 0};
}

// For a 400 x 240 rectangle and an inset of 40 this is min(200, 200) - 2 = 198; a rectangle too
// small for the dial gives 0.
float Gauge::Radius(Vec2 size) const {
    return std::max(0.0f, std::min(size.x / 2, size.y - centerInset) - 2);
}

void Gauge::Draw(DrawContext& ctx, const Rect& r) {
    cairo_t* cr = ctx.cr;
    float outer = Radius(r.size());
    // The stroke is centred on its path, so the arc runs half a band inside the outer radius.
    float mid = outer - bandWidth / 2;
    if (mid <= 0 || bands.empty()) return;
    float alpha = drawColor().a * ctx.alpha;
    if (alpha <= 0) return;
    double cx = r.center().x, cy = r.yMin() + centerInset;

    // Bands from the right end (-sweep) to the left one (+sweep), in list order from the left.
    const std::size_t n = bands.size();
    // A sweep of 86 with four bands gives steps of 43, so the first band spans 86 to 43.
    double step = 2.0 * sweep / static_cast<double>(n);
    double gap = n > 1 ? gapDegrees / 2.0 : 0;
    cairo_set_line_width(cr, bandWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (std::size_t i = 0; i < n; ++i) {
        double left = sweep - step * static_cast<double>(i);
        double right = left - step;
        cairo_new_path(cr);
        // Half a gap is cut only where two bands meet, so the dial's ends stay at the full sweep:
        // the first band runs from 86 to 44 with a gap of 2.
        cairo_arc(cr, cx, cy, mid, ArcAngle(right + (i + 1 < n ? gap : 0)),
                  ArcAngle(left - (i > 0 ? gap : 0)));
        SetSource(cr, bands[i], alpha);
        cairo_stroke(cr);
    }

    // Two ticks are the minimum because the spacing divides by ticks - 1. With nine, k = 4 lands
    // on 0, straight up.
    if (ticks >= 2) {
        double from = mid - bandWidth / 2 - 8, to = from - std::max(10.0f, bandWidth * 0.45f);
        // Ticks point inward, and a small dial drops them rather than letting them cross the
        // centre.
        if (to > 0) {
            cairo_set_line_width(cr, 3);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            SetSource(cr, tickColor, alpha);
            for (int k = 0; k < ticks; ++k) {
                double a = ArcAngle(sweep - 2.0 * sweep * k / (ticks - 1));
                double c = std::cos(a), s = std::sin(a);
                cairo_move_to(cr, cx + from * c, cy + from * s);
                cairo_line_to(cr, cx + to * c, cy + to * s);
            }
            cairo_stroke(cr);
        }
    }
}

void GaugeArrow::Draw(DrawContext& ctx, const Rect& r) {
    cairo_t* cr = ctx.cr;
    float w = r.width;
    // The height must exceed the width, which keeps the tip above the hub.
    if (w <= 0 || r.height <= w) return;
    Color c = drawColor();
    double cx = r.center().x, hubY = r.yMin() + w / 2.0;
    double half = w * 0.2, tipY = r.yMax() - w * 0.08;
    cairo_new_path(cr);
    cairo_move_to(cr, cx - half, hubY);
    cairo_line_to(cr, cx, tipY);
    cairo_line_to(cr, cx + half, hubY);
    cairo_close_path(cr);
    SetSource(cr, c, ctx.alpha);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, w * 0.12);
    // The path is kept so the stroke can round the corners of the same triangle.
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, hubY, w / 2.0, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, hubY, w * 0.2, 0, 2 * std::numbers::pi);
    SetSource(cr, hubDot, c.a * ctx.alpha);
    cairo_fill(cr);
}

Rect ChartGrid::DrawBounds(const Rect& r) {
    float half = std::max(lineWidth, axisWidth) / 2 + 1;
    return {r.x - half, r.y - half, r.width + 2 * half, r.height + 2 * half};
}

void ChartGrid::Draw(DrawContext& ctx, const Rect& r) {
    cairo_t* cr = ctx.cr;
    if (r.width <= 0 || r.height <= 0) return;
    Color c = drawColor();
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, lineWidth);
    SetSource(cr, c, ctx.alpha);
    // Counting starts at 1 because the bottom edge belongs to the axis; 0 rows skips the loop and
    // its division.
    for (int k = 1; k <= rows; ++k) {
        double y = r.yMin() + r.height * k / rows;
        cairo_move_to(cr, r.xMin(), y);
        cairo_line_to(cr, r.xMax(), y);
    }
    for (int k = 1; k <= columns; ++k) {
        double x = r.xMin() + r.width * k / columns;
        cairo_move_to(cr, x, r.yMin());
        cairo_line_to(cr, x, r.yMax());
    }
    cairo_stroke(cr);
    cairo_set_line_width(cr, axisWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    SetSource(cr, axisColor, c.a * ctx.alpha);
    // Both axes are one path, so they join at the lower-left corner.
    cairo_move_to(cr, r.xMin(), r.yMax());
    cairo_line_to(cr, r.xMin(), r.yMin());
    cairo_line_to(cr, r.xMax(), r.yMin());
    cairo_stroke(cr);
}

}  // namespace ab::ui
