/*
 * Turns the left mouse button and the wheel into handler calls on UI objects. A step of Process
 * raycasts the canvases in reverse drawing order, then climbs from the hit object to the nearest
 * ancestor with a fitting handler. The press target, drag target and entered chain live on between
 * steps, so later moves and the release go to objects chosen at the press. Several systems can be
 * enabled at once; a shared list in enabling order decides which one is current. Targets are kept
 * as Refs and resolved at the call, because handlers may change the tree.
 */
#include "engine/ui/events.hpp"

#include <algorithm>

#include "engine/core/engine.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_system.hpp"

namespace ab::ui {

namespace {

// One list serves all engines in the process, so readers must filter by engine as current() does.
std::vector<engine::Ref<EventSystem>>& Enabled() {
    static std::vector<engine::Ref<EventSystem>> list;
    return list;
}

// Calls fn on every live component of `go` implementing H (not bubbling).
template <class H, class F>
void ForEachOn(engine::GameObject* go, F&& fn) {
    if (!go) return;
    // The handlers run over a copy held as Refs, since a handler may add, remove or destroy
    // components of the very list being walked.
    std::vector<engine::Ref<engine::Component>> snapshot;
    for (auto& c : go->components())
        if (dynamic_cast<H*>(c.get())) snapshot.emplace_back(c.get());
    for (auto& ref : snapshot) {
        engine::Component* c = ref.get();
        // Checked again just before the call: a handler that disables a later component of the
        // same object keeps it from being called.
        if (!c || !c->isActiveAndEnabled()) continue;
        fn(*dynamic_cast<H*>(c));
    }
}

template <class H, class F>
void CallOn(const engine::Ref<engine::GameObject>& target, F&& fn) {
    ForEachOn<H>(target.get(), std::forward<F>(fn));
}

bool InsideRect(const RectTransform& rt, Vec2 screen) {
    Vec2 local = ScreenToLocal(rt, screen);
    return rt.rect().Contains(local);
}

}  // namespace

Vec2 ScreenToLocal(const RectTransform& rt, Vec2 screen) {
    // Two steps: the main camera takes screen to world, then the inverse transform takes world to
    // local. Depth is dropped.
    Vec3 w = Camera::main().ScreenToWorldPoint({screen.x, screen.y, 0});
    return rt.InverseTransformPoint({w.x, w.y});
}

EventSystem* EventSystem::current() {
    auto& list = Enabled();
    std::erase_if(list, [](const auto& r) { return !r; });
    engine::Engine* e = engine::Engine::Current();
    // Searched from the back, so the latest enabled wins: with A enabled, then B, B is returned
    // until it is disabled, then A again. Without a current engine nothing matches and the result
    // is null.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        EventSystem* es = it->get();
        if (es && &es->engine() == e && es->isActiveAndEnabled()) return es;
    }
    return nullptr;
}

void EventSystem::OnEnable() {
    Enabled().emplace_back(this);
}

void EventSystem::OnDisable() {
    // Must come first, so that pressed, dragged and entered objects still get their closing calls.
    ReleaseAll();
    std::erase_if(Enabled(), [this](const auto& r) { return !r || r.get() == this; });
}

void EventSystem::SetSelectedGameObject(engine::GameObject* go) {
    if (selected_.get() == go) return;
    engine::Ref<engine::GameObject> old = selected_;
    // Stored before the handlers run, so OnDeselect already sees the new selection.
    selected_ = go;
    CallOn<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    // OnDeselect may itself select something else. That nested call has then sent its own
    // OnSelect, and this one is skipped.
    if (selected_.get() == go)
        CallOn<ISelectHandler>(selected_, [](ISelectHandler& h) { h.OnSelect(); });
}

std::vector<engine::GameObject*> EventSystem::RaycastAll(Vec2 screen) {
    std::vector<engine::GameObject*> hits;
    engine::Engine* e = engine::Engine::Current();
    if (!e) return hits;
    // Depth-first in drawing order, skipping subtrees whose masks exclude the point.
    std::function<void(engine::GameObject&)> walk = [&](engine::GameObject& g) {
        if (!g.activeInHierarchy()) return;
        if (auto* cg = g.GetComponent<CanvasGroup>(); cg && cg->enabled() && !cg->blocksRaycasts)
            return;
        auto* rt = g.GetComponent<RectTransform>();
        if (rt) {
            // Without a mask, children are tested even where they stick out of their parent's
            // rectangle.
            if (auto* m = g.GetComponent<Mask>(); m && m->enabled() && !InsideRect(*rt, screen))
                return;
            for (auto& c : g.components()) {
                auto* gr = dynamic_cast<Graphic*>(c.get());
                if (gr && gr->enabled() && gr->raycastTarget && InsideRect(*rt, screen)) {
                    hits.push_back(&g);
                    // An object with two matching graphics is listed once.
                    break;
                }
            }
        }
        for (int i = 0; i < g.childCount(); ++i) walk(*g.GetChild(i));
    };
    std::vector<engine::GameObject*> roots;
    for (int i = 0; i < e->rootCount(); ++i) roots.push_back(e->GetRoot(i));
    // Canvas order: reuse the drawing order by collecting canvases the same way.
    std::vector<std::pair<engine::GameObject*, int>> canvases;
    std::function<void(engine::GameObject*)> find = [&](engine::GameObject* g) {
        if (!g->activeInHierarchy()) return;
        if (auto* c = g->GetComponent<Canvas>(); c && c->enabled()) {
            canvases.emplace_back(g, c->sortOrder);
            // Stops at the outermost canvas; a nested one is reached by walk as part of it and its
            // sortOrder is not used here.
            return;
        }
        for (int i = 0; i < g->childCount(); ++i) find(g->GetChild(i));
    };
    for (auto* r : roots) find(r);
    // Stable, so canvases of equal sortOrder keep tree order and the later one ends up on top.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    for (auto& c : canvases) {
        auto* rt = c.first->GetComponent<RectTransform>();
        if (rt && !InsideRect(*rt, screen)) continue;  // letterbox bars belong to no canvas
        walk(*c.first);
    }
    // Parents were added before children and earlier siblings before later ones. A parent P with
    // children A and B, all hit, gives P, A, B and becomes B, A, P.
    std::reverse(hits.begin(), hits.end());
    return hits;
}

engine::GameObject* EventSystem::RaycastTopmost(Vec2 screen) {
    auto all = RaycastAll(screen);
    return all.empty() ? nullptr : all.front();
}

void EventSystem::UpdateHover(engine::GameObject* hit) {
    // The hit and all its ancestors count as under the pointer. Moving from child A to its sibling
    // B calls exit on A and enter on B, while their shared parent gets neither.
    std::vector<engine::GameObject*> chain;
    for (engine::GameObject* g = hit; g; g = g->parent()) chain.push_back(g);
    data_.pointerEnter = hit;
    // Leave the objects no longer under the pointer, innermost first.
    auto old = entered_;
    for (auto& ref : old) {
        engine::GameObject* g = ref.get();
        if (g && std::find(chain.begin(), chain.end(), g) == chain.end())
            ForEachOn<IPointerExitHandler>(g,
                                           [&](IPointerExitHandler& h) { h.OnPointerExit(data_); });
    }
    std::vector<engine::Ref<engine::GameObject>> now;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        engine::GameObject* g = *it;
        bool was = std::any_of(old.begin(), old.end(), [g](const auto& r) { return r.get() == g; });
        now.emplace_back(g);
        if (!was)
            ForEachOn<IPointerEnterHandler>(
                g, [&](IPointerEnterHandler& h) { h.OnPointerEnter(data_); });
    }
    entered_ = std::move(now);
    hovered_ = hit;
}

void EventSystem::ReleaseAll() {
    // The calls go out before the state is cleared, so handlers still see dragging set. No click
    // is sent.
    if (pressed_) {
        CallOn<IPointerUpHandler>(press_, [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
        if (data_.dragging)
            CallOn<IEndDragHandler>(drag_, [&](IEndDragHandler& h) { h.OnEndDrag(data_); });
    }
    pressed_ = false;
    data_.dragging = false;
    press_.reset();
    drag_.reset();
    if (!entered_.empty()) UpdateHover(nullptr);
}

void EventSystem::Process() {
    const engine::InputState& in = engine().input();
    bool down = in.GetMouseButtonDown(0);
    bool held = in.GetMouseButton(0);
    bool up = in.GetMouseButtonUp(0);
    Vec2 pos{in.mousePosition().x, in.mousePosition().y};

    engine::Vec2 wheel = in.mouseScrollDelta();
    // Handled ahead of the early return below, so the wheel works with no button down.
    if (wheel.x != 0 || wheel.y != 0) {
        engine::GameObject* owner = nullptr;
        if (auto* h = FindHandler<IScrollHandler>(RaycastTopmost(pos), &owner)) {
            data_.scrollDelta = {wheel.x, wheel.y};
            h->OnScroll(data_);
        }
    }
    if (!down && !held && !up && !pressed_) return;

    data_.delta = pos - data_.position;
    data_.position = pos;
    engine::GameObject* hit = RaycastTopmost(pos);

    if (down && !pressed_) {
        UpdateHover(hit);
        data_.pressPosition = pos;
        // The position is not tracked between presses, so the difference computed above could span
        // a jump from the last release; a press starts with no movement.
        data_.delta = {};
        data_.dragging = false;
        data_.useDragThreshold = true;
        data_.eligibleForClick = true;
        engine::GameObject* downOwner = nullptr;
        engine::GameObject* clickOwner = nullptr;
        FindHandler<IPointerDownHandler>(hit, &downOwner);
        FindHandler<IPointerClickHandler>(hit, &clickOwner);
        // Falls back to the click handler's object, so one without a down handler can still be
        // clicked.
        press_ = downOwner ? downOwner : clickOwner;
        data_.pointerPress = press_.get();
        // Pressing moves the selection to the selectable under the pointer (or clears it),
        // unless what is pressed keeps the selection.
        if (!FindHandler<ISelectionKeeper>(hit)) {
            engine::GameObject* selOwner = nullptr;
            FindHandler<ISelectHandler>(hit, &selOwner);
            SetSelectedGameObject(selOwner);
        }
        if (downOwner)
            ForEachOn<IPointerDownHandler>(downOwner,
                                           [&](IPointerDownHandler& h) { h.OnPointerDown(data_); });
        engine::GameObject* dragOwner = nullptr;
        FindHandler<IDragHandler>(hit, &dragOwner);
        // Fixed for the whole gesture: the drag stays with this object even when the pointer
        // leaves it.
        drag_ = dragOwner;
        data_.pointerDrag = dragOwner;
        if (dragOwner)
            ForEachOn<IInitializePotentialDragHandler>(
                dragOwner, [&](auto& h) { h.OnInitializePotentialDrag(data_); });
        pressed_ = true;
        return;
    }
    if (!pressed_) return;

    UpdateHover(hit);
    if (drag_) {
        if (!data_.dragging) {
            // Measured from the press, not the last step, so slow movement adds up. With threshold
            // 10 and a press at (100,100), (106,108) is 10 away and starts the drag; (106,107)
            // does not. With threshold 0 the pointer must still have moved.
            Vec2 moved = pos - data_.pressPosition;
            bool beyond =
                data_.useDragThreshold
                    ? moved.Length() >= static_cast<float>(dragThreshold_) && moved.Length() > 0
                    : moved.Length() > 0;
            if (beyond) {
                data_.dragging = true;
                data_.eligibleForClick = false;  // a drag is never a click
                CallOn<IBeginDragHandler>(drag_,
                                          [&](IBeginDragHandler& h) { h.OnBeginDrag(data_); });
                // When an ancestor takes over the drag, the pressed object is let go now; clearing
                // press_ prevents a second up call at release.
                if (press_.get() != drag_.get()) {
                    CallOn<IPointerUpHandler>(press_,
                                              [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
                    press_.reset();
                    data_.pointerPress = nullptr;
                }
            }
        }
        // Runs in the step that began the drag too, right after OnBeginDrag; a resting pointer
        // sends nothing.
        if (data_.dragging && (data_.delta.x != 0 || data_.delta.y != 0))
            CallOn<IDragHandler>(drag_, [&](IDragHandler& h) { h.OnDrag(data_); });
    }
    if (up) {
        CallOn<IPointerUpHandler>(press_, [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
        engine::GameObject* clickOwner = nullptr;
        FindHandler<IPointerClickHandler>(hit, &clickOwner);
        // The nearest click handler under the release point must be the object that was pressed,
        // so sliding off before release cancels the click.
        if (data_.eligibleForClick && clickOwner && clickOwner == press_.get())
            CallOn<IPointerClickHandler>(press_,
                                         [&](IPointerClickHandler& h) { h.OnPointerClick(data_); });
        if (data_.dragging)
            CallOn<IEndDragHandler>(drag_, [&](IEndDragHandler& h) { h.OnEndDrag(data_); });
        pressed_ = false;
        data_.dragging = false;
        press_.reset();
        drag_.reset();
        data_.pointerPress = nullptr;
        data_.pointerDrag = nullptr;
        UpdateHover(nullptr);
    }
}

}  // namespace ab::ui
