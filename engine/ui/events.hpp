#pragma once
// The event system: one pointer (the first touch or the left mouse button) is raycast against
// the topmost raycast target each frame and the handlers on the hit object or its nearest
// ancestors get pointer enter, leave, down, up and click, and drag (begin, drag, end) once the
// pointer has moved further than the drag threshold in pixels. Touch semantics: the pointer
// enters on press and leaves after release.
//
// Handlers are interfaces a Component implements; EventTrigger offers them as listeners.
#include <functional>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/math.hpp"

namespace ab::engine {
class GameObject;
}

namespace ab::ui {

struct PointerEventData {
    Vec2 position;                               // screen pixels, origin lower-left
    Vec2 delta;                                  // movement since the last frame
    Vec2 pressPosition;                          // where the press began
    engine::GameObject* pointerEnter = nullptr;  // the raycast hit
    engine::GameObject* pointerPress = nullptr;  // handler that got the down event
    engine::GameObject* pointerDrag = nullptr;   // handler that gets the drag events
    bool dragging = false;
    bool useDragThreshold = true;  // an InitializePotentialDrag handler may clear it
    bool eligibleForClick = false;
    Vec2 scrollDelta;
};

struct IPointerEnterHandler {
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
struct IPointerExitHandler {
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IInitializePotentialDragHandler {
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
struct IScrollHandler {
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& e) = 0;
};
struct ISelectHandler {
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};
struct IDeselectHandler {
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};
// A component on an object whose presses leave the selection where it is: the keys of an
// on-screen keyboard type into the focused field instead of taking its focus.
struct ISelectionKeeper {
    virtual ~ISelectionKeeper() = default;
};

// Listener lists for pointer events, for controllers that do not derive from a widget.
class EventTrigger : public engine::Component,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler {
  public:
    using Listener = std::function<void(PointerEventData&)>;
    std::vector<Listener> onPointerEnter, onPointerExit, onPointerDown, onPointerUp, onPointerClick;
    void OnPointerEnter(PointerEventData& e) override { Fire(onPointerEnter, e); }
    void OnPointerExit(PointerEventData& e) override { Fire(onPointerExit, e); }
    void OnPointerDown(PointerEventData& e) override { Fire(onPointerDown, e); }
    void OnPointerUp(PointerEventData& e) override { Fire(onPointerUp, e); }
    void OnPointerClick(PointerEventData& e) override { Fire(onPointerClick, e); }

  private:
    static void Fire(const std::vector<Listener>& list, PointerEventData& e) {
        auto copy = list;
        for (auto& l : copy)
            if (l) l(e);
    }
};

// The dispatcher. Scenes may place one (e.g. to set the drag threshold); when none is active
// the UI system's own one works.
class EventSystem : public engine::Component {
  public:
    // The active event system of the current engine (none outside a UI).
    static EventSystem* current();

    int pixelDragThreshold() const { return dragThreshold_; }
    void SetPixelDragThreshold(int px) { dragThreshold_ = px < 0 ? 0 : px; }

    engine::GameObject* currentSelectedGameObject() const { return selected_.get(); }
    // Deselects the previous object (its IDeselectHandler) and selects `go` (none clears).
    void SetSelectedGameObject(engine::GameObject* go);

    // Topmost raycast target under a screen point, or none.
    static engine::GameObject* RaycastTopmost(Vec2 screen);
    // Every raycast target under the point, topmost first.
    static std::vector<engine::GameObject*> RaycastAll(Vec2 screen);
    bool IsPointerOverGameObject() const { return hovered_ != nullptr; }

    // One pointer step; the UI system calls it once per frame before Update.
    void Process();

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void UpdateHover(engine::GameObject* hit);
    void ReleaseAll();
    int dragThreshold_ = 10;
    engine::Ref<engine::GameObject> selected_;
    engine::GameObject* hovered_ = nullptr;
    std::vector<engine::Ref<engine::GameObject>> entered_;
    PointerEventData data_;
    engine::Ref<engine::GameObject> press_, drag_;
    bool pressed_ = false;
};

// The first component on `go` or its ancestors implementing H (active and enabled), or none.
template <class H>
H* FindHandler(engine::GameObject* go, engine::GameObject** owner = nullptr);

// Converts a screen point to a rectangle's local space (canvas units, pivot origin).
Vec2 ScreenToLocal(const class RectTransform& rt, Vec2 screen);

}  // namespace ab::ui

#include "engine/core/game_object.hpp"

namespace ab::ui {
template <class H>
H* FindHandler(engine::GameObject* go, engine::GameObject** owner) {
    for (engine::GameObject* g = go; g; g = g->parent()) {
        for (auto& c : g->components()) {
            if (!c->isActiveAndEnabled()) continue;
            if (auto* h = dynamic_cast<H*>(c.get())) {
                if (owner) *owner = g;
                return h;
            }
        }
    }
    return nullptr;
}
}  // namespace ab::ui
