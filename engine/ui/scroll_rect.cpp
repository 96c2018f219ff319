/*
 * Moves a content rectangle inside a view in response to drags, wheel steps and its own momentum.
 * The pointer handlers write the content's anchored position at once, while LateUpdate runs the
 * spring and the glide, measures drag speed and reports changes of the normalized position. Both
 * paths rest on two cached rectangles in the view's space, which UpdateBounds refreshes and
 * CalculateOffset reads, so the bounds must be current before an offset is asked for. Position
 * writes go through SetContentPosition, which holds a switched-off axis still and refreshes the
 * bounds after a move.
 */
#include "engine/ui/scroll_rect.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"

namespace ab::ui {

namespace {

// Canvas units: an offset below this is rounding, not overscroll.
constexpr float kRestTolerance = 0.01f;

// Turns the distance pulled past an end into the smaller distance shown, approaching viewSize but
// not reaching it. With a view of 1000, a pull of 500 gives (1 - 1 / 1.275) * 1000, about 216. The
// sign of the pull is kept.
float RubberDelta(float over, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - 1 / ((std::fabs(over) * 0.55f / viewSize) + 1)) * viewSize *
           (over < 0 ? -1.0f : 1.0f);
}

// Critically damped spring toward target; velocity is updated.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // The floor keeps omega finite when elasticity is set to 0.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float e = 1.0f / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float goal = target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when the step has passed the target; the value then stops there with no speed left, so
    // the spring does not swing back.
    if ((goal - current > 0) == (out > goal)) {
        out = goal;
        velocity = dt > 0 ? (out - goal) / dt : 0;
    }
    return out;
}

}  // namespace

void ScrollRect::Awake() {
    // Makes sure the object has a rectangle, which View falls back to when no viewport is set.
    RectOf(&gameObject());
}

RectTransform* ScrollRect::View() const {
    if (RectTransform* v = viewport.get()) return v;
    return gameObject().GetComponent<RectTransform>();
}

void ScrollRect::UpdateBounds() {
    RectTransform* view = View();
    RectTransform* c = content.get();
    // Without a view or content the previous bounds stay as they were.
    if (!view || !c) return;
    viewBounds_ = view->rect();
    // Content corners in the viewport's space.
    Affine toView = view->worldToLocal() * c->localToWorld();
    // The box is taken around all four mapped corners, so scaled or rotated content is measured by
    // its extent in the view.
    auto corners = c->GetLocalCorners();
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = -minX, maxY = -minX;
    for (auto& k : corners) {
        Vec2 p = toView.Apply(k.xy());
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    Rect b{minX, minY, maxX - minX, maxY - minY};
    // Content smaller than the view behaves as if it filled the view, anchored at its pivot.
    Vec2 pivot = c->pivot();
    // With a view 500 wide, content 300 wide and pivot x 0, the 200 missing units are added on the
    // right; with pivot x 1 they go on the left. Afterwards content is never smaller than the
    // view, so it cannot fall short at both ends of an axis.
    if (b.width < viewBounds_.width) {
        float excess = viewBounds_.width - b.width;
        b.x -= excess * pivot.x;
        b.width = viewBounds_.width;
    }
    if (b.height < viewBounds_.height) {
        float excess = viewBounds_.height - b.height;
        b.y -= excess * pivot.y;
        b.height = viewBounds_.height;
    }
    contentBounds_ = b;
}

// Returns the correction that brings the content back into range after it has moved by delta, or
// zero if it already fits. With the view's top at 500 and the content's top at 450, off.y is 50.
Vec2 ScrollRect::CalculateOffset(Vec2 delta) const {
    Vec2 off{};
    if (movementType == MovementType::Unrestricted) return off;
    float minX = contentBounds_.xMin() + delta.x, maxX = contentBounds_.xMax() + delta.x;
    float minY = contentBounds_.yMin() + delta.y, maxY = contentBounds_.yMax() + delta.y;
    if (horizontal) {
        if (minX > viewBounds_.xMin())
            off.x = viewBounds_.xMin() - minX;
        else if (maxX < viewBounds_.xMax())
            off.x = viewBounds_.xMax() - maxX;
    }
    if (vertical) {
        if (maxY < viewBounds_.yMax())
            off.y = viewBounds_.yMax() - maxY;
        else if (minY > viewBounds_.yMin())
            off.y = viewBounds_.yMin() - minY;
    }
    return off;
}

void ScrollRect::SetContentPosition(Vec2 p) {
    RectTransform* c = content.get();
    if (!c) return;
    Vec2 cur = c->anchoredPosition();
    if (!horizontal) p.x = cur.x;
    if (!vertical) p.y = cur.y;
    // An unchanged position is not written, so no rectangle change is signalled for it.
    if (p == cur) return;
    c->SetAnchoredPosition(p);
    UpdateBounds();
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) {
    // A press stops gliding content even if no drag follows.
    velocity_ = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (!content) return;
    UpdateBounds();
    // From the press, so the distance under the drag threshold is not lost.
    pointerStart_ = ScreenToLocal(*View(), e.pressPosition);
    contentStart_ = content.get()->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!dragging_ || !content) return;
    UpdateBounds();
    Vec2 cursor = ScreenToLocal(*View(), e.position);
    // The content moves in its parent's space; convert the view-space step when they differ.
    Vec2 delta = cursor - pointerStart_;
    if (RectTransform* parent = content.get()->parentRect(); parent && parent != View()) {
        Affine viewToParent = parent->worldToLocal() * View()->localToWorld();
        // Mapping both points and subtracting cancels the translation, leaving only the scale and
        // rotation between the two spaces.
        delta = viewToParent.Apply(cursor) - viewToParent.Apply(pointerStart_);
    }
    Vec2 pos = contentStart_ + delta;
    // The bounds describe the content where it is now, so the offset is asked for the step from
    // the current position, not from contentStart_.
    Vec2 off = CalculateOffset(pos - content.get()->anchoredPosition());
    pos += off;
    if (movementType == MovementType::Elastic) {
        // At this point pos sits exactly on the end. Subtracting the damped pull puts part of the
        // overrun back: an offset of -500 in a 1000 wide view leaves the content about 216 past
        // the end.
        if (off.x != 0) pos.x -= RubberDelta(off.x, viewBounds_.width);
        if (off.y != 0) pos.y -= RubberDelta(off.y, viewBounds_.height);
    }
    // A frozen axis keeps following the drag once it is switched on again.
    SetContentPosition(pos);
    // Moving the start points along with the pointer prevents a jump by the distance travelled
    // while the axis was off.
    if (!vertical) {
        pointerStart_.y = cursor.y;
        contentStart_.y = content.get()->anchoredPosition().y;
    }
    if (!horizontal) {
        pointerStart_.x = cursor.x;
        contentStart_.x = content.get()->anchoredPosition().x;
    }
}

void ScrollRect::OnEndDrag(PointerEventData&) {
    // velocity_ is kept, so LateUpdate carries on with the speed measured during the drag.
    dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!content) return;
    UpdateBounds();
    Vec2 d{e.scrollDelta.x, e.scrollDelta.y};
    // A list that scrolls only vertically also accepts a sideways wheel.
    if (vertical && !horizontal && d.y == 0) d.y = d.x;
    Vec2 pos = content.get()->anchoredPosition();
    // A wheel step up moves the content down (shows what is above).
    pos.x -= d.x * scrollSensitivity;
    pos.y -= d.y * scrollSensitivity;
    // Elastic content may overrun here; LateUpdate springs it back.
    if (movementType == MovementType::Clamped)
        pos += CalculateOffset(pos - content.get()->anchoredPosition());
    SetContentPosition(pos);
}

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity_ = {};
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content.get();
    if (!c) return;
    UpdateBounds();
    // Unscaled time keeps scrolling alive while game time is slowed or stopped.
    float dt = static_cast<float>(engine().time().unscaledDeltaTime());
    Vec2 off = CalculateOffset({});
    // Rounding in the bounds leaves a residue of about 1e-4 after a snap; chasing it every frame
    // would move the content forever and keep an idle screen redrawing.
    if (std::fabs(off.x) < kRestTolerance) off.x = 0;
    if (std::fabs(off.y) < kRestTolerance) off.y = 0;
    if (!dragging_ && (off != Vec2{} || velocity_ != Vec2{}) && dt > 0) {
        Vec2 pos = c->anchoredPosition();
        // Pointers to both components let one loop treat the axes separately, so one can spring
        // back while the other glides.
        float* p[2] = {&pos.x, &pos.y};
        float* v[2] = {&velocity_.x, &velocity_.y};
        float o[2] = {off.x, off.y};
        for (int axis = 0; axis < 2; ++axis) {
            if (movementType == MovementType::Elastic && o[axis] != 0) {
                float speed = *v[axis];
                *p[axis] = SmoothDamp(*p[axis], *p[axis] + o[axis], speed, elasticity, dt);
                if (std::fabs(speed) < 1) speed = 0;
                *v[axis] = speed;
                // Close enough: snap so the spring ends and the screen can rest.
                if (std::fabs(o[axis]) < 0.05f) {
                    *p[axis] += o[axis];
                    *v[axis] = 0;
                }
            } else if (inertia) {
                *v[axis] *= std::pow(decelerationRate, dt);
                // The decay depends on elapsed time, not frame count: at 0.135, a speed of 1000
                // falls to about 367 after half a second. Below 1 unit per second it is cut to 0
                // so the glide ends.
                if (std::fabs(*v[axis]) < 1) *v[axis] = 0;
                *p[axis] += *v[axis] * dt;
            } else {
                *v[axis] = 0;
            }
        }
        if (movementType == MovementType::Clamped)
            pos += CalculateOffset(pos - c->anchoredPosition());
        SetContentPosition(pos);
    }
    if (dragging_ && inertia && dt > 0) {
        // Blends the speed of this frame into the running value, with weight 0.16 at a dt of
        // 0.016, so a single uneven frame does not decide the throw.
        Vec2 nv = (c->anchoredPosition() - prevPosition_) / dt;
        velocity_ = Lerp(velocity_, nv, dt * 10);
    }
    // Updated after the speed is measured, and also without a drag, so the next drag starts from a
    // recent position.
    prevPosition_ = c->anchoredPosition();
    Vec2 n{horizontalNormalizedPosition(), verticalNormalizedPosition()};
    if (n != lastNormalized_) {
        // The starting value -1, -1 means nothing has been recorded yet; the first real position
        // is stored without raising the event.
        bool first = lastNormalized_ == Vec2{-1, -1};
        lastNormalized_ = n;
        if (!first) onValueChanged.Invoke(n);
    }
}

float ScrollRect::verticalNormalizedPosition() {
    UpdateBounds();
    // Content that fits has no range to divide by, so the answer is just one end or the other.
    if (contentBounds_.height <= viewBounds_.height)
        return viewBounds_.yMin() > contentBounds_.yMin() ? 1 : 0;
    // With the view from -500 to 500 and content 2000 high starting at -1500, the result is 1000 /
    // 1000 = 1, the top. Overscrolled content gives values outside 0..1.
    return (viewBounds_.yMin() - contentBounds_.yMin()) /
           (contentBounds_.height - viewBounds_.height);
}

float ScrollRect::horizontalNormalizedPosition() {
    UpdateBounds();
    if (contentBounds_.width <= viewBounds_.width)
        return viewBounds_.xMin() > contentBounds_.xMin() ? 1 : 0;
    return (viewBounds_.xMin() - contentBounds_.xMin()) /
           (contentBounds_.width - viewBounds_.width);
}

void ScrollRect::SetVerticalNormalizedPosition(float v) {
    UpdateBounds();
    RectTransform* c = content.get();
    if (!c) return;
    float hidden = contentBounds_.height - viewBounds_.height;
    // The inverse of the getter: for v = 1 and 1000 hidden units, the content's lower edge goes
    // 1000 below the view's.
    float want = viewBounds_.yMin() - v * hidden;
    float delta = want - contentBounds_.yMin();
    bool saved = vertical;
    // SetContentPosition would discard the move on a switched-off axis, so the axis is enabled for
    // this one call and then restored.
    vertical = true;
    SetContentPosition(c->anchoredPosition() + Vec2{0, delta});
    vertical = saved;
}

void ScrollRect::SetHorizontalNormalizedPosition(float v) {
    UpdateBounds();
    RectTransform* c = content.get();
    if (!c) return;
    float hidden = contentBounds_.width - viewBounds_.width;
    float want = viewBounds_.xMin() - v * hidden;
    float delta = want - contentBounds_.xMin();
    // Same temporary switch as in the vertical setter. velocity_ is left alone, so a running glide
    // continues from the new place.
    bool saved = horizontal;
    horizontal = true;
    SetContentPosition(c->anchoredPosition() + Vec2{delta, 0});
    horizontal = saved;
}

}  // namespace ab::ui
