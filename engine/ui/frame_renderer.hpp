#pragma once
// The UI system's renderer: each frame it lists what every shown graphic draws (a draw list),
// compares the list with the last frame's, and repaints only the rectangles that differ,
// clipped with Cairo. Subtrees under a CachedLayer that move or scale as a whole are composed
// from an off-screen picture; a layer keeps to whole device pixels, so an unscaled picture shows
// it exactly, and a small change inside it while it moves is patched into its picture. A full
// repaint is the fallback (first frame, new size, too much damage, or when asked).
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/ui/color.hpp"
#include "engine/ui/math.hpp"
#include "engine/ui/rect_transform.hpp"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ab::engine {
class Engine;
class GameObject;
}  // namespace ab::engine

namespace ab::ui {

class CachedLayer;
class Graphic;

// Device pixels, y down, half-open.
struct IRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long long area() const { return empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    bool operator==(const IRect&) const = default;
};

// Root-most enabled canvases, in drawing order.
std::vector<engine::GameObject*> CanvasRoots(engine::Engine& e);
// The same into `out` (cleared first); a reused vector makes it allocation-free per frame.
void CanvasRoots(engine::Engine& e, std::vector<engine::GameObject*>& out);
// The opacity an object gives its subtree (canvas groups, disabled selectables).
float NodeAlpha(engine::GameObject& g);

class FrameRenderer {
  public:
    FrameRenderer() = default;
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Brings `surface` (the last frame, kept) up to date with the tree. `full` repaints all.
    // Returns false when nothing on screen changed.
    bool Render(engine::Engine& e, cairo_surface_t* surface, const Affine& screenFromWorld,
                const Color& clear, bool full);
    // Draws the whole tree as it is now into `surface` without caches or damage (the
    // reference a partial repaint must equal).
    static void RenderReference(engine::Engine& e, cairo_surface_t* surface,
                                const Affine& screenFromWorld, const Color& clear);
    // The rectangles repainted by the last Render.
    const std::vector<IRect>& damage() const { return damage_; }
    // Forgets the last frame: the next Render repaints everything.
    void Invalidate() { valid_ = false; }
    // True when the last frame showed a layer picture off the pixel grid: the next frame must
    // be rendered (it draws that layer exactly) even if nothing else changes.
    bool needsFollowUp() const { return followUp_; }

    // Counts of the last Render, for tests and benchmarks.
    struct Stats {
        int graphicsDrawn = 0;
        int layersComposed = 0;
        int layersCached = 0;    // pictures begun this frame
        int pictureStrips = 0;   // parts of pictures drawn this frame (as they came into view)
        int picturePatches = 0;  // pictures brought up to date where their content changed
    };
    const Stats& stats() const { return stats_; }

    enum class OpKind : std::uint8_t { Draw, Clip, Layer, End };
    struct Op {
        OpKind kind = OpKind::Draw;
        const void* key = nullptr;  // identity across frames; never dereferenced from `last_`
        Graphic* graphic = nullptr;
        CachedLayer* layer = nullptr;
        std::uint64_t stamp = 0;  // Draw: draw stamp; Layer: content version
        Affine m;                 // device pixels from local canvas units
        Affine rel;               // m relative to the innermost enclosing layer
        Rect r;                   // local rectangle
        float alpha = 1;
        float radius = 0;      // Clip: corner radius
        IRect box;             // device bounds, clipped by every enclosing clip
        IRect lbox;            // device bounds, clipped only by clips inside the innermost layer
        IRect ubox;            // Layer: bounds clipped only by clips inside it (the picture's size)
        int end = 0;           // Clip, Layer: index of their End; End: index of its opener
        Vec2 restScale{1, 1};  // Layer: its own local scale, when below 1 (drawn at rest size)
    };

  private:
    void Build(engine::Engine& e, const Affine& screenFromWorld);
    void BuildNode(engine::GameObject& g, float alpha, const Affine& screenFromWorld);
    void AddBox(const IRect& raw, int opIndex);
    Op NewOp(OpKind kind, const void* key, const Affine& m, const Rect& r) const;
    // A clipping op and its level of the clip stack; Close ends it (and a layer's level).
    int OpenClip(const void* key, const Affine& m, const Rect& r, float radius);
    void Close(int opener);
    int Match(int i);
    bool SameContent(int lastIndex, int index) const;
    void ComputeLayerVersions();
    void Diff();
    void AddDamage(const IRect& r);
    // A layer that kept its picture but changed inside: marks the picture's parts that now
    // show old content (to be drawn anew before it is shown). False when too much changed
    // to patch, or the picture cannot be patched; then it is drawn anew or not used.
    bool MarkStale(int index, int lastIndex);
    bool Damaged(const IRect& r) const;
    // How Play skips ops: by this frame's damage (the screen), by the part of a layer's
    // picture being drawn now (`picture*_`), or by the stale parts of a picture being patched
    // (`patch_`).
    enum class Cull { Damage, Picture, Patch };
    bool Culled(Cull cull, const Op& o) const;
    // Draws ops [from, to) into cr; `extra` is applied before every op's matrix.
    void Play(cairo_t* cr, int from, int to, const Affine& extra, Cull cull);
    bool InPictureRegion(const IRect& deviceBox) const;
    bool ComposeLayer(cairo_t* cr, int index);
    // Clears the part of a layer's picture outlined by `parts` (the first less the second when
    // `evenOdd`) and draws the layer at `index` there again, through `toPicture`.
    void RedrawInPicture(cairo_surface_t* picture, int index, const Affine& toPicture, Cull cull,
                         std::span<const IRect> parts, bool evenOdd);
    void ReleaseIdleCaches();
    // Pictures of layers that came to rest, kept for the next layer of that size: a page that
    // slides in again does not get fresh memory to fault in and clear.
    cairo_surface_t* TakeSpare(int width, int height);
    void KeepSpare(cairo_surface_t* picture);

    std::vector<Op> ops_, last_;
    std::vector<engine::GameObject*> canvases_;  // of the frame being built
    struct ClipLevel {
        IRect global, local;
    };
    std::vector<ClipLevel> clips_;
    std::vector<int> openLayers_;
    std::vector<Affine> layerInverse_;
    std::unordered_map<const void*, int> lastIndex_;
    std::vector<std::uint8_t> matched_;
    std::vector<IRect> damage_;
    IRect screen_;
    Affine screenFromWorld_;
    Color clear_;
    int width_ = 0, height_ = 0;
    bool valid_ = false;           // last_ is what the surface shows
    bool sameShape_ = false;       // this frame's list has the last one's ops in the same order
    bool lastIndexValid_ = false;  // lastIndex_ describes last_
    bool exact_ = false;           // this frame draws everything directly
    bool reference_ = false;       // a throw-away renderer that leaves layer state alone
    bool followUp_ = false;
    // While a part of a layer's picture is drawn: device -> picture pixels, the part of the
    // picture that becomes valid, and what of it was valid before.
    Affine pictureMap_;
    IRect pictureGrown_, pictureHad_;
    const std::vector<IRect>* patch_ = nullptr;
    std::vector<IRect> staleScratch_;
    std::vector<std::uint8_t> staleSeen_;
    std::vector<cairo_surface_t*> spare_;
    Stats stats_;
};

}  // namespace ab::ui
