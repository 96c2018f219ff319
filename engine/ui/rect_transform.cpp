/*
 * Works out where UI rectangles lie from their anchors, pivot, offsets, scale and rotation.
 * Setters store a value and raise one global version; nothing is computed then. The getters
 * compare their cached version with it and, when it is out of date, localToWorld rebuilds the
 * rectangle and world map together, asking the parent first. A canvas without a parent rectangle
 * ignores its own layout values and takes the reference size, centred.
 */
#include "engine/ui/rect_transform.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/canvas.hpp"

namespace ab::ui {

namespace {
// Shared by all transforms, so one change outdates every cache at once and no walk through the
// children is needed.
std::uint64_t g_version = 1;
}

std::uint64_t RectTransform::Version() {
    return g_version;
}
void RectTransform::BumpVersion() {
    ++g_version;
    if (auto* e = engine::Engine::Current()) e->RequestRedraw();
}

void RectTransform::Changed() {
    BumpVersion();
}

void RectTransform::OnEnable() {
    Changed();
}
void RectTransform::OnDisable() {
    Changed();
}
void RectTransform::OnParentChanged(engine::GameObject*, bool) {
    Changed();
}
void RectTransform::OnChildrenChanged() {
    Changed();
}

// The return leaves the calling setter, so writing an unchanged value costs no recalculation and
// no redraw.
#define AB_SET(field, v)        \
    do {                        \
        if (field == v) return; \
        field = v;              \
        Changed();              \
    } while (0)

void RectTransform::SetAnchorMin(Vec2 v) {
    AB_SET(anchorMin_, v);
}
void RectTransform::SetAnchorMax(Vec2 v) {
    AB_SET(anchorMax_, v);
}
void RectTransform::SetAnchors(Vec2 min, Vec2 max) {
    SetAnchorMin(min);
    SetAnchorMax(max);
}
void RectTransform::SetPivot(Vec2 v) {
    AB_SET(pivot_, v);
}
void RectTransform::SetAnchoredPosition(Vec2 v) {
    AB_SET(anchoredPosition_, v);
}
void RectTransform::SetSizeDelta(Vec2 v) {
    AB_SET(sizeDelta_, v);
}
void RectTransform::SetLocalScale(Vec3 s) {
    AB_SET(localScale_, s);
}
void RectTransform::SetLocalRotation(Quat q) {
    AB_SET(localRotation_, q);
}
#undef AB_SET

Vec2 RectTransform::offsetMin() const {
    return {anchoredPosition_.x - sizeDelta_.x * pivot_.x,
            anchoredPosition_.y - sizeDelta_.y * pivot_.y};
}
Vec2 RectTransform::offsetMax() const {
    return {anchoredPosition_.x + sizeDelta_.x * (1 - pivot_.x),
            anchoredPosition_.y + sizeDelta_.y * (1 - pivot_.y)};
}
// Moves the lower left corner and keeps the upper right one. With pivot 0.5, size 100 and position
// 0, changing offsetMin from -50 to -30 gives size 80 and position 10, so offsetMax stays 50. The
// shift must be taken before SetSizeDelta, which alters offsetMin.
void RectTransform::SetOffsetMin(Vec2 v) {
    Vec2 off = v - offsetMin();
    SetSizeDelta(sizeDelta_ - off);
    SetAnchoredPosition(anchoredPosition_ + Vec2{off.x * (1 - pivot_.x), off.y * (1 - pivot_.y)});
}
void RectTransform::SetOffsetMax(Vec2 v) {
    Vec2 off = v - offsetMax();
    SetSizeDelta(sizeDelta_ + off);
    SetAnchoredPosition(anchoredPosition_ + Vec2{off.x * pivot_.x, off.y * pivot_.y});
}

// Solves size = parent size * anchor span + sizeDelta for sizeDelta. With a parent 800 wide and
// anchors 0 to 0.5, asking for 300 stores -100. Only the delta is kept, so the size still follows
// the parent if the anchors are apart.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    Vec2 ps = ParentSize();
    Vec2 sd = sizeDelta_;
    if (axis == Axis::Horizontal)
        sd.x = size - ps.x * (anchorMax_.x - anchorMin_.x);
    else
        sd.y = size - ps.y * (anchorMax_.y - anchorMin_.y);
    SetSizeDelta(sd);
}

void RectTransform::SetSize(Vec2 s) {
    SetSizeWithCurrentAnchors(Axis::Horizontal, s.x);
    SetSizeWithCurrentAnchors(Axis::Vertical, s.y);
}

void RectTransform::Place(Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size) {
    // With both anchors on one point the span is zero, so sizeDelta is the size itself.
    SetAnchors(anchor, anchor);
    SetPivot(pivot);
    SetAnchoredPosition(pos);
    SetSizeDelta(size);
}

void RectTransform::Stretch(float left, float bottom, float right, float top) {
    SetAnchors({0, 0}, {1, 1});
    SetPivot({0.5f, 0.5f});
    // Insets of 10 left and 30 right in a parent 200 wide give delta -40 and position -10: a width
    // of 160, from -90 to 70 within -100 to 100.
    SetSizeDelta({-(left + right), -(bottom + top)});
    SetAnchoredPosition({(left - right) / 2, (bottom - top) / 2});
}

// Looks at the direct parent only; one without a RectTransform counts as none, and the reference
// size is used instead.
RectTransform* RectTransform::parentRect() const {
    engine::GameObject* p = gameObject().parent();
    return p ? p->GetComponent<RectTransform>() : nullptr;
}

Rect RectTransform::ParentRect() const {
    if (RectTransform* p = parentRect()) return p->rect();
    Vec2 ref = CanvasReferenceSize();
    return {-ref.x / 2, -ref.y / 2, ref.x, ref.y};
}

Vec2 RectTransform::ParentSize() const {
    return ParentRect().size();
}

Rect RectTransform::rect() const {
    if (cacheVersion_ == g_version) return cachedRect_;
    (void)localToWorld();  // refreshes both caches
    return cachedRect_;
}

// The pivot's place in the parent's space: the anchor span is sampled at the pivot fraction and
// anchoredPosition_ is added. A parent from -400 to 400 with anchors 0 to 1 and pivot 0.5 gives 0.
Vec3 RectTransform::localPosition() const {
    if (gameObject().GetComponent<Canvas>() && !parentRect()) return {0, 0, 0};
    Rect pr = ParentRect();
    Vec2 anchorRef{pr.x + pr.width * (anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x),
                   pr.y + pr.height * (anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y)};
    Vec2 p = anchorRef + anchoredPosition_;
    return {p.x, p.y, localZ_};
}

void RectTransform::SetLocalPosition(Vec3 p) {
    Vec3 cur = localPosition();
    // x and y are not stored but derived from the anchors, so the move is passed on as a change of
    // anchoredPosition_.
    Vec2 delta{p.x - cur.x, p.y - cur.y};
    if (localZ_ != p.z) {
        localZ_ = p.z;
        Changed();
    }
    SetAnchoredPosition(anchoredPosition_ + delta);
}

Affine RectTransform::localToWorld() const {
    if (cacheVersion_ == g_version) return cachedWorld_;
    Affine parent;
    RectTransform* p = parentRect();
    bool isCanvasRoot = !p && gameObject().GetComponent<Canvas>();
    if (p)
        parent = p->localToWorld();
    else
        parent = Affine::Scale(1.0f / kCanvasUnitsPerWorldUnit, 1.0f / kCanvasUnitsPerWorldUnit);
    // The rectangle.
    Vec2 size;
    if (isCanvasRoot) {
        size = CanvasReferenceSize();
    } else {
        // The parent's cache was refreshed by the localToWorld call above, so this is a plain
        // read.
        Vec2 ps = p ? p->rect().size() : CanvasReferenceSize();
        size = {ps.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x,
                ps.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
    }
    Vec2 piv = isCanvasRoot ? Vec2{0.5f, 0.5f} : pivot_;
    // The pivot is the local origin, so scale and rotation below act around it.
    Rect r{-piv.x * size.x, -piv.y * size.y, size.x, size.y};
    Affine local;
    if (!isCanvasRoot) {
        Vec3 lp = localPosition();
        // Rotation projected onto the screen plane.
        Vec3 ex = localRotation_.Rotate({1, 0, 0});
        Vec3 ey = localRotation_.Rotate({0, 1, 0});
        Affine rot{ex.x, ex.y, ey.x, ey.y, 0, 0};
        // The scale applies first, then the rotation, then the move into the parent's space.
        local = Affine::Translate(lp.x, lp.y) * rot * Affine::Scale(localScale_.x, localScale_.y);
    }
    cachedWorld_ = parent * local;
    cachedRect_ = r;
    cacheVersion_ = g_version;
    return cachedWorld_;
}

Vec3 RectTransform::position() const {
    Vec2 p = localToWorld().Apply({0, 0});
    // z comes from this transform alone; the parents' z is not added.
    return {p.x, p.y, localZ_ / kCanvasUnitsPerWorldUnit};
}

void RectTransform::SetPosition(Vec3 world) {
    Affine parent;
    if (RectTransform* p = parentRect())
        parent = p->localToWorld();
    else
        parent = Affine::Scale(1.0f / kCanvasUnitsPerWorldUnit, 1.0f / kCanvasUnitsPerWorldUnit);
    // Takes the world point back into the parent's space. The given z is not used, and the current
    // local z is kept.
    Vec2 local = parent.Inverse().Apply({world.x, world.y});
    Vec3 cur = localPosition();
    SetLocalPosition({local.x, local.y, cur.z});
}

std::array<Vec3, 4> RectTransform::GetLocalCorners() const {
    Rect r = rect();
    // The order is bottom left, top left, top right, bottom right, and GetWorldCorners keeps it.
    return {Vec3{r.xMin(), r.yMin(), 0}, Vec3{r.xMin(), r.yMax(), 0}, Vec3{r.xMax(), r.yMax(), 0},
            Vec3{r.xMax(), r.yMin(), 0}};
}

std::array<Vec3, 4> RectTransform::GetWorldCorners() const {
    Affine m = localToWorld();
    auto local = GetLocalCorners();
    std::array<Vec3, 4> out;
    for (int i = 0; i < 4; ++i) out[i] = Vec3(m.Apply(local[i].xy()));
    return out;
}

int RectTransform::GetSiblingIndex() const {
    return gameObject().GetSiblingIndex();
}
void RectTransform::SetSiblingIndex(int i) {
    gameObject().SetSiblingIndex(i);
}
void RectTransform::SetAsLastSibling() {
    gameObject().SetAsLastSibling();
}
void RectTransform::SetAsFirstSibling() {
    gameObject().SetAsFirstSibling();
}

// Adds a RectTransform if the object has none, so a mere lookup can change the object.
RectTransform* RectOf(engine::GameObject* go) {
    if (!go) return nullptr;
    if (auto* rt = go->GetComponent<RectTransform>()) return rt;
    return go->AddComponent<RectTransform>();
}

}  // namespace ab::ui
