#pragma once
// Drawable widgets: Image (solid or picture, rounded, soft shadow), RawImage (picture with a
// texture rectangle, for camera and video frames), Text (labels with markup), Polyline, Mask.
// Every drawable is a Graphic: a colour (four floats) and whether it is a raycast target.
//
// Redrawing only what changed: each frame the renderer compares what every graphic would draw
// (its place on screen, rectangle, opacity, clipping and draw stamp) with the frame before and
// repaints only the rectangles that differ. Moves, size changes, showing, hiding and reordering
// are seen without help. A widget that changes what it paints for any other reason (a new
// value, a style field, new pixels) calls SetDirty() on its Graphic, once per change; one that
// paints outside its rectangle (a shadow, overflowing text, a thick line) says how far in
// DrawBounds(), or those pixels stay stale.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/draw.hpp"
#include "engine/ui/picture.hpp"
#include "engine/ui/rect_transform.hpp"

typedef struct _cairo cairo_t;

namespace ab::ui {

struct DrawContext {
    cairo_t* cr = nullptr;
    Affine screenFromWorld;  // world -> device pixels (y down)
    float alpha = 1;         // subtree opacity (canvas groups, disabled selectables)
    // Sets the Cairo matrix to the rectangle's local space (canvas units, y up).
    void UseLocalSpace(const RectTransform& rt) const;
    // Within local space: makes (0, 0) the rectangle's upper-left corner with y down.
    void UseBoxSpace(const Rect& r) const;
};

class Graphic : public engine::Component {
  public:
    Color color() const { return color_; }
    void SetColor(const Color& c);
    bool raycastTarget = true;
    // A tint set by the selectable that owns this graphic (pressed state), times color().
    void SetStateTint(const Color& c);
    Color drawColor() const { return color_ * tint_; }

    RectTransform* rectTransform() const { return RectOf(&gameObject()); }
    // Draws in the rectangle's local space.
    virtual void Draw(DrawContext& ctx, const Rect& r) = 0;
    // Preferred size for layout groups and fitters; negative means "use the rectangle".
    virtual float PreferredWidth() { return -1; }
    virtual float PreferredHeight() { return -1; }
    // Marks this graphic for redrawing: call it after any change to what Draw() paints that
    // is not a move, a resize or showing and hiding (see the top of this file).
    void SetDirty();
    // Changes with every SetDirty (and differs between graphics); the renderer compares it.
    virtual std::uint64_t DrawStamp() const { return stamp_; }
    // The part of local space Draw() may paint, given the rectangle; the rectangle itself unless
    // a subclass paints beyond it.
    virtual Rect DrawBounds(const Rect& r) { return r; }
    // False when Draw() would paint nothing at this subtree opacity (an invisible raycast
    // target), so showing or hiding it repaints nothing.
    virtual bool Paints(float alpha) const { return alpha * drawColor().a > 0; }

  protected:
    void Awake() override { RectOf(&gameObject()); }
    void OnEnable() override { SetDirty(); }
    void OnDisable() override { SetDirty(); }

  private:
    Color color_ = Color::White();
    Color tint_ = Color::White();
    static std::uint64_t NewStamp();
    std::uint64_t stamp_ = NewStamp();
};

class Image : public Graphic {
  public:
    const Picture& picture() const { return picture_; }
    void SetPicture(Picture p);
    // Style; change at run time through SetDirty().
    float cornerRadius = 0;
    bool preserveAspect = false;
    float shadowBlur = 0;  // 0: no shadow
    float shadowOffset = 8;
    Color shadowColor = palette::kShadow;
    float borderWidth = 0;
    Color borderColor = palette::kLine;
    // Part of the picture to show, 0..1 from the left (a horizontal fill bar).
    float fillAmount() const { return fill_; }
    void SetFillAmount(float f);

    void Draw(DrawContext& ctx, const Rect& r) override;
    float PreferredWidth() override;
    float PreferredHeight() override;
    std::uint64_t DrawStamp() const override;
    Rect DrawBounds(const Rect& r) override;
    bool Paints(float alpha) const override;

  private:
    Picture picture_;
    float fill_ = 1;
};

class RawImage : public Graphic {
  public:
    const Picture& texture() const { return texture_; }
    void SetTexture(Picture p);
    // Part of the texture shown: x, y, width, height in 0..1, y from the bottom.
    Rect uvRect() const { return uv_; }
    void SetUvRect(const Rect& r);
    // Call after the texture's pixels were replaced.
    void TextureChanged() { SetDirty(); }
    void Draw(DrawContext& ctx, const Rect& r) override;
    std::uint64_t DrawStamp() const override;

  private:
    Picture texture_;
    Rect uv_{0, 0, 1, 1};
};

enum class HorizontalOverflow { Wrap, Overflow };
enum class VerticalOverflow { Truncate, Overflow };

class Text : public Graphic {
  public:
    Text() { raycastTarget = false; }
    const std::string& text() const { return text_; }
    void SetText(std::string t);
    // What is shown: the text with markup tags removed.
    const std::string& plainText();
    float fontSize() const { return fontSize_; }
    void SetFontSize(float s);
    TextAnchor alignment = TextAnchor::UpperLeft;
    FontStyle fontStyle = FontStyle::Normal;
    HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;
    VerticalOverflow verticalOverflow = VerticalOverflow::Overflow;
    bool richText = true;
    float lineSpacing = 1.0f;

    void Draw(DrawContext& ctx, const Rect& r) override;
    Rect DrawBounds(const Rect& r) override;
    bool Paints(float alpha) const override { return !text_.empty() && Graphic::Paints(alpha); }
    float PreferredWidth() override;
    float PreferredHeight() override;
    // The cached layout at the rectangle's current width.
    TextLayout& Layout();

  private:
    const TextParams& Params(float width);
    TextParams query_;  // what Params last gave
    std::string text_;
    float fontSize_ = 40;
    TextLayout layout_;
    TextLayout natural_;  // unwrapped, for the preferred width
};

// A line through a settable number of points, in canvas units from the rectangle's
// lower-left corner. Optional markers at the points (a single point shows as its marker) and a
// filled area between the line and the rectangle's bottom edge.
class Polyline : public Graphic {
  public:
    Polyline() { raycastTarget = false; }
    int positionCount() const { return static_cast<int>(points_.size()); }
    void SetPositionCount(int n);
    void SetPosition(int i, Vec3 p);
    Vec3 GetPosition(int i) const;
    void SetPositions(const std::vector<Vec3>& pts);
    float width() const { return width_; }
    void SetWidth(float w);
    bool loop = false;
    // Style; change at run time through SetDirty().
    float markerRadius = 0;  // 0: no markers
    Color markerFill = Color::White();
    Color areaColor = Color::Clear();
    void Draw(DrawContext& ctx, const Rect& r) override;
    Rect DrawBounds(const Rect& r) override;
    bool Paints(float alpha) const override {
        const bool line = points_.size() >= 2 && (width_ > 0 || areaColor.a > 0);
        return (line || (markerRadius > 0 && !points_.empty())) && Graphic::Paints(alpha);
    }

  private:
    std::vector<Vec3> points_;
    float width_ = 8;
};

// Clips the object's children to its rectangle (rounded like an Image on the same object).
// Raycasts outside the rectangle do not reach the children either.
class Mask : public engine::Component {
  public:
    bool showMaskGraphic = true;

  protected:
    void OnEnable() override { RectTransform::BumpVersion(); }
    void OnDisable() override { RectTransform::BumpVersion(); }
};

// Keeps its object's subtree as one off-screen picture while the subtree moves or scales as a
// whole (a page sliding in, a carousel card), and composes that picture instead of drawing
// every shadow and label again each frame. Anything changing inside the subtree draws it
// directly; once it rests it is drawn directly again, so a still screen is always exact. The
// picture of a layer resting on screen is kept while its content stays the same, so its next
// move starts without drawing it again.
class CachedLayer : public engine::Component {
  public:
    CachedLayer();
    ~CachedLayer() override;
    struct Cache;  // the renderer's
    Cache& cache() { return *cache_; }
    // Whether a picture is held now (for tests).
    bool holdsPicture() const;

  protected:
    void OnDisable() override;

  private:
    std::unique_ptr<Cache> cache_;
};

}  // namespace ab::ui
