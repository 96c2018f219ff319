#pragma once
// The UI system of one engine: hooks the event system into the frame (before Update), runs
// layout (Layout phase) and draws every canvas into a Cairo frame (Render phase) when something
// visible changed. The frame is kept, so an unchanged frame costs next to nothing, and only the
// rectangles that changed are repainted (see graphics.hpp for the rule widgets follow). It can
// be written as PNG at any time (the headless backend) or handed to a window.
//
// It lives on a hidden "UiSystem" object that survives scene loads; the first Canvas creates it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/signal.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/math.hpp"

typedef struct _cairo_surface cairo_surface_t;

namespace ab::ui {

class EventSystem;
class FrameRenderer;
class RectTransform;

class UiSystem : public engine::Component {
  public:
    ~UiSystem() override;
    static UiSystem& For(engine::Engine& e);
    static UiSystem* Find(engine::Engine& e);

    // Draws now if anything changed since the last frame (layout first).
    void RenderIfNeeded();
    // Brings every layout group and fitter up to date now.
    void RunLayout();
    // The last frame (Cairo ARGB32, screen size); drawn first when needed.
    cairo_surface_t* Frame();
    // Writes the current frame as PNG; false (and a log line) on failure.
    bool SavePng(const std::string& path);
    // Called with every newly drawn frame (a window shows it); damage() says what changed.
    std::function<void(cairo_surface_t*)> presenter;
    // Where frames are drawn, when set and it gives a surface of the size asked (a window's
    // own pixels, so showing a frame copies nothing); else a surface of the UI system's own.
    // Another surface than the last one is repainted whole.
    std::function<cairo_surface_t*(int width, int height)> target;
    // The rectangles the last drawn frame repainted (all of it after a full repaint).
    const std::vector<PixelRect>& damage() const { return damage_; }
    // Letterbox bars and anything no canvas covers.
    Color clearColor = palette::kBackground;
    // Repaints the whole frame every time (the fallback; for comparisons).
    bool fullRepaint = false;
    // Draws the tree as it is now, whole and without cached pictures, into a new surface of
    // the screen's size (the reference a partial repaint must equal), leaving the kept frame
    // as it is. The caller destroys it.
    cairo_surface_t* RenderReference();
    FrameRenderer& renderer() { return *renderer_; }

    int framesDrawn() const { return framesDrawn_; }
    EventSystem& defaultEventSystem() { return *defaultEvents_; }

    // Visits the UI objects that are shown, in drawing order (canvases by sort order, then
    // depth-first in sibling order). The callback gets each object and whether it lies inside
    // every clipping mask for the given screen point (always true without a point).
    static void ForEachDrawn(engine::Engine& e,
                             const std::function<void(engine::GameObject&, float alpha)>& fn);
    // World -> device pixels (y down) for the current screen.
    static Affine ScreenFromWorld();

    UiSystem();

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    void Draw();
    std::vector<engine::Subscription> hooks_;
    std::unique_ptr<FrameRenderer> renderer_;
    std::vector<PixelRect> damage_;
    std::vector<engine::GameObject*> canvases_;  // reused by each layout run
    cairo_surface_t* surface_ = nullptr;         // one reference of ours
    cairo_surface_t* ownSurface_ = nullptr;      // surface_ when made here (else a target's)
    std::uint64_t drawnVersion_ = 0;
    std::uint64_t layoutVersion_ = 0;
    bool valid_ = false;
    int framesDrawn_ = 0;
    EventSystem* defaultEvents_ = nullptr;
};

}  // namespace ab::ui
