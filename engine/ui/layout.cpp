/*
 * Turns padding, spacing, alignment and preferred sizes into rectangles for a UI subtree in two
 * walks: widths from the parent down, then heights from the children up. Both walks hand an
 * object's enabled layout group to LayoutAxis, which measures the children through ChildSize and
 * Preferred and writes the result with PlaceChild; the fitters resize the object itself during the
 * same walks. Measuring recurses through nested groups but moves nothing, so LayoutRebuilder can
 * answer size questions without laying anything out. The column helpers near the end only prepare
 * components, sizes and fields that a later pass reads.
 */
#include "engine/ui/layout.hpp"

#include <algorithm>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/ui/graphics.hpp"

namespace ab::ui {

namespace {

using engine::GameObject;

// A disabled group counts as absent: its children stay where they are, and its object is measured
// by its label or rectangle instead.
LayoutGroup* GroupOf(GameObject& g) {
    auto* lg = g.GetComponent<LayoutGroup>();
    return lg && lg->enabled() ? lg : nullptr;
}

// The children a group lays out. They sit on one stack that the nested groups of a pass share
// (pushed and popped in turn), so a layout pass allocates nothing once it has run before. Read
// them by index: a nested group may grow the stack, and so move it, while this list is alive.
class LayoutChildren {
  public:
    explicit LayoutChildren(GameObject& g) : base_(Stack().size()) {
        for (int i = 0; i < g.childCount(); ++i) {
            GameObject* c = g.GetChild(i);
            // Tests the child's own flag, not the whole hierarchy, so a group under a hidden
            // parent can still be measured with the children it would show.
            if (!c->activeSelf()) continue;
            auto* rt = c->GetComponent<RectTransform>();
            if (!rt) continue;
            if (auto* le = c->GetComponent<LayoutElement>();
                le && le->enabled() && le->ignoreLayout)
                continue;
            Stack().push_back(rt);
        }
        size_ = Stack().size() - base_;
    }
    // Cuts the stack back to where this list began, which is right only if lists end in the
    // reverse order of their creation. Keep them as local variables.
    ~LayoutChildren() { Stack().resize(base_); }
    LayoutChildren(const LayoutChildren&) = delete;
    LayoutChildren& operator=(const LayoutChildren&) = delete;
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    RectTransform& operator[](std::size_t i) const { return *Stack()[base_ + i]; }

  private:
    static std::vector<RectTransform*>& Stack() {
        thread_local std::vector<RectTransform*> stack;
        return stack;
    }
    std::size_t base_, size_ = 0;
};

float Preferred(GameObject& g, bool verticalAxis);

// A child the group does not control counts with its current rectangle, even when its
// LayoutElement states a preferred size.
float ChildSize(RectTransform& rt, bool verticalAxis, bool controlled) {
    if (controlled) return Preferred(rt.gameObject(), verticalAxis);
    Vec2 s = rt.rect().size();
    return verticalAxis ? s.y : s.x;
}

float SpaceBeforeOf(RectTransform& rt) {
    auto* le = rt.gameObject().GetComponent<LayoutElement>();
    return le && le->enabled() ? std::max(0.0f, le->spaceBefore) : 0.0f;
}

// Along the group's direction the children add up; across it the largest one decides and
// spaceBefore plays no part. A column with top padding 30, spacing 10 and children of 80 and 50,
// the second with spaceBefore 20, gives 30 + 80 + (50 + 10 + 20) = 190. With no children only the
// padding is left.
float GroupPreferred(LayoutGroup& lg, GameObject& g, bool verticalAxis) {
    LayoutChildren kids(g);
    bool main = lg.vertical() == verticalAxis;
    bool controlled = verticalAxis ? lg.childControlHeight : lg.childControlWidth;
    float pad =
        verticalAxis ? lg.padding.top + lg.padding.bottom : lg.padding.left + lg.padding.right;
    float total = 0;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        float s = ChildSize(kids[i], verticalAxis, controlled);
        if (main)
            total += s + (i > 0 ? lg.spacing : 0) + SpaceBeforeOf(kids[i]);
        else
            total = std::max(total, s);
    }
    return pad + total;
}

float Preferred(GameObject& g, bool verticalAxis) {
    if (auto* le = g.GetComponent<LayoutElement>(); le && le->enabled()) {
        float p = verticalAxis ? le->preferredHeight : le->preferredWidth;
        // Zero is a real preferred size; only a negative value falls through to the next source.
        if (p >= 0) return p;
    }
    if (LayoutGroup* lg = GroupOf(g)) return GroupPreferred(*lg, g, verticalAxis);
    if (auto* t = g.GetComponent<Text>(); t && t->enabled())
        return verticalAxis ? t->PreferredHeight() : t->PreferredWidth();
    auto* rt = g.GetComponent<RectTransform>();
    if (!rt) return 0;
    Vec2 s = rt->rect().size();
    return verticalAxis ? s.y : s.x;
}

// Alignment fractions of a TextAnchor: x 0/0.5/1 (left..right), y 0/0.5/1 (top..bottom).
float AlignX(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperCenter:
        case TextAnchor::MiddleCenter:
        case TextAnchor::LowerCenter:
            return 0.5f;
        case TextAnchor::UpperRight:
        case TextAnchor::MiddleRight:
        case TextAnchor::LowerRight:
            return 1.0f;
        default:
            return 0.0f;
    }
}
float AlignY(TextAnchor a) {
    switch (a) {
        case TextAnchor::MiddleLeft:
        case TextAnchor::MiddleCenter:
        case TextAnchor::MiddleRight:
            return 0.5f;
        case TextAnchor::LowerLeft:
        case TextAnchor::LowerCenter:
        case TextAnchor::LowerRight:
            return 1.0f;
        default:
            return 0.0f;
    }
}

// Places a child along one axis: `start` is the distance from the group's left (x) or top (y)
// edge, `size` its extent.
void PlaceChild(RectTransform& c, bool verticalAxis, float start, float size) {
    c.drivenByLayout = true;
    Vec2 amin = c.anchorMin(), amax = c.anchorMax(), pos = c.anchoredPosition(), sd = c.sizeDelta();
    Vec2 piv = c.pivot();
    if (!verticalAxis) {
        amin.x = amax.x = 0;
        sd.x = size;
        pos.x = start + piv.x * size;
    } else {
        amin.y = amax.y = 1;
        sd.y = size;
        pos.y = -start - (1 - piv.y) * size;
    }
    c.SetAnchors(amin, amax);
    c.SetSizeDelta(sd);
    c.SetAnchoredPosition(pos);
}

void LayoutAxis(LayoutGroup& lg, GameObject& g, bool verticalAxis) {
    auto* rt = g.GetComponent<RectTransform>();
    if (!rt) return;
    LayoutChildren kids(g);
    // Also protects the spacing sum below: size() - 1 is unsigned and would wrap round for an
    // empty list.
    if (kids.empty()) return;
    Vec2 size = rt->rect().size();
    float inner = verticalAxis ? size.y - lg.padding.top - lg.padding.bottom
                               : size.x - lg.padding.left - lg.padding.right;
    float startPad = verticalAxis ? lg.padding.top : lg.padding.left;
    bool controlled = verticalAxis ? lg.childControlHeight : lg.childControlWidth;
    bool expand = verticalAxis ? lg.childForceExpandHeight : lg.childForceExpandWidth;
    float align = verticalAxis ? AlignY(lg.childAlignment) : AlignX(lg.childAlignment);
    // Reused between passes: a layout pass allocates nothing once it has run before. No group
    // lays out another while its sizes are in use, so one buffer serves them all.
    thread_local std::vector<float> sizes;
    // All sizes are read before the first child is placed, because placing changes the rectangles
    // that ChildSize reads.
    sizes.clear();
    for (std::size_t i = 0; i < kids.size(); ++i)
        sizes.push_back(ChildSize(kids[i], verticalAxis, controlled));
    if (lg.vertical() == verticalAxis) {
        float total = lg.spacing * static_cast<float>(kids.size() - 1);
        for (float s : sizes) total += s;
        for (std::size_t i = 0; i < kids.size(); ++i) total += SpaceBeforeOf(kids[i]);
        float extra = inner - total;
        float gap = 0;
        // Spare room goes into the children if the group controls their size, otherwise around
        // them. With inner 300, spacing 20 and two children of 100, extra is 80: controlled
        // children grow to 140 and start at 0 and 160; the others keep 100, get a gap of 40 each,
        // half on either side, and start at 20 and 180. Children are not shrunk when room is
        // short.
        if (expand && extra > 0) {
            if (controlled)
                for (float& s : sizes) s += extra / static_cast<float>(sizes.size());
            else
                gap = extra / static_cast<float>(sizes.size());
            // The room has been handed out, so alignment must not shift the stack by it again.
            extra = 0;
        }
        // Children that overflow start at the leading padding whatever the alignment, and run past
        // the far edge.
        float pos = startPad + std::max(0.0f, extra) * align;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            pos += SpaceBeforeOf(kids[i]);
            PlaceChild(kids[i], verticalAxis, pos + gap / 2, sizes[i]);
            pos += sizes[i] + gap + lg.spacing;
        }
    } else {
        for (std::size_t i = 0; i < kids.size(); ++i) {
            float s = sizes[i];
            if (controlled && expand) s = inner;
            // Not clamped, unlike the stacking direction: a centred child wider than the column
            // sticks out equally on both sides.
            float pos = startPad + (inner - s) * align;
            PlaceChild(kids[i], verticalAxis, pos, s);
        }
    }
}

// Each mode runs in just one of the two passes: WidthControlsHeight in the vertical one, when
// widths are settled, and the others in the horizontal one, before the children are given their
// widths.
void ApplyAspect(GameObject& g, bool horizontalPass) {
    auto* f = g.GetComponent<AspectRatioFitter>();
    if (!f || !f->enabled() || f->aspectMode == AspectMode::None) return;
    bool heightFromWidth = f->aspectMode == AspectMode::WidthControlsHeight;
    if (heightFromWidth == horizontalPass) return;  // width-driven modes run in the height pass
    f->Apply();
}

// The object's own width must be final before its group divides it and before the children are
// visited, so the recursion comes last.
void HorizontalPass(GameObject& g) {
    if (!g.activeInHierarchy()) return;
    ApplyAspect(g, true);
    if (auto* f = g.GetComponent<ContentSizeFitter>(); f && f->enabled()) f->SetLayoutHorizontal();
    if (LayoutGroup* lg = GroupOf(g)) LayoutAxis(*lg, g, false);
    for (int i = 0; i < g.childCount(); ++i) HorizontalPass(*g.GetChild(i));
}

// Children go first because a parent's preferred height is built from theirs. The aspect fitter
// precedes the group so that the group works with the height it sets.
void VerticalPass(GameObject& g) {
    if (!g.activeInHierarchy()) return;
    for (int i = 0; i < g.childCount(); ++i) VerticalPass(*g.GetChild(i));
    ApplyAspect(g, false);
    if (LayoutGroup* lg = GroupOf(g)) LayoutAxis(*lg, g, true);
    if (auto* f = g.GetComponent<ContentSizeFitter>(); f && f->enabled()) f->SetLayoutVertical();
}

}  // namespace

void ContentSizeFitter::SetLayoutHorizontal() {
    if (horizontalFit == FitMode::Unconstrained) return;
    GameObject& g = gameObject();
    // MinSize starts from 0 and stays there without a LayoutElement or with its minimum unset
    // (-1).
    float w = horizontalFit == FitMode::PreferredSize ? Preferred(g, false) : 0;
    if (auto* le = g.GetComponent<LayoutElement>(); le && horizontalFit == FitMode::MinSize)
        w = std::max(0.0f, le->minWidth);
    RectOf(&g)->SetSizeWithCurrentAnchors(Axis::Horizontal, w);
}

void ContentSizeFitter::SetLayoutVertical() {
    if (verticalFit == FitMode::Unconstrained) return;
    GameObject& g = gameObject();
    float h = verticalFit == FitMode::PreferredSize ? Preferred(g, true) : 0;
    if (auto* le = g.GetComponent<LayoutElement>(); le && verticalFit == FitMode::MinSize)
        h = std::max(0.0f, le->minHeight);
    RectOf(&g)->SetSizeWithCurrentAnchors(Axis::Vertical, h);
}

void AspectRatioFitter::SetAspectRatio(float r) {
    // Written as !(r > 0) so that NaN is refused along with zero and negatives. As ratio_ starts
    // at 1, Apply never divides by zero.
    if (r == ratio_ || !(r > 0)) return;
    ratio_ = r;
    RectTransform::BumpVersion();
}

void AspectRatioFitter::Apply() {
    RectTransform* rt = RectOf(&gameObject());
    Vec2 size = rt->rect().size();
    switch (aspectMode) {
        case AspectMode::None:
            break;
        case AspectMode::WidthControlsHeight:
            rt->SetSizeWithCurrentAnchors(Axis::Vertical, size.x / ratio_);
            break;
        case AspectMode::HeightControlsWidth:
            rt->SetSizeWithCurrentAnchors(Axis::Horizontal, size.y * ratio_);
            break;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent: {
            RectTransform* p = rt->parentRect();
            Vec2 ps = p ? p->rect().size() : Vec2{size.x, size.y};
            // A parent without area has no aspect to compare, and a zero height would be a divisor
            // below.
            if (ps.x <= 0 || ps.y <= 0) break;
            // Fitting takes the parent's width when the parent is narrower than the ratio;
            // enveloping takes it in the opposite case. For a 200 x 100 parent and ratio 1,
            // fitting gives 100 x 100 and enveloping 200 x 200.
            bool byWidth = (ps.x / ps.y < ratio_) == (aspectMode == AspectMode::FitInParent);
            Vec2 want = byWidth ? Vec2{ps.x, ps.x / ratio_} : Vec2{ps.y * ratio_, ps.y};
            rt->SetAnchors({0, 0}, {1, 1});
            rt->SetAnchoredPosition({0, 0});
            // With the anchors stretched over the parent, the size delta is the difference from
            // the parent's size: (-100, 0) for the fitted square above.
            rt->SetSizeDelta({want.x - ps.x, want.y - ps.y});
            break;
        }
    }
}

VerticalLayoutGroup* MakeColumn(engine::GameObject* go, const ColumnStyle& style) {
    // Reuses a group already on the object, so calling this again restyles the column.
    auto* group = go->GetComponent<VerticalLayoutGroup>();
    if (!group) group = go->AddComponent<VerticalLayoutGroup>();
    group->spacing = style.spacing;
    group->padding = style.padding;
    group->childAlignment = style.alignment;
    // Children keep their own sizes: a column stacks, it does not stretch.
    group->childControlWidth = false;
    group->childControlHeight = false;
    group->childForceExpandWidth = false;
    group->childForceExpandHeight = false;
    if (style.fitHeight) {
        auto* fit = go->GetComponent<ContentSizeFitter>();
        if (!fit) fit = go->AddComponent<ContentSizeFitter>();
        fit->verticalFit = FitMode::PreferredSize;
    }
    return group;
}

namespace {
LayoutElement* ElementOf(engine::GameObject* go) {
    auto* le = go->GetComponent<LayoutElement>();
    return le ? le : go->AddComponent<LayoutElement>();
}
}  // namespace

// Anchoring to a single point makes the size delta the row's actual size. The column replaces
// these anchors when it places the row, but keeps the size because it does not control its
// children. The child must already have a RectTransform.
void SetRowSize(engine::GameObject* child, Vec2 size) {
    RectTransform* rt = RectOf(child);
    rt->SetAnchors({0.5f, 1}, {0.5f, 1});
    rt->SetSizeDelta(size);
}

void SpaceBefore(engine::GameObject* child, float room) {
    ElementOf(child)->spaceBefore = room;
    // spaceBefore is a plain field that signals nothing when written, so the change is announced
    // here.
    RectTransform::BumpVersion();
}

// Only the parent group skips the child; both passes still visit it, so its own fitters and groups
// keep working.
void FloatOverColumn(engine::GameObject* child) {
    ElementOf(child)->ignoreLayout = true;
    RectTransform::BumpVersion();
}

void LayoutRebuilder::Rebuild(engine::GameObject& root) {
    // Widths must come first, since the vertical pass can derive a height from a width. Nothing
    // happens if the root is inactive in the hierarchy.
    HorizontalPass(root);
    VerticalPass(root);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rt) {
    if (rt) Rebuild(rt->gameObject());
}

float LayoutRebuilder::PreferredWidth(engine::GameObject& go) {
    return Preferred(go, false);
}
float LayoutRebuilder::PreferredHeight(engine::GameObject& go) {
    return Preferred(go, true);
}
float LayoutRebuilder::MinHeight(engine::GameObject& go) {
    if (auto* le = go.GetComponent<LayoutElement>(); le && le->minHeight >= 0) return le->minHeight;
    return 0;
}

}  // namespace ab::ui
