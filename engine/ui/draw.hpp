#pragma once
// Cairo and Pango drawing helpers: rounded rectangles, soft shadows, cached text layouts.
#include <string>
#include <string_view>

#include "engine/ui/color.hpp"
#include "engine/ui/math.hpp"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace ab::ui {

// Colours are straight alpha; Cairo premultiplies when it fills.
void SetSource(cairo_t* cr, const Color& c, float alphaMul = 1.0f);
void RoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double radius);
void FillRoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius,
                     const Color& c, float alphaMul = 1.0f);
// A soft drop shadow below a rounded box: a few widening layers, cheap enough for every card.
void DrawSoftShadow(cairo_t* cr, double x, double y, double w, double h, double radius, double blur,
                    double offsetY, const Color& c, float alphaMul = 1.0f);

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

enum class FontStyle { Normal, Bold, Italic, BoldItalic };

// The text family every label uses.
inline constexpr const char* kFontFamily = "DejaVu Sans";

struct TextParams {
    std::string text;  // raw text, markup is interpreted when richText is on
    bool richText = true;
    float fontSize = 40;       // canvas units
    float width = -1;          // wrap width in canvas units; < 0 means no wrapping
    float lineSpacing = 1.0f;  // multiple of the normal line height
    TextAnchor alignment = TextAnchor::UpperLeft;
    FontStyle style = FontStyle::Normal;
    bool operator==(const TextParams&) const = default;
};

// A PangoLayout kept between frames: it is rebuilt only when its parameters change.
class TextLayout {
  public:
    TextLayout() = default;
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Returns true when the layout had to be rebuilt.
    bool Update(const TextParams& p);
    // Logical size in canvas units of the last Update.
    Vec2 Size() const { return size_; }
    const std::string& Plain() const { return plain_; }
    PangoLayout* Layout() const { return layout_; }
    // Draws the layout in the box (x, y, w, h), y down, aligned as the params say.
    void Draw(cairo_t* cr, double x, double y, double w, double h, const Color& c,
              float alphaMul = 1.0f) const;
    // Position (canvas units, from the layout's top-left) of the caret before byte `index`.
    Vec2 CaretPosition(int index, float& height) const;
    static int Rebuilds();  // layouts built so far, for tests of the cache

  private:
    PangoLayout* layout_ = nullptr;
    TextParams params_;
    bool valid_ = false;
    Vec2 size_;
    std::string plain_;
};

// Makes the text machinery now, on the thread that draws: the font configuration is then read
// on a thread of its own while the window opens, not when the first label is laid out.
void PrepareText();

}  // namespace ab::ui
