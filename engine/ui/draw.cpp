/*
 * Draws rounded boxes, soft shadows and text through Cairo and Pango. A shadow under an unrotated
 * transform is stamped from a cached blurred mask, and others are built from stacked translucent
 * boxes. For text, TextLayout::Update must run first: it rebuilds the Pango layout when the
 * parameters change, and Draw and CaretPosition then read that result. The mask cache and the
 * rebuild counter are shared without locks, so these calls must stay on one thread.
 */
#include "engine/ui/draw.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <tuple>
#include <vector>

#include "engine/ui/rich_text.hpp"

namespace ab::ui {

namespace {

// Counts rebuilds across all TextLayout objects, not per object.
int g_rebuilds = 0;

// One Pango context for every layout: 72 dpi so font sizes are canvas units, no metric hinting
// so sizes do not depend on the window scale.
PangoContext* SharedContext() {
    // Built on first use and kept until the process ends, so layouts can rely on it at any time.
    static PangoContext* ctx = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        pango_cairo_context_set_resolution(c, 72.0);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(c, fo);
        cairo_font_options_destroy(fo);
        return c;
    }();
    return ctx;
}

}  // namespace

// Creates the shared context ahead of time, so the first text layout does not have to.
void PrepareText() {
    SharedContext();
}

void SetSource(cairo_t* cr, const Color& c, float alphaMul) {
    cairo_set_source_rgba(cr, Clamp(c.r, 0, 1), Clamp(c.g, 0, 1), Clamp(c.b, 0, 1),
                          Clamp(c.a * alphaMul, 0, 1));
}

void RoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Capping at half the shorter side keeps the corner arcs from overlapping: a 100 x 20 box
    // asked for radius 30 gets 10 and becomes a pill.
    r = std::min({r, w / 2, h / 2});
    if (r <= 0.01) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    constexpr double kPi = std::numbers::pi;
    // Without a new sub-path Cairo would draw a line from any current point to the first arc. The
    // straight sides need no calls, because cairo_arc links each arc to the one before.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void FillRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r, const Color& c,
                     float alphaMul) {
    if (w <= 0 || h <= 0 || c.a * alphaMul <= 0) return;
    RoundedRectPath(cr, x, y, w, h, r);
    SetSource(cr, c, alphaMul);
    cairo_fill(cr);
}

namespace {

// Blurred rounded-box masks in device pixels, drawn once per size and reused every frame.
struct ShadowKey {
    int w, h, radius, blur;
    // All four fields take part, since the map would otherwise hand out a mask made for another
    // size, radius or blur.
    bool operator<(const ShadowKey& o) const {
        return std::tie(w, h, radius, blur) < std::tie(o.w, o.h, o.radius, o.blur);
    }
};

// Blurs in place with three box passes, which together come close to a Gaussian. A running sum
// adds the pixel entering the window and drops the one leaving, so the cost does not grow with r.
// Beyond an edge the border pixel is repeated.
void BoxBlurA8(unsigned char* data, int w, int h, int stride, int r) {
    if (r <= 0) return;
    std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {  // rows
            unsigned char* row = data + y * stride;
            int sum = 0;
            for (int x = -r; x <= r; ++x) sum += row[std::clamp(x, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                // Results wait in `line` because the sum still has to subtract original pixels.
                // With r = 1 the row 0, 0, 90 becomes 0, 30, 60 after one pass.
                line[static_cast<std::size_t>(x)] = sum / (2 * r + 1);
                sum += row[std::min(x + r + 1, w - 1)] - row[std::max(x - r, 0)];
            }
            for (int x = 0; x < w; ++x)
                row[x] = static_cast<unsigned char>(line[static_cast<std::size_t>(x)]);
        }
        for (int x = 0; x < w; ++x) {  // columns
            int sum = 0;
            for (int y = -r; y <= r; ++y) sum += data[std::clamp(y, 0, h - 1) * stride + x];
            for (int y = 0; y < h; ++y) {
                line[static_cast<std::size_t>(y)] = sum / (2 * r + 1);
                sum += data[std::min(y + r + 1, h - 1) * stride + x] -
                       data[std::max(y - r, 0) * stride + x];
            }
            for (int y = 0; y < h; ++y)
                data[y * stride + x] =
                    static_cast<unsigned char>(line[static_cast<std::size_t>(y)]);
        }
    }
}

struct MaskDeleter {
    void operator()(cairo_surface_t* m) const { cairo_surface_destroy(m); }
};

// The cache owns the returned surface, and a later call may empty the cache, so use the mask
// before asking for another.
cairo_surface_t* ShadowMask(const ShadowKey& k) {
    static std::map<ShadowKey, std::unique_ptr<cairo_surface_t, MaskDeleter>> cache;
    auto it = cache.find(k);
    if (it != cache.end()) return it->second.get();
    // Dropping everything at 128 entries bounds memory when shadow sizes keep changing.
    if (cache.size() >= 128) cache.clear();
    // The margin gives the blur room to spread. For a blur of 12 the box radius is 4, and three
    // passes reach 3 * 4 = 12 pixels, just the padding.
    int pad = k.blur;
    int W = k.w + 2 * pad, H = k.h + 2 * pad;
    cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
    cairo_t* cr = cairo_create(m);
    RoundedRectPath(cr, pad, pad, k.w, k.h, k.radius);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Cairo must finish its pending drawing before the pixels are edited directly, and be told of
    // the edit afterwards.
    cairo_surface_flush(m);
    BoxBlurA8(cairo_image_surface_get_data(m), W, H, cairo_image_surface_get_stride(m),
              std::max(1, k.blur / 3));
    cairo_surface_mark_dirty(m);
    cache.emplace(k, std::unique_ptr<cairo_surface_t, MaskDeleter>(m));
    return m;
}

}  // namespace

void DrawSoftShadow(cairo_t* cr, double x, double y, double w, double h, double r, double blur,
                    double offsetY, const Color& c, float alphaMul) {
    if (blur <= 0 || c.a * alphaMul <= 0 || w <= 0 || h <= 0) return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // With no rotation or skew the box stays a box in device pixels, which the mask needs.
    bool axisAligned = std::fabs(m.xy) < 1e-6 && std::fabs(m.yx) < 1e-6;
    if (axisAligned) {
        // Device-space box of the shadow.
        double x0 = x, y0 = y + offsetY, x1 = x + w, y1 = y + offsetY + h;
        // A transform that flips y swaps the corners' order, hence the absolute sizes here and the
        // minimum when placing the mask.
        cairo_user_to_device(cr, &x0, &y0);
        cairo_user_to_device(cr, &x1, &y1);
        // Radius and blur follow the horizontal scale alone. At scale 1 a blur of 24 gives a key
        // blur of 12.
        double sx = std::fabs(m.xx);
        ShadowKey k{static_cast<int>(std::lround(std::fabs(x1 - x0))),
                    static_cast<int>(std::lround(std::fabs(y1 - y0))),
                    static_cast<int>(std::lround(r * sx)),
                    static_cast<int>(std::lround(blur * sx / 2))};
        // Boxes that round to nothing, or exceed 4096 pixels on a side, use the layered drawing
        // below.
        if (k.w > 0 && k.h > 0 && k.w <= 4096 && k.h <= 4096) {
            cairo_surface_t* mask = ShadowMask(k);
            cairo_save(cr);
            // The mask is already in device pixels, so the current transform must not scale it
            // again. Subtracting the key's blur lines up the padded surface: a box at 50 with blur
            // 12 starts at 38.
            cairo_identity_matrix(cr);
            SetSource(cr, c, alphaMul);
            cairo_mask_surface(cr, mask, std::round(std::min(x0, x1)) - k.blur,
                               std::round(std::min(y0, y1)) - k.blur);
            cairo_restore(cr);
            return;
        }
    }
    constexpr int kLayers = 4;
    // Layers go from largest to smallest, each with a quarter of the alpha, so the overlap darkens
    // toward the middle. A blur of 20 grows the box by 20, 15, 10 and 5.
    for (int i = kLayers; i >= 1; --i) {
        double grow = blur * i / kLayers;
        FillRoundedRect(cr, x - grow / 2, y + offsetY - grow / 2 + blur / 4, w + grow, h + grow,
                        r + grow / 2, c, alphaMul / kLayers);
    }
}

TextLayout::~TextLayout() {
    if (layout_) g_object_unref(layout_);
}

int TextLayout::Rebuilds() {
    return g_rebuilds;
}

// Returns true when the layout was rebuilt and false when the parameters match the last ones.
bool TextLayout::Update(const TextParams& p) {
    if (valid_ && p == params_) return false;
    ++g_rebuilds;
    if (!layout_) layout_ = pango_layout_new(SharedContext());
    // This has to compare before params_ is overwritten; afterwards the old font would be lost.
    bool sameFont = valid_ && p.fontSize == params_.fontSize && p.style == params_.style;
    params_ = p;
    valid_ = true;
    if (!sameFont) {
        PangoFontDescription* fd = pango_font_description_new();
        pango_font_description_set_family(fd, kFontFamily);
        // Pango counts sizes in 1/1024 units, so 24 becomes 24576; sizes below 1 are raised to 1.
        pango_font_description_set_size(
            fd, static_cast<int>(std::lround(std::max(1.0f, p.fontSize) * PANGO_SCALE)));
        if (p.style == FontStyle::Bold || p.style == FontStyle::BoldItalic)
            pango_font_description_set_weight(fd, PANGO_WEIGHT_BOLD);
        if (p.style == FontStyle::Italic || p.style == FontStyle::BoldItalic)
            pango_font_description_set_style(fd, PANGO_STYLE_ITALIC);
        pango_layout_set_font_description(layout_, fd);
        pango_font_description_free(fd);
    }
    RichText rt = ParseRichText(p.text, p.richText);
    plain_ = rt.plain;
    PangoAttrList* attrs = nullptr;
    char* plainOut = nullptr;
    // On success the attributes and text belong to this code, and both are released once the
    // layout has taken them over.
    if (pango_parse_markup(rt.markup.c_str(), -1, 0, &attrs, &plainOut, nullptr, nullptr)) {
        pango_layout_set_text(layout_, plainOut, -1);
        pango_layout_set_attributes(layout_, attrs);
        pango_attr_list_unref(attrs);
        g_free(plainOut);
    } else {
        // Cannot happen with escaped markup; fall back to the literal characters anyway.
        pango_layout_set_attributes(layout_, nullptr);
        pango_layout_set_text(layout_, rt.plain.c_str(), -1);
    }
    // A negative width means no wrapping, while 0 is raised to 1. Words longer than a line may
    // break inside.
    if (p.width >= 0) {
        pango_layout_set_width(layout_, static_cast<int>(std::max(1.0f, p.width) * PANGO_SCALE));
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    } else {
        // The layout object is reused, so a width from an earlier update has to be cleared.
        pango_layout_set_width(layout_, -1);
    }
    if (p.lineSpacing != 1.0f)
        pango_layout_set_line_spacing(layout_, p.lineSpacing);
    else
        pango_layout_set_line_spacing(layout_, 0);
    // Pango handles just the horizontal part; Draw applies the vertical part.
    PangoAlignment al = PANGO_ALIGN_LEFT;
    switch (p.alignment) {
        case TextAnchor::UpperCenter:
        case TextAnchor::MiddleCenter:
        case TextAnchor::LowerCenter:
            al = PANGO_ALIGN_CENTER;
            break;
        case TextAnchor::UpperRight:
        case TextAnchor::MiddleRight:
        case TextAnchor::LowerRight:
            al = PANGO_ALIGN_RIGHT;
            break;
        default:
            break;
    }
    pango_layout_set_alignment(layout_, al);
    int lw = 0, lh = 0;
    pango_layout_get_size(layout_, &lw, &lh);
    size_ = {static_cast<float>(lw) / PANGO_SCALE, static_cast<float>(lh) / PANGO_SCALE};
    return true;
}

// Places the text vertically from the size measured in Update. Text 40 high in a box of 100 starts
// 30 below y when centred; text taller than the box spills over its edges, as nothing is clipped
// here.
void TextLayout::Draw(cairo_t* cr, double x, double y, double w, double h, const Color& c,
                      float alphaMul) const {
    if (!layout_ || c.a * alphaMul <= 0) return;
    double ty = y;
    switch (params_.alignment) {
        case TextAnchor::MiddleLeft:
        case TextAnchor::MiddleCenter:
        case TextAnchor::MiddleRight:
            ty = y + (h - size_.y) / 2;
            break;
        case TextAnchor::LowerLeft:
        case TextAnchor::LowerCenter:
        case TextAnchor::LowerRight:
            ty = y + h - size_.y;
            break;
        default:
            break;
    }
    // For wrapped text Pango has already aligned the lines within the width, so x stays as given.
    double tx = x;
    if (params_.width < 0) {
        // Unwrapped text: align the single block inside the box ourselves.
        switch (params_.alignment) {
            case TextAnchor::UpperCenter:
            case TextAnchor::MiddleCenter:
            case TextAnchor::LowerCenter:
                tx = x + (w - size_.x) / 2;
                break;
            case TextAnchor::UpperRight:
            case TextAnchor::MiddleRight:
            case TextAnchor::LowerRight:
                tx = x + w - size_.x;
                break;
            default:
                break;
        }
    }
    cairo_save(cr);
    cairo_move_to(cr, tx, ty);
    SetSource(cr, c, alphaMul);
    pango_cairo_show_layout(cr, layout_);
    cairo_restore(cr);
}

// The index is a byte offset into the layout's text. The position is relative to the layout's
// top-left corner, without the alignment offsets that Draw adds. Before the first Update the
// result is the origin, with the font size as height.
Vec2 TextLayout::CaretPosition(int index, float& height) const {
    height = params_.fontSize;
    if (!layout_) return {};
    PangoRectangle strong{}, weak{};
    pango_layout_get_cursor_pos(layout_, index, &strong, &weak);
    height = static_cast<float>(strong.height) / PANGO_SCALE;
    return {static_cast<float>(strong.x) / PANGO_SCALE, static_cast<float>(strong.y) / PANGO_SCALE};
}

}  // namespace ab::ui
