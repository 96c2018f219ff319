#include "shell/horizontal_scroll_menu.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/canvas.hpp"
#include "shell/navigation.hpp"

namespace ab {

using Dir = HorizontalScrollMenu::GestureDirection;

ui::RectTransform* HorizontalScrollMenu::PanelAt(int index) const {
    if (index < 0 || index >= static_cast<int>(videoPanels.size())) return nullptr;
    return videoPanels[static_cast<size_t>(index)].get();
}

void HorizontalScrollMenu::SetScrolling(bool on) {
    if (ui::ScrollRect* s = scrollRect.get()) s->vertical = on;
}

void HorizontalScrollMenu::SetNavigationInput(bool on) {
    if (Navigation* n = navigation.get()) {
        if (on)
            n->ResumeDetection();
        else
            n->PauseDetection();
    }
}

void HorizontalScrollMenu::Start() {
    swipeDistanceX = static_cast<float>(engine().screen().width() * 100 / 1080);
    swipeDistanceY = static_cast<float>(engine().screen().height() * 100 / 1920);
    GoToIndex(currentPanelIndex);
}

void HorizontalScrollMenu::OnEnable() {
    SetScrolling(true);
    SetNavigationInput(true);
    ToggleDetection(false);
}

void HorizontalScrollMenu::OnDisable() {
    // Hidden mid-move: the move tasks end with the object, so put every moving panel in its
    // place now, or the carousel would read no input when it is shown again.
    const bool dying = gameObject().destroyPending();
    for (auto& m : moves_) {
        StopTask(m.task);
        if (ui::RectTransform* p = dying ? nullptr : m.panel.get()) {
            p->SetLocalPosition(m.position);
            p->SetLocalScale(m.scale);
        }
    }
    if (!moves_.empty()) readSwipeInput = true;
    moves_.clear();
    // A drag cut short, or a pointer that never gets to leave, must not leave the page swipe
    // or the list scrolling switched off.
    if (detectInput || hasTouchedDown || hasSwiped) {
        SetScrolling(true);
        SetNavigationInput(true);
    }
    detectInput = false;
    hasTouchedDown = false;
    hasSwiped = false;
}

void HorizontalScrollMenu::ToggleDetection(bool value) {
    detectInput = value;
    if (ui::EventSystem* es = ui::EventSystem::current()) es->SetSelectedGameObject(nullptr);
}

engine::GameObject* HorizontalScrollMenu::GetCurrentObject() const {
    ui::RectTransform* p = panel.get();
    return p ? &p->gameObject() : nullptr;
}

void HorizontalScrollMenu::OnPointerEnter(ui::PointerEventData&) {
    if (overrideEventHandlers) return;
    ToggleDetection(true);
    SetNavigationInput(false);
}

void HorizontalScrollMenu::OnPointerExit(ui::PointerEventData&) {
    if (overrideEventHandlers) return;
    ToggleDetection(false);
    SetNavigationInput(true);
}

void HorizontalScrollMenu::SetPanels(const std::vector<engine::GameObject*>& panels,
                                     int gotoIndex) {
    isMenuReady = false;
    std::vector<engine::Ref<ui::RectTransform>> list;
    for (engine::GameObject* go : panels)
        if (go) list.emplace_back(ui::RectOf(go));
    videoPanels.clear();
    videoPanels = std::move(list);
    // A drag over the old panels cannot go on over the new ones.
    if (hasSwiped) {
        SetScrolling(true);
        SetNavigationInput(true);
    }
    hasSwiped = false;
    hasTouchedDown = false;
    // New panels have no place to move from: they are put where they belong at once, so a
    // rebuilt list never shows its cards sliding over each other.
    placeAtOnce_ = true;
    GoToIndex(gotoIndex);
    placeAtOnce_ = false;
    isMenuReady = true;
}

void HorizontalScrollMenu::GoToIndex(int index) {
    if (videoPanels.empty()) return;
    if (index < 0 || index >= static_cast<int>(videoPanels.size())) index = 0;
    currentPanelIndex = index;
    AdjustPanels(Dir::Center);
}

void HorizontalScrollMenu::Place(int index, Dir direction) {
    if (ui::RectTransform* p = PanelAt(index)) {
        p->gameObject().SetActive(true);
        MovePanel(p, direction);
    }
}

void HorizontalScrollMenu::AdjustPanels(Dir direction) {
    const int n = static_cast<int>(videoPanels.size());
    if (n == 0) return;
    if (currentPanelIndex < 0 || currentPanelIndex >= n) currentPanelIndex = 0;
    const int i = currentPanelIndex;
    if (ui::RectTransform* p = PanelAt(i)) p->gameObject().SetActive(true);

    if (i == 0 && direction == Dir::Right) {
        MovePanel(PanelAt(0), Dir::Center);
        if (n > 1) Place(1, Dir::Right);
    } else if (i == n - 1 && direction == Dir::Left) {
        MovePanel(PanelAt(i), Dir::Center);
        if (n > 1) Place(i - 1, Dir::Left);
    } else {
        MovePanel(PanelAt(i), direction);
        switch (direction) {
            case Dir::Left:
                if (ui::RectTransform* p = PanelAt(i - 1)) p->gameObject().SetActive(false);
                Place(i + 1, Dir::Center);
                Place(i + 2, Dir::Right);
                currentPanelIndex = i + 1;
                break;
            case Dir::Right:
                if (ui::RectTransform* p = PanelAt(i + 1)) p->gameObject().SetActive(false);
                Place(i - 1, Dir::Center);
                Place(i - 2, Dir::Left);
                currentPanelIndex = i - 1;
                break;
            case Dir::Center:
                Place(i - 1, Dir::Left);
                Place(i + 1, Dir::Right);
                break;
        }
        if (ui::RectTransform* c = PanelAt(currentPanelIndex)) c->SetAsLastSibling();
    }
    OnValueChangedEvent.Invoke(currentPanelIndex);
    AdjustOtherPanels();
}

void HorizontalScrollMenu::AdjustOtherPanels() {
    const int n = static_cast<int>(videoPanels.size());
    for (int k = 0; k < n; ++k) {
        bool farLeft = k <= currentPanelIndex - 2;
        bool farRight = k >= currentPanelIndex + 2;
        if (!farLeft && !farRight) continue;
        ui::RectTransform* p = PanelAt(k);
        if (!p) continue;
        // A parked panel must not be pulled back by a move still under way.
        std::erase_if(moves_, [&](Move& m) {
            if (m.panel.get() != p) return false;
            StopTask(m.task);
            return true;
        });
        p->SetLocalPosition(farLeft ? leftOffScreen : rightOffScreen);
        p->gameObject().SetActive(false);
    }
}

void HorizontalScrollMenu::Target(Dir direction, ui::Vec3& position, ui::Vec3& scale) const {
    switch (direction) {
        case Dir::Center:
            position = {0, 0, 0};
            scale = {1, 1, 1};
            break;
        case Dir::Left:
            position = leftPosition;
            scale = outOfFocusScale;
            break;
        case Dir::Right:
            position = rightPosition;
            scale = outOfFocusScale;
            break;
    }
}

void HorizontalScrollMenu::MovePanel(ui::RectTransform* p, Dir direction) {
    if (!p) return;
    ui::Vec3 position, scale;
    Target(direction, position, scale);
    std::erase_if(moves_, [&](Move& m) {
        if (m.panel.get() != p) return false;
        StopTask(m.task);
        return true;
    });
    if (placeAtOnce_ || !gameObject().activeInHierarchy()) {
        p->SetLocalPosition(position);
        p->SetLocalScale(scale);
        // Placed at once: nothing is moving, so input may be read once the carousel shows.
        if (moves_.empty()) readSwipeInput = true;
        return;
    }
    moves_.push_back({engine::Ref<ui::RectTransform>(p), position, scale, {}});
    size_t slot = moves_.size() - 1;
    engine::TaskHandle h = StartTask(MovePanelToPosition(p, position, scale));
    if (slot < moves_.size() && moves_[slot].panel.get() == p) moves_[slot].task = h;
}

engine::Task HorizontalScrollMenu::MovePanelToPosition(engine::Ref<ui::RectTransform> p,
                                                       ui::Vec3 position, ui::Vec3 scale) {
    readSwipeInput = false;
    double start = engine().time().time();
    for (;;) {
        double elapsed = engine().time().time() - start;
        if (elapsed >= kMoveTime) break;
        ui::RectTransform* rt = p.get();
        if (!rt) break;
        float t = static_cast<float>(elapsed / kMoveTime);
        rt->SetLocalPosition(ui::Lerp(rt->localPosition(), position, t));
        rt->SetLocalScale(ui::Lerp(rt->localScale(), scale, t));
        co_await engine::NextFrame();
    }
    if (ui::RectTransform* rt = p.get()) {
        rt->SetLocalPosition(position);
        rt->SetLocalScale(scale);
    }
    std::erase_if(moves_, [&](const Move& m) { return m.panel == p; });
    ToggleDetection(false);
    readSwipeInput = true;
}

bool HorizontalScrollMenu::IsMoving() const {
    return !moves_.empty();
}

void HorizontalScrollMenu::Update() {
    if (readSwipeInput && isMenuReady) ReadInput();
}

void HorizontalScrollMenu::ReadInput() {
    const auto& in = engine().input();
    engine::Vec2 m = in.mousePosition();
    ui::Vec3 pos{m.x, m.y, 0};

    if (in.GetMouseButtonDown(0) && detectInput) {
        if (!hasSwiped) lastTouchPosition = pos;
        hasTouchedDown = true;
    }

    if (in.GetMouseButton(0) && hasTouchedDown) {
        if (!hasSwiped) {
            float dy = std::fabs(lastTouchPosition.y - pos.y);
            float dx = std::fabs(lastTouchPosition.x - pos.x);
            if (dy <= swipeDistanceY && dx >= swipeDistanceX) {
                hasSwiped = true;
                SetScrolling(false);
                SetNavigationInput(false);
                panel = PanelAt(currentPanelIndex);
                panelPrev = PanelAt(currentPanelIndex - 1);
                panelNext = PanelAt(currentPanelIndex + 1);
            }
            if (dy > swipeDistanceY) hasTouchedDown = false;
        } else {
            // The finger moves in screen pixels; the panels live in canvas units.
            float scale = ui::CanvasScale();
            float stepPx = pos.x - lastTouchPosition.x;
            float step = scale > 0 ? stepPx / scale : stepPx;
            touchTrackPosition = {step, 0};
            if (ui::RectTransform* c = panel.get()) {
                ui::Vec3 lp = c->localPosition();
                c->SetLocalPosition({lp.x + step, lp.y, lp.z});
                const float s = outOfFocusScale.x;
                const float p = lp.x + step;
                scaler = ui::Clamp(1 - std::fabs(p) * s / 1920.0f, s, 1);
                scalerOther = ui::Clamp(s + std::fabs(p) * s / 1920.0f, s, 1);
                c->SetLocalScale({scaler, scaler, scaler});
                if (ui::RectTransform* l = panelPrev.get()) {
                    ui::Vec3 q = l->localPosition();
                    l->SetLocalPosition({q.x + step * leftMult, q.y, q.z});
                    l->SetLocalScale(p > 0 ? ui::Vec3{scalerOther, scalerOther, scalerOther}
                                           : outOfFocusScale);
                }
                if (ui::RectTransform* r = panelNext.get()) {
                    ui::Vec3 q = r->localPosition();
                    r->SetLocalPosition({q.x + step * rightMult, q.y, q.z});
                    r->SetLocalScale(p < 0 ? ui::Vec3{scalerOther, scalerOther, scalerOther}
                                           : outOfFocusScale);
                }
            }
            lastTouchPosition = pos;
        }
    }

    if (in.GetMouseButtonUp(0)) {
        if (hasSwiped) {
            float x = 0;
            if (ui::RectTransform* c = panel.get()) x = c->localPosition().x;
            dir = x > kSnapThreshold ? Dir::Right : x < -kSnapThreshold ? Dir::Left : Dir::Center;
            AdjustPanels(dir);
        }
        SetScrolling(true);
        SetNavigationInput(true);
        hasSwiped = false;
        hasTouchedDown = false;
    }
}

}  // namespace ab
