#include "shell/navigation.hpp"

#include <cmath>

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/rect_transform.hpp"

namespace ab {

namespace {

ui::RectTransform* RectOfRef(const engine::Ref<engine::GameObject>& r) {
    engine::GameObject* go = r.get();
    return go ? ui::RectOf(go) : nullptr;
}

void SetActive(const engine::Ref<engine::GameObject>& r, bool on) {
    if (engine::GameObject* go = r.get()) go->SetActive(on);
}

bool ParentHasKid() {
    const auto& user = GameInstanceInformation::currentUser;
    return user.has_value() && user->hasKid;
}

}  // namespace

engine::GameObject* Navigation::Page(int index) const {
    switch (index) {
        case 0:
            return dashPanel.get();
        case 1:
            return kidsPanel.get();
        case 2:
            return ntfPanel.get();
        case 3:
            return settPanel.get();
        default:
            return nullptr;
    }
}

ui::Graphic* Navigation::BackdropGraphic() const {
    engine::GameObject* go = buttonBackdrop.get();
    return go ? go->GetComponentInChildren<ui::Image>(true) : nullptr;
}

void Navigation::RefreshDashboard() {
    if (refreshDashboard) refreshDashboard();
}

void Navigation::Start() {
    SetActive(raycastBlocker, false);
    for (int i = 0; i < kPageCount; ++i)
        if (engine::GameObject* p = Page(i)) p->SetActive(false);

    // Integer arithmetic first, as the thresholds are whole pixels on every screen.
    int width = engine().screen().width();
    swipeDistanceX = static_cast<float>(width * 300 / 1080);
    swipeDistanceY = static_cast<float>(width * 100 / 1080);

    currentCanvas = dashPanel;
    canvasIndex = 0;
    SetActive(dashPanel, true);
    RefreshDashboard();

    const engine::Ref<ui::Button>* tabs[kPageCount] = {&dashButton, &kidsButton, &ntfButton,
                                                       &settButton};
    for (int i = 0; i < kPageCount; ++i) {
        float x = 0;
        if (ui::Button* b = tabs[i]->get()) x = ui::RectOf(&b->gameObject())->anchoredPosition().x;
        backDropPositions[i] = {x, -170};
    }
}

void Navigation::SwitchToCanvas(int canvasID) {
    if (canvasID == canvasIndex) return;
    if (canvasID < 0 || canvasID >= kPageCount) {
        log::Line("Navigation: no page " + std::to_string(canvasID));
        return;
    }
    if (isAnimating) {
        log::Line("Animation in progress");
        return;
    }
    canvasToSwitch = Page(canvasID);
    if (canvasID == 0) RefreshDashboard();
    isAnimating = true;
    dir = canvasIndex >= canvasID ? Direction::Right : Direction::Left;
    canvasIndex = canvasID;
    if (!gameObject().activeInHierarchy()) {
        // No frames will run for a hidden navigation: show the page at once.
        FinishSlide();
        return;
    }
    slide_ = StartTask(PageAnimation());
}

engine::Task Navigation::PageAnimation() {
    SetActive(raycastBlocker, true);
    SetActive(canvasToSwitch, true);
    double start = engine().time().time();
    const float sign = dir == Direction::Right ? 1.0f : -1.0f;
    if (ui::RectTransform* in = RectOfRef(canvasToSwitch))
        in->SetAnchoredPosition({-sign * in->rect().width, targetPosition.y + animYOffset});

    for (;;) {
        double elapsed = engine().time().time() - start;
        if (elapsed >= animTime) break;
        float t = static_cast<float>(elapsed / animTime);
        if (ui::RectTransform* in = RectOfRef(canvasToSwitch))
            in->SetAnchoredPosition(ui::Lerp(in->anchoredPosition(), targetPosition, t));
        if (ui::RectTransform* out = RectOfRef(currentCanvas)) {
            ui::Vec2 away{sign * out->rect().width, targetPosition.y + animYOffset};
            out->SetAnchoredPosition(ui::Lerp(out->anchoredPosition(), away, t));
        }
        if (ui::RectTransform* hl = RectOfRef(buttonBackdrop))
            hl->SetAnchoredPosition(
                ui::Lerp(hl->anchoredPosition(), backDropPositions[canvasIndex], t));
        if (ui::Graphic* g = BackdropGraphic())
            g->SetColor(ui::Lerp(g->color(), backdropColors[canvasIndex], t));
        co_await engine::NextFrame();
    }
    FinishSlide();
}

void Navigation::FinishSlide() {
    if (!isAnimating) return;
    if (ui::RectTransform* in = RectOfRef(canvasToSwitch)) in->SetAnchoredPosition(targetPosition);
    SetActive(canvasToSwitch, true);
    if (ui::RectTransform* hl = RectOfRef(buttonBackdrop))
        hl->SetAnchoredPosition(backDropPositions[canvasIndex]);
    if (ui::Graphic* g = BackdropGraphic()) g->SetColor(backdropColors[canvasIndex]);
    if (currentCanvas != canvasToSwitch) SetActive(currentCanvas, false);
    currentCanvas = canvasToSwitch;
    canvasToSwitch = {};
    isAnimating = false;
    SetActive(raycastBlocker, false);
}

void Navigation::OnDisable() {
    // A slide cut short by hiding the navigation would leave isAnimating set for good and every
    // later switch refused; end it in its final state instead.
    StopTask(slide_);
    slide_ = {};
    if (gameObject().destroyPending()) {
        isAnimating = false;  // the scene is going away; leave its objects alone
        return;
    }
    FinishSlide();
    if (scrollPaused) {
        SetVerticalScrolling(true);
        scrollPaused = false;
    }
    hasSwiped = false;
}

void Navigation::SetVerticalScrolling(bool on) {
    for (auto& r : scrollRects)
        if (ui::ScrollRect* s = r.get()) s->vertical = on;
}

void Navigation::Update() {
    DetectSwipe();
}

void Navigation::DetectSwipe() {
    const auto& in = engine().input();
    if (in.touchCount() == 0) return;
    const engine::Touch& touch = in.GetTouch(0);
    if (touch.phase == engine::TouchPhase::Ended || touch.phase == engine::TouchPhase::Canceled) {
        // The end of a touch always unfreezes the lists, also when the release opened a panel
        // in this frame; a cancelled touch ends the gesture too.
        if (scrollPaused) {
            SetVerticalScrolling(true);
            scrollPaused = false;
        }
        hasSwiped = false;
        return;
    }
    if (!GameInstanceInformation::menuList.empty() || !detectInput) return;
    ui::Vec2 pos{touch.position.x, touch.position.y};

    switch (touch.phase) {
        case engine::TouchPhase::Began:
            if (!hasSwiped) lastTouchPosition = pos;
            break;
        case engine::TouchPhase::Moved: {
            if (hasSwiped) break;
            if (std::fabs(lastTouchPosition.y - pos.y) < swipeDistanceY) {
                if (!scrollPaused) {
                    SetVerticalScrolling(false);
                    scrollPaused = true;
                }
                if (std::fabs(lastTouchPosition.x - pos.x) < swipeDistanceX) break;
                bool hasKid = ParentHasKid();
                if (lastTouchPosition.x < pos.x) {
                    dir = Direction::Right;
                    if (!hasKid)
                        SwitchToCanvas(0);
                    else if (canvasIndex - 1 >= 0)
                        SwitchToCanvas(canvasIndex - 1);
                } else {
                    dir = Direction::Left;
                    if (!hasKid)
                        SwitchToCanvas(3);
                    else if (canvasIndex + 1 <= 3)
                        SwitchToCanvas(canvasIndex + 1);
                }
                hasSwiped = true;
            } else {
                // The gesture went vertical first: it scrolls for the rest of this touch.
                if (scrollPaused) {
                    SetVerticalScrolling(true);
                    scrollPaused = false;
                }
                hasSwiped = true;
            }
            break;
        }
        default:  // stationary; the end of a touch is handled above
            break;
    }
}

}  // namespace ab
