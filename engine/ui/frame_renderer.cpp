#include "engine/ui/frame_renderer.hpp"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/selectables.hpp"

namespace ab::ui {

// ---- CachedLayer

struct CachedLayer::Cache {
    cairo_surface_t* picture = nullptr;
    std::uint64_t version = 0;  // the layer content the picture shows
    Affine made;                // device map the picture was drawn with (before its offset)
    int ox = 0, oy = 0;         // device position of the picture's first pixel under `made`
    // Picture pixels drawn so far. A layer sliding in is drawn as it comes into view, a strip
    // per frame, not whole in the frame it starts to move.
    IRect valid;
    // Parts of the picture that still show older content than `version` (a small part of the
    // layer changed); drawn anew before the picture is shown again.
    std::vector<IRect> stale;
    // This frame: in a new place, composed from the picture (its content the same as the
    // last frame's, or patched where a small part changed, or a first picture begun).
    bool moved = false;
    bool forceDirect = false;  // this frame: draw exactly, not from the picture
    bool approxOnScreen = false;
    void Release() { cairo_surface_destroy(Detach()); }
    // Hands the picture over (none when there is none); the layer holds nothing after.
    cairo_surface_t* Detach() {
        cairo_surface_t* p = picture;
        picture = nullptr;
        version = 0;
        valid = {};
        stale.clear();
        return p;
    }
    ~Cache() { Release(); }
};

CachedLayer::CachedLayer() : cache_(std::make_unique<Cache>()) {}
CachedLayer::~CachedLayer() = default;
bool CachedLayer::holdsPicture() const {
    return cache_->picture != nullptr;
}
void CachedLayer::OnDisable() {
    cache_->Release();
    cache_->approxOnScreen = false;
    RectTransform::BumpVersion();
}

// ---- tree helpers

namespace {
void FindCanvases(engine::GameObject* g, std::vector<engine::GameObject*>& out) {
    if (!g->activeInHierarchy()) return;
    if (auto* c = g->GetComponent<Canvas>(); c && c->enabled()) {
        out.push_back(g);
        return;
    }
    for (int i = 0; i < g->childCount(); ++i) FindCanvases(g->GetChild(i), out);
}
}  // namespace

void CanvasRoots(engine::Engine& e, std::vector<engine::GameObject*>& out) {
    out.clear();
    for (int i = 0; i < e.rootCount(); ++i) FindCanvases(e.GetRoot(i), out);
    // Stable insertion sort by sort order: a handful of canvases, and no buffer to allocate.
    auto order = [](engine::GameObject* g) { return g->GetComponent<Canvas>()->sortOrder; };
    for (std::size_t i = 1; i < out.size(); ++i)
        for (std::size_t j = i; j > 0 && order(out[j]) < order(out[j - 1]); --j)
            std::swap(out[j], out[j - 1]);
}

std::vector<engine::GameObject*> CanvasRoots(engine::Engine& e) {
    std::vector<engine::GameObject*> out;
    CanvasRoots(e, out);
    return out;
}

float NodeAlpha(engine::GameObject& g) {
    float a = 1;
    if (auto* cg = g.GetComponent<CanvasGroup>(); cg && cg->enabled()) a *= cg->alpha();
    if (auto* s = g.GetComponent<Selectable>(); s && s->enabled() && !s->interactable())
        a *= Selectable::kDisabledAlpha;
    return a;
}

namespace {

using Op = FrameRenderer::Op;
using OpKind = FrameRenderer::OpKind;

constexpr int kFar = 1 << 28;
constexpr IRect kEverywhere{-kFar, -kFar, kFar, kFar};
// Damage beyond this share of the screen is repainted as one rectangle.
constexpr double kFullShare = 0.6;
constexpr std::size_t kMaxDamageRects = 12;
// Pictures of layers larger than this many screens are not kept.
constexpr double kMaxLayerScreens = 2.0;
// A picture whose out-of-date parts would cover more than this share of it is drawn anew.
constexpr double kMaxStaleShare = 0.4;
constexpr std::size_t kMaxStaleRects = 16;

IRect Intersect(const IRect& a, const IRect& b) {
    IRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.empty() ? IRect{} : r;
}
IRect Union(const IRect& a, const IRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
bool Touch(const IRect& a, const IRect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}
bool Contains(const IRect& outer, const IRect& in) {
    return in.x0 >= outer.x0 && in.y0 >= outer.y0 && in.x1 <= outer.x1 && in.y1 <= outer.y1;
}

// Device bounds of a local rectangle, grown by `grow` pixels for anti-aliased edges.
IRect DeviceBox(const Affine& m, const Rect& r, int grow) {
    Vec2 p[4] = {m.Apply({r.xMin(), r.yMin()}), m.Apply({r.xMax(), r.yMin()}),
                 m.Apply({r.xMin(), r.yMax()}), m.Apply({r.xMax(), r.yMax()})};
    float x0 = p[0].x, x1 = x0, y0 = p[0].y, y1 = y0;
    for (const Vec2& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return {};
    auto clampi = [](float v) {
        return static_cast<int>(std::clamp(v, -static_cast<float>(kFar), static_cast<float>(kFar)));
    };
    return {clampi(std::floor(x0)) - grow, clampi(std::floor(y0)) - grow,
            clampi(std::ceil(x1)) + grow, clampi(std::ceil(y1)) + grow};
}

// Adds `r` to a list of rectangles, merging it with those it touches: fewer, larger rectangles
// clip and blit faster. Beyond `cap` rectangles the list becomes their bounds.
void MergeInto(std::vector<IRect>& list, IRect r, std::size_t cap) {
    for (std::size_t k = 0; k < list.size();) {
        if (Touch(list[k], r)) {
            r = Union(r, list[k]);
            list[k] = list.back();
            list.pop_back();
            k = 0;
        } else {
            ++k;
        }
    }
    list.push_back(r);
    if (list.size() > cap) {
        IRect all;
        for (const IRect& d : list) all = Union(all, d);
        list.assign(1, all);
    }
}

// Equal but for the rounding of a box moved by a fraction of a pixel.
bool NearBox(const IRect& a, const IRect& b) {
    return std::abs(a.x0 - b.x0) <= 1 && std::abs(a.y0 - b.y0) <= 1 && std::abs(a.x1 - b.x1) <= 1 &&
           std::abs(a.y1 - b.y1) <= 1;
}

void AddRectangle(cairo_t* cr, const IRect& r) {
    cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

// A box of device pixels mapped by `m` (into a picture, or from one).
IRect DeviceBox(const Affine& m, const IRect& b, int grow) {
    return DeviceBox(m,
                     Rect{static_cast<float>(b.x0), static_cast<float>(b.y0),
                          static_cast<float>(b.x1 - b.x0), static_cast<float>(b.y1 - b.y0)},
                     grow);
}

// Neither turned nor sheared: what keeps to the pixel grid and can be composed from a picture.
bool Upright(const Affine& m) {
    return std::fabs(m.b) <= 1e-4f && std::fabs(m.c) <= 1e-4f;
}

bool SameAffine(const Affine& a, const Affine& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.e == b.e && a.f == b.f;
}
// Relative maps are recomputed through an inverse, so they carry rounding noise.
bool NearAffine(const Affine& a, const Affine& b) {
    auto near = [](float x, float y, float tol) { return std::fabs(x - y) <= tol; };
    return near(a.a, b.a, 1e-5f) && near(a.b, b.b, 1e-5f) && near(a.c, b.c, 1e-5f) &&
           near(a.d, b.d, 1e-5f) && near(a.e, b.e, 1e-3f) && near(a.f, b.f, 1e-3f);
}

bool SameOp(const Op& a, const Op& b) {
    return a.kind == b.kind && a.stamp == b.stamp && a.r == b.r && a.alpha == b.alpha &&
           a.radius == b.radius && a.box == b.box && SameAffine(a.m, b.m);
}

void SetMatrix(cairo_t* cr, const Affine& m) {
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.e, m.f};
    cairo_set_matrix(cr, &cm);
}

std::uint64_t NewLayerVersion() {
    static std::uint64_t v = 0;
    return ++v;
}

}  // namespace

// ---- building the draw list

void FrameRenderer::AddBox(const IRect& raw, int index) {
    Op& op = ops_[static_cast<std::size_t>(index)];
    op.box = Intersect(raw, clips_.back().global);
    op.lbox = Intersect(raw, clips_.back().local);
    if (openLayers_.empty()) return;
    Op& layer = ops_[static_cast<std::size_t>(openLayers_.back())];
    layer.box = Union(layer.box, op.box);
    layer.ubox = Union(layer.ubox, Intersect(raw, clips_.back().local));
}

FrameRenderer::Op FrameRenderer::NewOp(OpKind kind, const void* key, const Affine& m,
                                       const Rect& r) const {
    Op op;
    op.kind = kind;
    op.key = key;
    op.m = m;
    op.rel = openLayers_.empty() ? m : layerInverse_.back() * m;
    op.r = r;
    return op;
}

int FrameRenderer::OpenClip(const void* key, const Affine& m, const Rect& r, float radius) {
    Op op = NewOp(OpKind::Clip, key, m, r);
    op.radius = radius;
    IRect raw = DeviceBox(m, r, 0);
    op.box = Intersect(raw, clips_.back().global);
    op.lbox = Intersect(raw, clips_.back().local);
    const int index = static_cast<int>(ops_.size());
    ops_.push_back(op);
    clips_.push_back({op.box, Intersect(raw, clips_.back().local)});
    return index;
}

void FrameRenderer::Close(int opener) {
    clips_.pop_back();
    Op end;
    end.kind = OpKind::End;
    end.end = opener;
    ops_[static_cast<std::size_t>(opener)].end = static_cast<int>(ops_.size());
    ops_.push_back(end);
}

void FrameRenderer::Build(engine::Engine& e, const Affine& screenFromWorld) {
    ops_.clear();
    clips_.clear();
    openLayers_.clear();
    layerInverse_.clear();
    clips_.push_back({screen_, kEverywhere});
    CanvasRoots(e, canvases_);
    for (engine::GameObject* c : canvases_) {
        // Like a phone's screen, a canvas shows nothing outside itself (letterbox bars stay clear).
        auto* rt = c->GetComponent<RectTransform>();
        const int clip =
            rt ? OpenClip(rt, screenFromWorld * rt->localToWorld(), rt->rect(), 0) : -1;
        BuildNode(*c, 1.0f, screenFromWorld);
        if (clip >= 0) Close(clip);
    }
}

void FrameRenderer::BuildNode(engine::GameObject& g, float alpha, const Affine& screenFromWorld) {
    if (!g.activeInHierarchy()) return;
    const float a = alpha * NodeAlpha(g);
    if (a <= 0.001f) return;
    auto* rt = g.GetComponent<RectTransform>();
    Affine m;
    Rect r;
    if (rt) {
        m = screenFromWorld * rt->localToWorld();
        r = rt->rect();
    }

    CachedLayer* layer = rt ? g.GetComponent<CachedLayer>() : nullptr;
    if (layer && !layer->enabled()) layer = nullptr;
    int layerIndex = -1;
    Affine inner = screenFromWorld;  // what the subtree is drawn with
    if (layer && Upright(m)) {
        // A layer sits on whole device pixels, with all it holds: its picture then shows it
        // exactly as a direct drawing would, wherever a slide or a swipe puts it.
        const Affine snap = Affine::Translate(std::round(m.e) - m.e, std::round(m.f) - m.f);
        m = snap * m;
        inner = snap * screenFromWorld;
    }
    if (layer) {
        Op op = NewOp(OpKind::Layer, layer, m, r);
        op.layer = layer;
        op.alpha = a;
        Vec3 s = rt->localScale();
        if (s.x > 0 && s.x < 1 && s.y > 0 && s.y < 1) op.restScale = {s.x, s.y};
        layerIndex = static_cast<int>(ops_.size());
        ops_.push_back(op);
        openLayers_.push_back(layerIndex);
        layerInverse_.push_back(m.Inverse());
        clips_.push_back({clips_.back().global, kEverywhere});
    }

    Mask* mask = g.GetComponent<Mask>();
    const bool clipping = mask && mask->enabled() && rt;
    if (rt) {
        for (auto& c : g.components()) {
            auto* gr = dynamic_cast<Graphic*>(c.get());
            if (!gr || !gr->enabled()) continue;
            if (clipping && !mask->showMaskGraphic) continue;
            if (!gr->Paints(a)) continue;
            Op op = NewOp(OpKind::Draw, gr, m, r);
            op.graphic = gr;
            op.stamp = gr->DrawStamp();
            op.alpha = a;
            const int index = static_cast<int>(ops_.size());
            ops_.push_back(op);
            AddBox(DeviceBox(m, gr->DrawBounds(r), 1), index);
        }
    }
    int clipIndex = -1;
    if (clipping) {
        auto* img = g.GetComponent<Image>();
        clipIndex = OpenClip(mask, m, r, img ? img->cornerRadius : 0);
    }
    for (int i = 0; i < g.childCount(); ++i) BuildNode(*g.GetChild(i), a, inner);
    if (clipping) Close(clipIndex);
    if (layer) {
        openLayers_.pop_back();
        layerInverse_.pop_back();
        Close(layerIndex);
        const Op& done = ops_[static_cast<std::size_t>(layerIndex)];
        if (!openLayers_.empty()) {
            Op& outer = ops_[static_cast<std::size_t>(openLayers_.back())];
            outer.box = Union(outer.box, done.box);
            outer.ubox = Union(outer.ubox, Intersect(done.ubox, clips_.back().local));
        }
    }
}

// ---- comparing with the last frame

int FrameRenderer::Match(int i) {
    const Op& o = ops_[static_cast<std::size_t>(i)];
    if (sameShape_) return i;
    if (!lastIndexValid_) {
        lastIndex_.clear();
        for (std::size_t k = 0; k < last_.size(); ++k)
            if (last_[k].key) lastIndex_[last_[k].key] = static_cast<int>(k);
        lastIndexValid_ = true;
    }
    auto it = lastIndex_.find(o.key);
    if (it == lastIndex_.end()) return -1;
    return last_[static_cast<std::size_t>(it->second)].kind == o.kind ? it->second : -1;
}

bool FrameRenderer::SameContent(int j, int i) const {
    const Op& p = last_[static_cast<std::size_t>(j)];
    const Op& o = ops_[static_cast<std::size_t>(i)];
    const int len = o.end - i;
    if (p.end - j != len) return false;
    for (int k = 1; k <= len; ++k) {
        const Op& a = last_[static_cast<std::size_t>(j + k)];
        const Op& b = ops_[static_cast<std::size_t>(i + k)];
        if (a.kind != b.kind) return false;
        if (b.kind == OpKind::End) {
            if (a.end - j != b.end - i) return false;
            continue;
        }
        if (a.key != b.key || a.stamp != b.stamp || !(a.r == b.r) || a.alpha != b.alpha ||
            a.radius != b.radius || !NearAffine(a.rel, b.rel) ||
            (b.kind != OpKind::Draw && a.end - j != b.end - i))
            return false;
    }
    return true;
}

void FrameRenderer::ComputeLayerVersions() {
    // Inner layers first: an outer layer compares their versions.
    for (int i = static_cast<int>(ops_.size()) - 1; i >= 0; --i) {
        Op& o = ops_[static_cast<std::size_t>(i)];
        if (o.kind != OpKind::Layer) continue;
        int j = valid_ ? Match(i) : -1;
        o.stamp = j >= 0 && SameContent(j, i) ? last_[static_cast<std::size_t>(j)].stamp
                                              : NewLayerVersion();
    }
}

void FrameRenderer::AddDamage(const IRect& in) {
    IRect r = Intersect(in, screen_);
    if (r.empty()) return;
    MergeInto(damage_, r, kMaxDamageRects);
}

bool FrameRenderer::MarkStale(int index, int lastIndex) {
    const Op& o = ops_[static_cast<std::size_t>(index)];
    const Op& p = last_[static_cast<std::size_t>(lastIndex)];
    CachedLayer::Cache& c = o.layer->cache();
    if (!c.picture || c.version != p.stamp) return false;
    // Only a picture that still maps the same way (moved, not scaled or turned) is patched.
    if (o.m.a != p.m.a || o.m.d != p.m.d || o.m.b != 0 || o.m.c != 0 || p.m.b != 0 || p.m.c != 0)
        return false;
    const IRect whole{0, 0, cairo_image_surface_get_width(c.picture),
                      cairo_image_surface_get_height(c.picture)};
    const Affine origin =
        Affine::Translate(static_cast<float>(-c.ox), static_cast<float>(-c.oy)) * c.made;
    const Affine fromNow = origin * o.m.Inverse(), fromLast = origin * p.m.Inverse();
    // Where an op draws in the picture (a clip or an inner layer: all it holds).
    auto inPicture = [&](const Op& op, const Affine& from) {
        const IRect& box = op.kind == OpKind::Layer ? op.ubox : op.lbox;
        return box.empty() ? IRect{} : Intersect(DeviceBox(from, box, 1), whole);
    };
    staleScratch_ = c.stale;
    auto mark = [&](const IRect& r) {
        // What is not drawn yet is drawn fresh when it comes into view.
        IRect v = Intersect(r, c.valid);
        if (!v.empty()) MergeInto(staleScratch_, v, kMaxStaleRects);
    };
    // Ops are matched by identity: one that appeared (a picture fading in from nothing), went
    // or changed marks where it is and where it was; one drawn in another order marks both.
    staleSeen_.assign(static_cast<std::size_t>(p.end - lastIndex + 1), 0);
    int lastMatched = lastIndex;
    for (int i = index + 1; i < o.end; ++i) {
        const Op& b = ops_[static_cast<std::size_t>(i)];
        if (b.kind == OpKind::End) continue;
        const int j = Match(i);
        const IRect now = inPicture(b, fromNow);
        if (j <= lastIndex || j >= p.end) {
            if (j >= 0 && (j < lastIndex || j > p.end)) return false;  // came from another layer
            mark(now);
        } else {
            const Op& a = last_[static_cast<std::size_t>(j)];
            staleSeen_[static_cast<std::size_t>(j - lastIndex)] = 1;
            const IRect was = inPicture(a, fromLast);
            const bool same = j > lastMatched && a.stamp == b.stamp && a.r == b.r &&
                              a.alpha == b.alpha && a.radius == b.radius &&
                              NearAffine(a.rel, b.rel) && NearBox(was, now);
            lastMatched = std::max(lastMatched, j);
            if (!same) {
                mark(was);
                mark(now);
            }
        }
    }
    for (int j = lastIndex + 1; j < p.end; ++j) {
        const Op& a = last_[static_cast<std::size_t>(j)];
        if (a.kind != OpKind::End && !staleSeen_[static_cast<std::size_t>(j - lastIndex)])
            mark(inPicture(a, fromLast));
    }
    long long stale = 0;
    for (const IRect& r : staleScratch_) stale += r.area();
    if (static_cast<double>(stale) > kMaxStaleShare * static_cast<double>(c.valid.area()))
        return false;
    c.stale.swap(staleScratch_);
    c.version = o.stamp;
    return true;
}

bool FrameRenderer::Damaged(const IRect& r) const {
    if (r.empty()) return false;
    for (const IRect& d : damage_)
        if (Touch(d, r) && !Intersect(d, r).empty()) return true;
    return false;
}

void FrameRenderer::Diff() {
    matched_.assign(last_.size(), 0);
    int maxOld = -1;
    auto markRange = [&](int from, int to) {
        for (int k = from; k <= to; ++k) matched_[static_cast<std::size_t>(k)] = 1;
        maxOld = std::max(maxOld, to);
    };
    const int n = static_cast<int>(ops_.size());
    for (int i = 0; i < n;) {
        Op& o = ops_[static_cast<std::size_t>(i)];
        if (o.kind == OpKind::End) {
            ++i;
            continue;
        }
        const int j = Match(i);
        if (j < 0) {  // new: its whole range is new to the screen
            AddDamage(o.box);
            i = o.kind == OpKind::Draw ? i + 1 : o.end + 1;
            continue;
        }
        const Op& p = last_[static_cast<std::size_t>(j)];
        const bool outOfOrder = j < maxOld;
        matched_[static_cast<std::size_t>(j)] = 1;
        maxOld = std::max(maxOld, j);
        if (o.kind == OpKind::Layer) {
            CachedLayer::Cache& c = o.layer->cache();
            const bool sameContent = o.stamp == p.stamp;
            const bool samePlace = !outOfOrder && SameAffine(o.m, p.m) && o.box == p.box;
            if (sameContent || !samePlace) {
                markRange(j, p.end);
                if (!samePlace) {
                    AddDamage(p.box);
                    AddDamage(o.box);
                    // Changed as well: from its picture, brought up to date.
                    c.moved = sameContent || MarkStale(i, j) || !c.picture;
                } else if (c.approxOnScreen) {
                    // At rest after being composed from a picture: draw it exactly once.
                    AddDamage(o.box);
                    c.forceDirect = true;
                }
                i = o.end + 1;
                continue;
            }
            if (c.approxOnScreen) {
                AddDamage(o.box);
                c.forceDirect = true;
            }
            MarkStale(i, j);  // drawn directly now; the picture follows for the next move
            ++i;              // in place with changed content: compare what is inside
            continue;
        }
        if (outOfOrder || !SameOp(o, p)) {
            AddDamage(p.box);
            AddDamage(o.box);
        }
        ++i;
    }
    for (std::size_t k = 0; k < last_.size(); ++k)
        if (!matched_[k] && last_[k].kind != OpKind::End) AddDamage(last_[k].box);
}

// ---- drawing

bool FrameRenderer::InPictureRegion(const IRect& deviceBox) const {
    if (deviceBox.empty()) return false;
    IRect b = DeviceBox(pictureMap_, deviceBox, 1);
    return !Intersect(b, pictureGrown_).empty() && !Contains(pictureHad_, b);
}

bool FrameRenderer::Culled(Cull cull, const Op& o) const {
    switch (cull) {
        case Cull::Damage:
            return !Damaged(o.box);
        case Cull::Picture:
            return !InPictureRegion(o.lbox);
        case Cull::Patch: {
            if (o.lbox.empty()) return true;
            const IRect b = DeviceBox(pictureMap_, o.lbox, 1);
            for (const IRect& r : *patch_)
                if (!Intersect(b, r).empty()) return false;
            return true;
        }
    }
    return false;
}

void FrameRenderer::Play(cairo_t* cr, int from, int to, const Affine& extra, Cull cull) {
    DrawContext ctx;
    ctx.cr = cr;
    ctx.screenFromWorld = extra * screenFromWorld_;
    for (int i = from; i < to; ++i) {
        Op& o = ops_[static_cast<std::size_t>(i)];
        switch (o.kind) {
            case OpKind::Draw:
                if (Culled(cull, o)) break;
                cairo_save(cr);
                SetMatrix(cr, extra * o.m);
                ctx.alpha = o.alpha;
                o.graphic->Draw(ctx, o.r);
                cairo_restore(cr);
                ++stats_.graphicsDrawn;
                break;
            case OpKind::Clip:
                if (Culled(cull, o)) {
                    i = o.end;
                    break;
                }
                cairo_save(cr);
                SetMatrix(cr, extra * o.m);
                cairo_save(cr);
                ctx.UseBoxSpace(o.r);
                RoundedRectPath(cr, 0, 0, o.r.width, o.r.height, o.radius);
                cairo_restore(cr);
                cairo_clip(cr);
                break;
            case OpKind::Layer:
                if (cull != Cull::Damage) break;  // inside a picture being drawn: draw directly
                if (!Damaged(o.box)) {
                    i = o.end;
                    break;
                }
                if (!exact_ && ComposeLayer(cr, i)) {
                    i = o.end;
                    break;
                }
                if (!reference_) {
                    // Drawn exactly; once all of it is, nothing approximate is left.
                    for (const IRect& d : damage_)
                        if (Contains(d, o.box)) o.layer->cache().approxOnScreen = false;
                }
                break;
            case OpKind::End:
                if (ops_[static_cast<std::size_t>(o.end)].kind == OpKind::Clip) cairo_restore(cr);
                break;
        }
    }
}

bool FrameRenderer::ComposeLayer(cairo_t* cr, int index) {
    Op& o = ops_[static_cast<std::size_t>(index)];
    CachedLayer::Cache& c = o.layer->cache();
    // At rest a layer is drawn exactly, also when a picture of it is kept for its next move.
    if (c.forceDirect || !c.moved) return false;
    // Pictures follow moves and scales, not rotations (m flips y: d is negative).
    const Affine& m = o.m;
    if (!Upright(m) || m.a <= 0 || m.d >= 0) return false;
    const bool fits =
        c.picture && c.version == o.stamp && m.a <= c.made.a * 1.001f && -m.d <= -c.made.d * 1.001f;
    if (!fits) {
        if (!c.moved || o.ubox.empty()) return false;
        // Drawn at its rest size (a card scaled down is drawn at full size and shrunk).
        Affine made = m * Affine::Scale(1 / o.restScale.x, 1 / o.restScale.y);
        Affine toMade = made * m.Inverse();
        IRect pic = DeviceBox(toMade, o.ubox, 0);
        if (pic.empty() || static_cast<double>(pic.area()) >
                               kMaxLayerScreens * static_cast<double>(screen_.area()))
            return false;
        const int pw = pic.x1 - pic.x0, ph = pic.y1 - pic.y0;
        if (c.picture && (cairo_image_surface_get_width(c.picture) != pw ||
                          cairo_image_surface_get_height(c.picture) != ph))
            KeepSpare(c.Detach());
        // Old pixels in a kept picture are never shown: each part is cleared as it is drawn,
        // and only drawn parts come into view.
        if (!c.picture) c.picture = TakeSpare(pw, ph);
        if (!c.picture) c.picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        if (cairo_surface_status(c.picture) != CAIRO_STATUS_SUCCESS) {
            c.Release();
            return false;
        }
        c.made = made;
        c.ox = pic.x0;
        c.oy = pic.y0;
        c.version = o.stamp;
        c.valid = {};
        c.stale.clear();
        ++stats_.layersCached;
    }
    // The part of the picture in view now is drawn into it once; what came into view before is
    // already there. The drawn part stays one rectangle (the union's bounds), which a slide or a
    // swipe grows from one side.
    const int pw = cairo_image_surface_get_width(c.picture);
    const int ph = cairo_image_surface_get_height(c.picture);
    const Affine toPicture =
        Affine::Translate(static_cast<float>(-c.ox), static_cast<float>(-c.oy)) * c.made *
        m.Inverse();
    if (!c.stale.empty()) {
        pictureMap_ = toPicture;
        patch_ = &c.stale;
        RedrawInPicture(c.picture, index, toPicture, Cull::Patch, c.stale, false);
        patch_ = nullptr;
        c.stale.clear();
        ++stats_.picturePatches;
    }
    const IRect inView = Intersect(DeviceBox(toPicture, o.box, 1), {0, 0, pw, ph});
    if (!inView.empty() && !Contains(c.valid, inView)) {
        pictureMap_ = toPicture;
        pictureHad_ = c.valid;
        pictureGrown_ = Union(c.valid, inView);
        // Only the new part: the grown rectangle less the one drawn before.
        const IRect parts[] = {pictureGrown_, pictureHad_};
        RedrawInPicture(c.picture, index, toPicture, Cull::Picture,
                        std::span<const IRect>(parts, pictureHad_.empty() ? 1 : 2), true);
        c.valid = pictureGrown_;
        ++stats_.pictureStrips;
    }
    // Picture pixels -> device now. Moved by a fraction of a pixel, the picture snaps to the
    // pixel grid (crisp and a plain copy); scaled, it is resampled.
    Affine place = m * c.made.Inverse() *
                   Affine::Translate(static_cast<float>(c.ox), static_cast<float>(c.oy));
    const double ex = std::round(place.e), ey = std::round(place.f);
    const bool unscaled = std::fabs(place.a - 1) < 1e-5f && std::fabs(place.d - 1) < 1e-5f &&
                          std::fabs(place.b) < 1e-5f && std::fabs(place.c) < 1e-5f;
    const bool exact = unscaled && std::fabs(place.e - ex) < 1e-3 && std::fabs(place.f - ey) < 1e-3;
    cairo_save(cr);
    if (unscaled) {
        cairo_identity_matrix(cr);
        cairo_translate(cr, ex, ey);
    } else {
        SetMatrix(cr, place);
    }
    cairo_set_source_surface(cr, c.picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr),
                             unscaled ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(c.picture),
                    cairo_image_surface_get_height(c.picture));
    cairo_fill(cr);
    cairo_restore(cr);
    ++stats_.layersComposed;
    if (!reference_) {
        c.approxOnScreen = !exact;
        if (!exact) followUp_ = true;
    }
    return true;
}

void FrameRenderer::RedrawInPicture(cairo_surface_t* picture, int index, const Affine& toPicture,
                                    Cull cull, std::span<const IRect> parts, bool evenOdd) {
    cairo_t* lc = cairo_create(picture);
    if (evenOdd) cairo_set_fill_rule(lc, CAIRO_FILL_RULE_EVEN_ODD);
    for (const IRect& r : parts) AddRectangle(lc, r);
    cairo_clip(lc);
    cairo_set_fill_rule(lc, CAIRO_FILL_RULE_WINDING);
    cairo_set_operator(lc, CAIRO_OPERATOR_CLEAR);
    cairo_paint(lc);
    cairo_set_operator(lc, CAIRO_OPERATOR_OVER);
    Play(lc, index + 1, ops_[static_cast<std::size_t>(index)].end, toPicture, cull);
    cairo_destroy(lc);
    cairo_surface_flush(picture);
}

void FrameRenderer::ReleaseIdleCaches() {
    for (Op& o : ops_) {
        if (o.kind != OpKind::Layer) continue;
        CachedLayer::Cache& c = o.layer->cache();
        // A picture lives while its layer moves, and while it rests on screen with the same
        // content (for its next move: a page sliding out starts from it); one out of view or
        // of changed content goes to the spares.
        if (c.picture && (c.version != o.stamp || (!c.moved && Intersect(o.box, screen_).empty())))
            KeepSpare(c.Detach());
    }
}

cairo_surface_t* FrameRenderer::TakeSpare(int width, int height) {
    for (std::size_t k = 0; k < spare_.size(); ++k) {
        cairo_surface_t* p = spare_[k];
        if (cairo_image_surface_get_width(p) == width &&
            cairo_image_surface_get_height(p) == height) {
            spare_.erase(spare_.begin() + static_cast<std::ptrdiff_t>(k));
            return p;
        }
    }
    return nullptr;
}

void FrameRenderer::KeepSpare(cairo_surface_t* picture) {
    if (!picture) return;
    constexpr std::size_t kSpares = 2;  // the pages of one slide
    if (spare_.size() >= kSpares) {
        cairo_surface_destroy(spare_.front());
        spare_.erase(spare_.begin());
    }
    spare_.push_back(picture);
}

FrameRenderer::~FrameRenderer() {
    for (cairo_surface_t* p : spare_) cairo_surface_destroy(p);
}

bool FrameRenderer::Render(engine::Engine& e, cairo_surface_t* surface,
                           const Affine& screenFromWorld, const Color& clear, bool full) {
    stats_ = {};
    followUp_ = false;
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    if (w != width_ || h != height_ || !(clear == clear_)) full = true;
    width_ = w;
    height_ = h;
    clear_ = clear;
    screen_ = {0, 0, w, h};
    screenFromWorld_ = screenFromWorld;
    Build(e, screenFromWorld);
    sameShape_ = valid_ && ops_.size() == last_.size();
    for (std::size_t k = 0; sameShape_ && k < ops_.size(); ++k)
        sameShape_ = ops_[k].kind == last_[k].kind && ops_[k].key == last_[k].key;
    if (!reference_) {
        for (Op& o : ops_) {
            if (o.kind != OpKind::Layer) continue;
            o.layer->cache().moved = false;
            o.layer->cache().forceDirect = false;
        }
    }
    ComputeLayerVersions();
    damage_.clear();
    exact_ = full || !valid_;
    if (exact_) {
        damage_.push_back(screen_);
    } else {
        Diff();
        long long area = 0;
        for (const IRect& d : damage_) area += d.area();
        if (static_cast<double>(area) > kFullShare * static_cast<double>(screen_.area()))
            damage_.assign(1, screen_);
    }
    const bool changed = !damage_.empty();
    if (changed) {
        cairo_t* cr = cairo_create(surface);
        if (!(damage_.size() == 1 && damage_[0] == screen_)) {
            for (const IRect& d : damage_) AddRectangle(cr, d);
            cairo_clip(cr);
        }
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        SetSource(cr, clear.WithAlpha(1));
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        Play(cr, 0, static_cast<int>(ops_.size()), Affine{}, Cull::Damage);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    if (!reference_) ReleaseIdleCaches();
    std::swap(ops_, last_);
    lastIndexValid_ = false;
    valid_ = true;
    return changed;
}

void FrameRenderer::RenderReference(engine::Engine& e, cairo_surface_t* surface,
                                    const Affine& screenFromWorld, const Color& clear) {
    FrameRenderer reference;
    reference.reference_ = true;
    reference.Render(e, surface, screenFromWorld, clear, true);
}

}  // namespace ab::ui
