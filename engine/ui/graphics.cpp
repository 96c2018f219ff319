/*
 * Paints the drawable widgets with Cairo and tells the renderer when a picture of them is out of
 * date. A setter that sees a real change takes a new stamp through SetDirty, which also bumps the
 * layout version; DrawStamp hands that stamp on, mixed with the picture's version where there is
 * one. The Draw methods expect the matrix to be in the rectangle's local space, y up. Image,
 * RawImage and Text then flip it to a box with y down, while Polyline stays in local space.
 * DrawBounds has to cover whatever Draw puts outside the rectangle.
 */
#include "engine/ui/graphics.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/game_object.hpp"

namespace ab::ui {

void DrawContext::UseLocalSpace(const RectTransform& rt) const {
    // Local points go to world space first, then to device pixels. The result replaces the current
    // matrix instead of multiplying it, so nothing is carried over from the graphic drawn before.
    Affine m = screenFromWorld * rt.localToWorld();
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.e, m.f};
    cairo_set_matrix(cr, &cm);
}

void DrawContext::UseBoxSpace(const Rect& r) const {
    // The origin moves to the top edge before y is flipped, so a box y of 10 lands on yMax - 10.
    // This builds on the current matrix: it belongs after UseLocalSpace, once per drawing.
    cairo_translate(cr, r.xMin(), r.yMax());
    cairo_scale(cr, 1, -1);
}

std::uint64_t Graphic::NewStamp() {
    // One counter serves all graphics, so two of them never hold the same stamp, and 0 is never
    // given out.
    static std::uint64_t next = 0;
    return ++next;
}

void Graphic::SetDirty() {
    stamp_ = NewStamp();
    // Also re-runs layout: a new text or picture may change preferred sizes.
    RectTransform::BumpVersion();
}

namespace {
// One number for a graphic's own stamp and the version of the pixels it shows.
std::uint64_t MixStamp(std::uint64_t stamp, std::uint64_t pictureVersion) {
    // A plain xor would let small numbers cancel: stamp 2 with version 3 and stamp 3 with version
    // 2 both give 1. Multiplying by an odd number first spreads the stamps over all 64 bits and
    // still keeps different stamps different.
    return stamp * 0x9E3779B97F4A7C15ull ^ pictureVersion;
}
// Moves every edge outwards, so the width grows by twice dx and the height by twice dy.
Rect Grow(const Rect& r, float dx, float dy) {
    return {r.x - dx, r.y - dy, r.width + 2 * dx, r.height + 2 * dy};
}
}  // namespace

void Graphic::SetColor(const Color& c) {
    // Setting the same colour every frame costs neither a repaint nor a layout pass.
    if (c == color_) return;
    color_ = c;
    SetDirty();
}

// The tint is kept apart from color_, so a pressed state can come and go without losing the
// widget's own colour.
void Graphic::SetStateTint(const Color& c) {
    if (c == tint_) return;
    tint_ = c;
    SetDirty();
}

// ---- Image

void Image::SetPicture(Picture p) {
    if (p == picture_) return;
    picture_ = std::move(p);
    SetDirty();
}

void Image::SetFillAmount(float f) {
    // Clamped before the comparison: 1.5 followed by 1.2 is 1 both times, and the second call
    // changes nothing.
    f = Clamp(f, 0, 1);
    if (f == fill_) return;
    fill_ = f;
    SetDirty();
}

std::uint64_t Image::DrawStamp() const {
    // New pixels in the same picture change the stamp through the version, without a call to
    // SetDirty.
    return MixStamp(Graphic::DrawStamp(), picture_.Version());
}

Rect Image::DrawBounds(const Rect& r) {
    if (shadowBlur <= 0) return r;
    // A blur of 20 with an offset of 8 grows the box by 28 on all four sides. Taking the offset's
    // size covers a shadow moved either way.
    float grow = shadowBlur + std::fabs(shadowOffset);
    return Grow(r, grow, grow);
}

bool Image::Paints(float alpha) const {
    // The border has its own colour, so an image with a fully transparent fill can still show its
    // outline.
    return Graphic::Paints(alpha) || (borderWidth > 0 && alpha * borderColor.a > 0);
}

float Image::PreferredWidth() {
    return picture_ ? static_cast<float>(picture_.Width()) : -1;
}
float Image::PreferredHeight() {
    return picture_ ? static_cast<float>(picture_.Height()) : -1;
}

namespace {

// Draws a picture tinted by multiplying its colours with `tint`.
void DrawTinted(cairo_t* cr, const Picture& pic, double x, double y, double w, double h,
                const Color& tint, float alpha) {
    float a = tint.a * alpha;
    if (a <= 0) return;
    bool white = tint.r >= 0.999f && tint.g >= 0.999f && tint.b >= 0.999f;
    // Multiplying by white changes nothing, so the costly off-screen group is skipped.
    if (white) {
        pic.Draw(cr, x, y, w, h, a);
        return;
    }
    // The group is as large as the clip: without this one it would span the whole repainted
    // area (often the screen), allocated and cleared for every tinted picture.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_push_group(cr);
    // Full opacity inside the group: the alpha is applied once, when the group is composed.
    pic.Draw(cr, x, y, w, h, 1.0);
    // A picture red of 0.8 under a tint red of 0.5 becomes 0.4. Where the picture is transparent,
    // the multiply leaves the bare tint, which the DEST_IN step below removes.
    cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
    cairo_set_source_rgb(cr, tint.r, tint.g, tint.b);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    // Keep only the picture's own coverage.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    pic.Draw(cr, x, y, w, h, 1.0);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint_with_alpha(cr, a);
    cairo_restore(cr);
}

}  // namespace

void Image::Draw(DrawContext& ctx, const Rect& r) {
    cairo_t* cr = ctx.cr;
    Color c = drawColor();
    // Only the fill shrinks with the amount; shadow and border keep the full width. An amount of 0
    // returns here and draws none of them.
    double w = r.width * fill_;
    if (w <= 0 || r.height <= 0) return;
    ctx.UseBoxSpace(r);
    if (shadowBlur > 0)
        DrawSoftShadow(cr, 0, 0, r.width, r.height, cornerRadius, shadowBlur, shadowOffset,
                       shadowColor, ctx.alpha * c.a);
    if (!picture_) {
        FillRoundedRect(cr, 0, 0, w, r.height, cornerRadius, c, ctx.alpha);
    } else {
        double bx = 0, by = 0, bw = r.width, bh = r.height;
        if (preserveAspect && picture_.Width() > 0 && picture_.Height() > 0) {
            double pa = static_cast<double>(picture_.Width()) / picture_.Height();
            // A 200 x 100 picture in a 100 x 100 box has pa = 2, above the box's 1, so it keeps
            // the full width, becomes 50 high and starts at y 25.
            if (bw / bh > pa) {
                double nw = bh * pa;
                bx = (bw - nw) / 2;
                bw = nw;
            } else {
                double nh = bw / pa;
                by = (bh - nh) / 2;
                bh = nh;
            }
        }
        cairo_save(cr);
        // The picture is placed at its full size and cut at w, so a partial fill uncovers it
        // instead of squeezing it. The restore below ends the clip before the border is drawn.
        if (cornerRadius > 0 || fill_ < 1) {
            RoundedRectPath(cr, 0, 0, w, r.height, cornerRadius);
            cairo_clip(cr);
        }
        DrawTinted(cr, picture_, bx, by, bw, bh, c, ctx.alpha);
        cairo_restore(cr);
    }
    if (borderWidth > 0) {
        // Cairo centres a stroke on its path, so the path is inset by half the width to keep the
        // border inside the rectangle. A radius of 16 with a border of 4 gives a path radius of
        // 14.
        double half = borderWidth / 2;
        RoundedRectPath(cr, half, half, r.width - borderWidth, r.height - borderWidth,
                        std::max(0.0, cornerRadius - half));
        SetSource(cr, borderColor, ctx.alpha);
        cairo_set_line_width(cr, borderWidth);
        cairo_stroke(cr);
    }
}

// ---- RawImage

void RawImage::SetTexture(Picture p) {
    if (p == texture_) return;
    texture_ = std::move(p);
    SetDirty();
}

void RawImage::SetUvRect(const Rect& r) {
    if (r == uv_) return;
    uv_ = r;
    SetDirty();
}

std::uint64_t RawImage::DrawStamp() const {
    return MixStamp(Graphic::DrawStamp(), texture_.Version());
}

void RawImage::Draw(DrawContext& ctx, const Rect& r) {
    ctx.UseBoxSpace(r);
    Color c = drawColor();
    if (!texture_) {
        FillRoundedRect(ctx.cr, 0, 0, r.width, r.height, 0, c, ctx.alpha);
        return;
    }
    // Only the colour's alpha reaches a texture; its red, green and blue matter just for the plain
    // fill above.
    texture_.Draw(ctx.cr, 0, 0, r.width, r.height, c.a * ctx.alpha, uv_.x, uv_.y, uv_.width,
                  uv_.height);
}

// ---- Text

void Text::SetText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    SetDirty();
}

void Text::SetFontSize(float s) {
    if (s == fontSize_) return;
    fontSize_ = s;
    SetDirty();
}

// Returns the shared query_, which the next call overwrites, so the result is for immediate use. A
// width of -1 asks for lines that do not wrap.
const TextParams& Text::Params(float width) {
    // Filled in place: the text buffer keeps its room, so asking an unchanged label costs no
    // allocation per frame.
    TextParams& p = query_;
    p.text.assign(text_);
    p.richText = richText;
    p.fontSize = fontSize_;
    p.width = horizontalOverflow == HorizontalOverflow::Wrap ? width : -1;
    p.lineSpacing = lineSpacing;
    p.alignment = alignment;
    p.style = fontStyle;
    return p;
}

TextLayout& Text::Layout() {
    layout_.Update(Params(rectTransform()->rect().width));
    return layout_;
}

const std::string& Text::plainText() {
    return Layout().Plain();
}

float Text::PreferredWidth() {
    // Measured in a layout of its own, so asking for the unwrapped width does not replace the
    // wrapped one in layout_.
    natural_.Update(Params(-1));
    // Rounded up, since a box a fraction too narrow could wrap the last word.
    return std::ceil(natural_.Size().x);
}

float Text::PreferredHeight() {
    // Depends on the rectangle's current width when wrapping, so the width has to be settled
    // first.
    return std::ceil(Layout().Size().y);
}

Rect Text::DrawBounds(const Rect& r) {
    if (text_.empty()) return r;
    // Text may overflow its box on either side depending on the anchor; glyphs also reach a
    // little beyond the line box (accents, italics).
    Vec2 s = Layout().Size();
    // At font size 40 the margin is 14. Text 300 wide in a box of 200 then grows the bounds by 114
    // on each side.
    float margin = fontSize_ * 0.3f + 2;
    return Grow(r, std::max(0.0f, s.x - r.width) + margin, std::max(0.0f, s.y - r.height) + margin);
}

void Text::Draw(DrawContext& ctx, const Rect& r) {
    if (text_.empty()) return;
    TextLayout& l = Layout();
    ctx.UseBoxSpace(r);
    cairo_t* cr = ctx.cr;
    bool clip = verticalOverflow == VerticalOverflow::Truncate && l.Size().y > r.height + 0.5f;
    if (clip) {
        cairo_save(cr);
        // The clip is three boxes wide, so it cuts at the top and bottom but leaves sideways
        // overflow of up to one box width on either side.
        cairo_rectangle(cr, -r.width, 0, r.width * 3, r.height);
        cairo_clip(cr);
    }
    l.Draw(cr, 0, 0, r.width, r.height, drawColor(), ctx.alpha);
    if (clip) cairo_restore(cr);
}

// ---- Polyline

void Polyline::SetPositionCount(int n) {
    n = std::max(0, n);
    if (n == positionCount()) return;
    points_.resize(static_cast<std::size_t>(n));
    SetDirty();
}

void Polyline::SetPosition(int i, Vec3 p) {
    // An index out of range is ignored; SetPositionCount has to make room first.
    if (i < 0 || i >= positionCount()) return;
    if (points_[static_cast<std::size_t>(i)] == p) return;
    points_[static_cast<std::size_t>(i)] = p;
    SetDirty();
}

Vec3 Polyline::GetPosition(int i) const {
    if (i < 0 || i >= positionCount()) return {};
    return points_[static_cast<std::size_t>(i)];
}

void Polyline::SetPositions(const std::vector<Vec3>& pts) {
    if (pts == points_) return;
    points_ = pts;
    SetDirty();
}

void Polyline::SetWidth(float w) {
    if (w == width_) return;
    width_ = w;
    SetDirty();
}

Rect Polyline::DrawBounds(const Rect& r) {
    if (points_.empty()) return r;
    float x0 = points_[0].x, x1 = x0, y0 = points_[0].y, y1 = y0;
    for (const Vec3& p : points_) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // Round caps and joins reach half the width out; a marker its radius and half its ring.
    float half = width_ / 2 + 1;
    // With width 8 and marker radius 10 the ring is 4.8 wide, so the reach is 10 + 2.4 + 1 = 13.4
    // instead of the line's 5.
    if (markerRadius > 0)
        half = std::max(half, markerRadius + std::max(2.0f, width_ * 0.6f) / 2 + 1);
    if (areaColor.a > 0) y0 = std::min(y0, 0.0f);  // the area reaches down to the bottom edge
    return {r.xMin() + x0 - half, r.yMin() + y0 - half, x1 - x0 + 2 * half, y1 - y0 + 2 * half};
}

void Polyline::Draw(DrawContext& ctx, const Rect& r) {
    if (points_.empty()) return;
    cairo_t* cr = ctx.cr;
    Color c = drawColor();
    // Built anew for the area and for the line, because cairo_fill and cairo_stroke use up the
    // path.
    auto path = [&] {
        cairo_move_to(cr, r.xMin() + points_[0].x, r.yMin() + points_[0].y);
        for (std::size_t i = 1; i < points_.size(); ++i)
            cairo_line_to(cr, r.xMin() + points_[i].x, r.yMin() + points_[i].y);
    };
    // The area goes first so that the line covers its upper edge. A closed loop has none.
    if (points_.size() >= 2 && areaColor.a > 0 && !loop) {
        path();
        cairo_line_to(cr, r.xMin() + points_.back().x, r.yMin());
        cairo_line_to(cr, r.xMin() + points_.front().x, r.yMin());
        cairo_close_path(cr);
        SetSource(cr, areaColor, c.a * ctx.alpha);
        cairo_fill(cr);
    }
    if (points_.size() >= 2 && width_ > 0) {
        path();
        if (loop) cairo_close_path(cr);
        cairo_set_line_width(cr, width_);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        SetSource(cr, c, ctx.alpha);
        cairo_stroke(cr);
    }
    if (markerRadius > 0) {
        cairo_set_line_width(cr, std::max(2.0f, width_ * 0.6f));
        for (const Vec3& p : points_) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, r.xMin() + p.x, r.yMin() + p.y, markerRadius, 0, 2 * std::numbers::pi);
            SetSource(cr, markerFill, c.a * ctx.alpha);
            // Keeps the circle for the ring, which is stroked over the fill's edge.
            cairo_fill_preserve(cr);
            SetSource(cr, c, ctx.alpha);
            cairo_stroke(cr);
        }
    }
}

}  // namespace ab::ui
