/*
 * Paints a browser window with cairo and pango and saves it as a PNG. WriteBrowserPage draws the
 * tab and the address field first, then the page's text blocks from top to bottom, with `y`
 * holding the next free position. Text can measure without drawing, which lets centred pages and
 * account boxes be sized before anything is painted. Later painting covers earlier painting, so
 * backgrounds come before their text.
 */
#include "signin/browser_page.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>

#include "platform/oauth.hpp"

namespace ab {
namespace {

// Components run from 0 to 1, as cairo expects, not to 255.
struct Rgb {
    double r, g, b;
};
constexpr Rgb kChrome{0.914, 0.929, 0.949};
constexpr Rgb kField{1, 1, 1};
constexpr Rgb kPage{0.957, 0.969, 0.984};
constexpr Rgb kInk{0.122, 0.165, 0.216};
constexpr Rgb kMuted{0.357, 0.400, 0.459};
constexpr Rgb kBorder{0.843, 0.867, 0.902};
constexpr Rgb kCancel{0.706, 0.137, 0.094};

void Fill(cairo_t* cr, Rgb c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// Only builds the path; the caller fills or strokes it. Cairo joins the four corner arcs with
// straight lines, and the new sub-path keeps a line from an earlier point out of the shape. The
// radius should not exceed half the shorter side: the address field, 36 high with radius 18, gets
// fully round ends.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
    cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
}

// Lays out `text` in `width` pixels and draws it unless `draw` is false; returns its height.
double Text(cairo_t* cr, const std::string& text, double x, double y, double width, double size,
            bool bold, Rgb colour, bool centred = false, bool ellipsize = false, bool draw = true) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, "DejaVu Sans");
    // An absolute size is in pixels, not points, so the text does not change with the font
    // resolution.
    pango_font_description_set_absolute_size(fd, size * PANGO_SCALE);
    pango_font_description_set_weight(fd, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, fd);
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // With no layout height set, pango cuts a paragraph to one line, which keeps long titles and
    // addresses inside their fields.
    if (ellipsize) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    if (centred) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, text.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    if (draw) {
        Fill(cr, colour);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
    }
    // The layout holds its own copy of the description, so both are released separately.
    pango_font_description_free(fd);
    g_object_unref(layout);
    return h;
}

// The address as the bar shows it: secrets in the query replaced.
std::string ShownAddress(const std::string& url) {
    // Splits after the question mark: "a?b=c" keeps "a?" and passes "b=c" to the redaction. An
    // address without a query is shown whole.
    auto q = url.find('?');
    if (q == std::string::npos) return url;
    return url.substr(0, q + 1) + platform::oauth::RedactedQuery(url.substr(q + 1));
}

}  // namespace

bool WriteBrowserPage(const platform::BrowserPlayer& browser, const std::string& file, int width,
                      int height) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
    // Declared after the surface, so the context is destroyed before it.
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> ctx(cairo_create(surface.get()),
                                                           cairo_destroy);
    cairo_t* cr = ctx.get();
    const double w = width;

    // Window chrome: the tab with the page title, the address field.
    Fill(cr, kPage);
    cairo_paint(cr);
    Fill(cr, kChrome);
    cairo_rectangle(cr, 0, 0, w, 96);
    cairo_fill(cr);
    Fill(cr, kPage);
    RoundedRect(cr, 12, 8, w * 0.6, 36, 10);
    cairo_fill(cr);
    std::string title = browser.Title().empty() ? "Yeni sekme" : browser.Title();
    // At width 800 the tab runs from 12 to 492 and the title from 26 to at most 478, which leaves
    // 14 on either side.
    Text(cr, title, 26, 17, w * 0.6 - 28, 14, false, kInk, false, true);
    Fill(cr, kField);
    RoundedRect(cr, 12, 52, w - 24, 36, 18);
    cairo_fill(cr);
    Text(cr, ShownAddress(browser.url()), 28, 61, w - 56, 13, false, kMuted, false, true);

    // The page: headings, paragraphs and links as the stand-in's and the app's pages style
    // them; a page of loose text only (the redirect page) is centred.
    auto blocks = browser.TextBlocks();
    // Starts false for a page without blocks, which then takes the other branch and draws nothing.
    bool loose = !blocks.empty();
    for (const auto& b : blocks) loose = loose && b.tag == "body";
    const double margin = 32;
    const double inner = w - 2 * margin;
    if (loose) {
        // This pass only measures. It must use the same width, size and weight as the drawing
        // pass, or the text would sit off centre. With height 800 and a total of 104, drawing
        // starts at 96 + (704 - 104) / 2 = 396.
        double total = 0;
        for (const auto& b : blocks) {
            total += Text(cr, b.text, 0, 0, inner, 22, true, kInk, true, false, false);
        }
        // Centred in the page area, as the page's own style does.
        double y = 96 + (height - 96 - total) / 2;
        for (const auto& b : blocks) y += Text(cr, b.text, margin, y, inner, 22, true, kInk, true);
    } else {
        double y = 96 + 40;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const auto& b = blocks[i];
            if (b.tag == "a") {
                // A link followed by a "small" block is an account; any other link is drawn as the
                // cancel link. The end test comes first so that blocks[i + 1] is not read past the
                // last block.
                bool cancel = i + 1 == blocks.size() || blocks[i + 1].tag != "small";
                if (cancel) {
                    // The text is drawn 12 below the old `y`, and `y` then moves past it: from
                    // 200, a text 20 high is drawn at 212 and leaves `y` at 232.
                    y += 12 + Text(cr, b.text, margin, y + 12, inner, 16, false, kCancel);
                    continue;
                }
                // An account: its name and the line below it in one bordered box.
                const std::string& detail = blocks[i + 1].text;
                double boxTop = y + 8;
                double nameH =
                    Text(cr, b.text, 0, 0, inner - 32, 17, true, kInk, false, false, false);
                double detailH =
                    Text(cr, detail, 0, 0, inner - 32, 14, false, kMuted, false, false, false);
                // 14 above and 14 below the text plus a gap of 4 between the lines: a name 20 high
                // and a detail 17 high make a box of 69.
                double boxH = 28 + nameH + 4 + detailH;
                Fill(cr, kField);
                RoundedRect(cr, margin, boxTop, inner, boxH, 12);
                // Keeps the path, so that the border is stroked along the same outline.
                cairo_fill_preserve(cr);
                Fill(cr, kBorder);
                cairo_set_line_width(cr, 1.5);
                cairo_stroke(cr);
                Text(cr, b.text, margin + 16, boxTop + 14, inner - 32, 17, true, kInk);
                Text(cr, detail, margin + 16, boxTop + 14 + nameH + 4, inner - 32, 14, false,
                     kMuted);
                y = boxTop + boxH;
                // Skips the "small" block already drawn in the box; otherwise it would appear
                // again as a paragraph.
                ++i;
            } else if (b.tag == "h1") {
                y += 6 + Text(cr, b.text, margin, y, inner, 24, true, kInk);
            } else {
                y += 18 + Text(cr, b.text, margin, y, inner, 16, false, kMuted);
            }
        }
    }
    cairo_surface_flush(surface.get());
    // Cairo objects that failed to be created ignore drawing calls and keep their error, so such a
    // failure also ends here as false.
    return cairo_surface_write_to_png(surface.get(), file.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace ab
