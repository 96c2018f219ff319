/*
 * Paints the newest frame of a source into a UI box, centred and as large as its shape allows,
 * over a bar-coloured background. LateUpdate marks the view dirty while the source's serial
 * differs from the drawn one; Draw reports the box size, fetches the frame and records its serial.
 * The pixels are borrowed, so the Cairo surface around them lives only inside Draw.
 */
#include "engine/ui/frame_view.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ab::ui {

void FrameView::SetSource(std::shared_ptr<FrameSource> source) {
    if (source == source_) return;
    source_ = std::move(source);
    // The old source's serial must not be compared with the new one's. LateUpdate skips a null
    // source, so the SetDirty here is what removes the last picture.
    drawnSerial_ = 0;
    SetDirty();
}

void FrameView::LateUpdate() {
    if (source_ && source_->CurrentFrame().serial != drawnSerial_) SetDirty();
}

void FrameView::Draw(DrawContext& ctx, const Rect& r) {
    cairo_t* cr = ctx.cr;
    ctx.UseBoxSpace(r);
    FillRoundedRect(cr, 0, 0, r.width, r.height, 0, barColor * drawColor(), ctx.alpha);
    if (!source_) return;

    // The box in device pixels (the screen never rotates UI boxes, it turns the canvas).
    double x0 = 0, y0 = 0, x1 = r.width, y1 = r.height;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    // Edges are rounded before subtracting: 10.4 and 110.6 become 10 and 111, a width of 101.
    double left = std::round(std::min(x0, x1)), top = std::round(std::min(y0, y1));
    int boxW = static_cast<int>(std::round(std::max(x0, x1))) - static_cast<int>(left);
    int boxH = static_cast<int>(std::round(std::max(y0, y1))) - static_cast<int>(top);
    if (boxW <= 0 || boxH <= 0) return;
    source_->SetFrameSize(boxW, boxH);

    FramePixels f = source_->CurrentFrame();
    drawnSerial_ = f.serial;
    if (!f.pixels || f.width <= 0 || f.height <= 0) return;
    // The tighter side decides: 1920x1080 in a 1080x1200 box scales by 0.5625 to 1080x608, placed
    // 296 below the top.
    double scale =
        std::min(static_cast<double>(boxW) / f.width, static_cast<double>(boxH) / f.height);
    int w = static_cast<int>(std::round(f.width * scale));
    int h = static_cast<int>(std::round(f.height * scale));
    double x = left + std::floor((boxW - w) / 2.0), y = top + std::floor((boxH - h) / 2.0);

    // Cairo only reads a source surface; the frame stays the source's.
    cairo_surface_t* frame = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(f.pixels), CAIRO_FORMAT_RGB24, f.width, f.height, f.stride);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, x, y, w, h);
    // The padded source has no outer edge, so without this clip the paint would cover the bars
    // too.
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    bool exact = w == f.width && h == f.height;
    if (!exact)
        cairo_scale(cr, static_cast<double>(w) / f.width, static_cast<double>(h) / f.height);
    cairo_set_source_surface(cr, frame, 0, 0);
    cairo_pattern_t* src = cairo_get_source(cr);
    cairo_pattern_set_filter(src, exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    // Scaled edges take their own colour, not a blend with what lies outside the frame.
    cairo_pattern_set_extend(src, CAIRO_EXTEND_PAD);
    double alpha = drawColor().a * ctx.alpha;
    if (alpha >= 1.0)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(frame);
}

}  // namespace ab::ui
