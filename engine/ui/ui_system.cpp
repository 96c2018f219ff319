#include "engine/ui/ui_system.hpp"

#include <cairo.h>

#include <algorithm>

#include "common/log.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/events.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectables.hpp"

namespace ab::ui {

namespace {

struct Entry {
    engine::Engine* engine;
    UiSystem* system;
};
std::vector<Entry>& Registry() {
    static std::vector<Entry> r;
    return r;
}

// Root-most canvases of the tree, in drawing order.
std::vector<engine::GameObject*> CanvasRoots(engine::Engine& e) {
    std::vector<std::pair<engine::GameObject*, int>> found;
    std::function<void(engine::GameObject*)> walk = [&](engine::GameObject* g) {
        if (!g->activeInHierarchy()) return;
        if (auto* c = g->GetComponent<Canvas>(); c && c->enabled()) {
            found.emplace_back(g, c->sortOrder);
            return;
        }
        for (int i = 0; i < g->childCount(); ++i) walk(g->GetChild(i));
    };
    for (int i = 0; i < e.rootCount(); ++i) walk(e.GetRoot(i));
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<engine::GameObject*> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(f.first);
    return out;
}

float NodeAlpha(engine::GameObject& g) {
    float a = 1;
    if (auto* cg = g.GetComponent<CanvasGroup>(); cg && cg->enabled()) a *= cg->alpha();
    if (auto* s = g.GetComponent<Selectable>(); s && s->enabled() && !s->interactable())
        a *= Selectable::kDisabledAlpha;
    return a;
}

void DrawTree(engine::GameObject& g, DrawContext& ctx) {
    if (!g.activeInHierarchy()) return;
    float saved = ctx.alpha;
    ctx.alpha *= NodeAlpha(g);
    if (ctx.alpha <= 0.001f) {
        ctx.alpha = saved;
        return;
    }
    auto* rt = g.GetComponent<RectTransform>();
    Mask* mask = g.GetComponent<Mask>();
    bool clipping = mask && mask->enabled() && rt;
    Rect r = rt ? rt->rect() : Rect{};
    for (auto& c : g.components()) {
        auto* gr = dynamic_cast<Graphic*>(c.get());
        if (!gr || !gr->enabled() || !rt) continue;
        if (clipping && !mask->showMaskGraphic) continue;
        cairo_save(ctx.cr);
        ctx.UseLocalSpace(*rt);
        gr->Draw(ctx, r);
        cairo_restore(ctx.cr);
    }
    if (clipping) {
        cairo_save(ctx.cr);
        ctx.UseLocalSpace(*rt);
        float radius = 0;
        if (auto* img = g.GetComponent<Image>()) radius = img->cornerRadius;
        cairo_save(ctx.cr);
        ctx.UseBoxSpace(r);
        RoundedRectPath(ctx.cr, 0, 0, r.width, r.height, radius);
        cairo_restore(ctx.cr);
        cairo_clip(ctx.cr);
    }
    for (int i = 0; i < g.childCount(); ++i) DrawTree(*g.GetChild(i), ctx);
    if (clipping) cairo_restore(ctx.cr);
    ctx.alpha = saved;
}

}  // namespace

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

void UiSystem::Awake() {
    if (!Find(engine())) Registry().push_back({&engine(), this});
    defaultEvents_ = gameObject().GetComponent<EventSystem>();
    if (!defaultEvents_) defaultEvents_ = gameObject().AddComponent<EventSystem>();
    engine::Engine& e = engine();
    hooks_.push_back(e.AddPhaseHook(engine::Phase::BeforeUpdate, [] {
        if (EventSystem* es = EventSystem::current()) es->Process();
    }));
    hooks_.push_back(e.AddPhaseHook(engine::Phase::Layout, [this] {
        if (layoutVersion_ != RectTransform::Version() || this->engine().NeedsRedraw()) RunLayout();
    }));
    hooks_.push_back(e.AddPhaseHook(engine::Phase::Render, [this] { RenderIfNeeded(); }));
}

void UiSystem::OnDestroy() {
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
    for (engine::GameObject* c : CanvasRoots(engine())) LayoutRebuilder::Rebuild(*c);
    layoutVersion_ = RectTransform::Version();
}

Affine UiSystem::ScreenFromWorld() {
    Camera& cam = Camera::main();
    float ppu = cam.pixelsPerWorldUnit();
    return {ppu, 0, 0, -ppu, cam.pixelWidth() / 2.0f, cam.pixelHeight() / 2.0f};
}

void UiSystem::ForEachDrawn(engine::Engine& e,
                            const std::function<void(engine::GameObject&, float)>& fn) {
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
    if (!surface_ || cairo_image_surface_get_width(surface_) != w ||
        cairo_image_surface_get_height(surface_) != h) {
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    cairo_t* cr = cairo_create(surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetSource(cr, clearColor.WithAlpha(1));
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    DrawContext ctx;
    ctx.cr = cr;
    ctx.screenFromWorld = ScreenFromWorld();
    for (engine::GameObject* c : CanvasRoots(engine())) {
        // Like a phone's screen, a canvas shows nothing outside itself (letterbox bars stay clear).
        cairo_save(cr);
        if (auto* rt = c->GetComponent<RectTransform>()) {
            ctx.UseLocalSpace(*rt);
            Rect r = rt->rect();
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            cairo_identity_matrix(cr);
            cairo_clip(cr);
        }
        DrawTree(*c, ctx);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    valid_ = true;
    drawnVersion_ = RectTransform::Version();
    ++framesDrawn_;
    if (presenter) presenter(surface_);
}

void UiSystem::RenderIfNeeded() {
    bool sizeChanged =
        surface_ && (cairo_image_surface_get_width(surface_) != engine().screen().width() ||
                     cairo_image_surface_get_height(surface_) != engine().screen().height());
    if (valid_ && !sizeChanged && !engine().NeedsRedraw() &&
        drawnVersion_ == RectTransform::Version())
        return;
    if (layoutVersion_ != RectTransform::Version()) RunLayout();
    Draw();
}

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
