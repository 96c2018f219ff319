/*
 * Drives one engine's UI through three phase hooks: pointer events are processed before the
 * update, then layout runs, then drawing. Both later steps compare a remembered
 * RectTransform::Version() with the current one, so an idle frame leaves early. Draw picks the
 * surface, lets the FrameRenderer repaint what changed, and passes the result to the presenter. A
 * registry maps each engine to its system, which is how For and Find reach it without a scene
 * lookup.
 */
#include "engine/ui/ui_system.hpp"

#include <cairo.h>

#include <algorithm>

#include "common/log.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/events.hpp"
#include "engine/ui/frame_renderer.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectables.hpp"

namespace ab::ui {

namespace {

// Both pointers are borrowed. An entry has to go before its system does, so OnDestroy and the
// destructor each erase it.
struct Entry {
    engine::Engine* engine;
    UiSystem* system;
};
std::vector<Entry>& Registry() {
    static std::vector<Entry> r;
    return r;
}

}  // namespace

// The renderer exists from construction, so drawing doesn't depend on Awake having run.
UiSystem::UiSystem() : renderer_(std::make_unique<FrameRenderer>()) {}

UiSystem* UiSystem::Find(engine::Engine& e) {
    for (auto& en : Registry())
        if (en.engine == &e) return en.system;
    return nullptr;
}

UiSystem& UiSystem::For(engine::Engine& e) {
    if (UiSystem* s = Find(e)) return *s;
    engine::GameObject* go = e.CreateObject("UiSystem");
    go->MarkDontDestroy();
    auto* s = go->AddComponent<UiSystem>();
    // Awake may be deferred inside a build batch; register now so a second canvas finds it.
    if (!Find(e)) Registry().push_back({&e, s});
    return *s;
}

// For may have registered this system already or may do so right after, so both places check Find
// first to keep one entry per engine.
void UiSystem::Awake() {
    if (!Find(engine())) Registry().push_back({&engine(), this});
    defaultEvents_ = gameObject().GetComponent<EventSystem>();
    if (!defaultEvents_) defaultEvents_ = gameObject().AddComponent<EventSystem>();
    engine::Engine& e = engine();
    // Asks for the current event system on each frame, which need not be the default one added
    // above.
    hooks_.push_back(e.AddPhaseHook(engine::Phase::BeforeUpdate, [] {
        if (EventSystem* es = EventSystem::current()) es->Process();
    }));
    hooks_.push_back(e.AddPhaseHook(engine::Phase::Layout, [this] {
        if (layoutVersion_ != RectTransform::Version() || this->engine().NeedsRedraw()) RunLayout();
    }));
    hooks_.push_back(e.AddPhaseHook(engine::Phase::Render, [this] { RenderIfNeeded(); }));
}

void UiSystem::OnDestroy() {
    // Two of the hooks capture this, so they must be gone before the object is.
    hooks_.clear();
    std::erase_if(Registry(), [this](const Entry& en) { return en.system == this; });
}

// Also here: OnDestroy does not run for a system whose Awake never came (engine torn down
// inside a build batch), and the registry must not keep a dangling entry.
UiSystem::~UiSystem() {
    hooks_.clear();
    std::erase_if(Registry(), [this](const Entry& en) { return en.system == this; });
    if (surface_) cairo_surface_destroy(surface_);
}

void UiSystem::RunLayout() {
    CanvasRoots(engine(), canvases_);
    for (std::size_t i = 0; i < canvases_.size(); ++i) LayoutRebuilder::Rebuild(*canvases_[i]);
    // Read after the rebuild, so rectangles moved by layout itself don't count as a reason for
    // another run.
    layoutVersion_ = RectTransform::Version();
}

// World origin lands at the screen's centre and y is flipped. With 100 pixels per unit on a 540 x
// 960 screen, world (1, 2) becomes pixel (370, 280).
Affine UiSystem::ScreenFromWorld() {
    Camera& cam = Camera::main();
    float ppu = cam.pixelsPerWorldUnit();
    return {ppu, 0, 0, -ppu, cam.pixelWidth() / 2.0f, cam.pixelHeight() / 2.0f};
}

void UiSystem::ForEachDrawn(engine::Engine& e,
                            const std::function<void(engine::GameObject&, float)>& fn) {
    // An inactive object ends the walk for its whole subtree. Alpha multiplies on the way down:
    // 0.5 inside 0.5 reaches fn as 0.25.
    std::function<void(engine::GameObject&, float)> walk = [&](engine::GameObject& g, float a) {
        if (!g.activeInHierarchy()) return;
        a *= NodeAlpha(g);
        fn(g, a);
        for (int i = 0; i < g.childCount(); ++i) walk(*g.GetChild(i), a);
    };
    for (engine::GameObject* c : CanvasRoots(e)) walk(*c, 1.0f);
}

void UiSystem::Draw() {
    int w = std::max(1, engine().screen().width());
    int h = std::max(1, engine().screen().height());
    // A window's own pixels when it offers them (no copy to show a frame), else our own.
    cairo_surface_t* wanted = target ? target(w, h) : nullptr;
    if (wanted) {
        if (wanted != surface_) {
            if (surface_) cairo_surface_destroy(surface_);
            // Takes a reference of our own, so surface_ is released the same way whether it came
            // from the target or was created here.
            surface_ = cairo_surface_reference(wanted);
            valid_ = false;  // nothing of ours is in it yet
        }
    } else if (!surface_ || ownSurface_ != surface_ ||
               cairo_image_surface_get_width(surface_) != w ||
               cairo_image_surface_get_height(surface_) != h) {
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        ownSurface_ = surface_;
        valid_ = false;
    }
    bool changed = renderer_->Render(engine(), surface_, ScreenFromWorld(), clearColor,
                                     fullRepaint || !valid_);
    valid_ = true;
    // Recorded even when the renderer found nothing to repaint, otherwise the same version would
    // bring us back here every frame.
    drawnVersion_ = RectTransform::Version();
    if (!changed) return;
    damage_.clear();
    // Turns corner pairs into position and size: (10, 20)-(50, 60) becomes 10, 20, 40, 40.
    for (const IRect& d : renderer_->damage())
        damage_.push_back({d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0});
    ++framesDrawn_;
    if (presenter) presenter(surface_);
}

void UiSystem::RenderIfNeeded() {
    bool sizeChanged =
        surface_ && (cairo_image_surface_get_width(surface_) != engine().screen().width() ||
                     cairo_image_surface_get_height(surface_) != engine().screen().height());
    // Skipping needs every condition at once; needsFollowUp lets the renderer ask for another pass
    // although nothing else changed.
    if (valid_ && !sizeChanged && !engine().NeedsRedraw() &&
        drawnVersion_ == RectTransform::Version() && !renderer_->needsFollowUp())
        return;
    if (layoutVersion_ != RectTransform::Version()) RunLayout();
    Draw();
}

cairo_surface_t* UiSystem::RenderReference() {
    // Leaves the kept frame alone: it is what is being compared.
    if (layoutVersion_ != RectTransform::Version()) RunLayout();
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, engine().screen().width()),
                                   std::max(1, engine().screen().height()));
    FrameRenderer::RenderReference(engine(), s, ScreenFromWorld(), clearColor);
    return s;
}

// The returned surface stays owned by this system, and a later draw may replace it, for example
// after a resize.
cairo_surface_t* UiSystem::Frame() {
    RenderIfNeeded();
    return surface_;
}

bool UiSystem::SavePng(const std::string& path) {
    cairo_surface_t* s = Frame();
    if (!s) return false;
    cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    if (st != CAIRO_STATUS_SUCCESS) {
        log::Line("screenshot failed: " + path + ": " + cairo_status_to_string(st));
        return false;
    }
    return true;
}

}  // namespace ab::ui
