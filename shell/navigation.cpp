/*
 * Switches between four pages by index, whether the request comes from outside or from a swipe.
 * SwitchToCanvas accepts or refuses a request, commits the new index at once and starts
 * PageAnimation, which eases the widgets frame by frame; FinishSlide then sets the exact end state
 * and hides the old page. isAnimating_ is held along that whole path, so no second slide can start
 * before FinishSlide has run. Update passes the first touch to DetectSwipe, which ends in the same
 * SwitchToCanvas. SetView has to come before Start, which reads the pages and tab positions from
 * the view.
 */
#include "shell/navigation.hpp"

#include <cmath>

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/view_check.hpp"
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

// False as well while no user is set, so swipes then follow the no-kid rule in DetectSwipe.
bool ParentHasKid() {
    const auto& user = GameInstanceInformation::currentUser;
    return user.has_value() && user->hasKid;
}

}  // namespace

// The checks run before the move, while `view` still holds its refs. Colours, target position and
// Y offset are not checked; they have defaults.
void Navigation::SetView(View view) {
    ViewCheck("Navigation")
        .Require("dashPanel", view.dashPanel)
        .Require("kidsPanel", view.kidsPanel)
        .Require("ntfPanel", view.ntfPanel)
        .Require("settPanel", view.settPanel)
        .Require("dashButton", view.dashButton)
        .Require("kidsButton", view.kidsButton)
        .Require("ntfButton", view.ntfButton)
        .Require("settButton", view.settButton)
        .Require("buttonBackdrop", view.buttonBackdrop)
        .Require("raycastBlocker", view.raycastBlocker)
        .Require("scrollRects", view.scrollRects);
    view_ = std::move(view);
}

engine::GameObject* Navigation::Page(int index) const {
    switch (index) {
        case 0:
            return view_.dashPanel.get();
        case 1:
            return view_.kidsPanel.get();
        case 2:
            return view_.ntfPanel.get();
        case 3:
            return view_.settPanel.get();
        default:
            return nullptr;
    }
}

// The search includes inactive children, so the highlight is found even while hidden.
ui::Graphic* Navigation::BackdropGraphic() const {
    engine::GameObject* go = view_.buttonBackdrop.get();
    return go ? go->GetComponentInChildren<ui::Image>(true) : nullptr;
}

void Navigation::RefreshDashboard() {
    if (refreshDashboard) refreshDashboard();
}

// Puts every page into a known state whatever the scene had active: all hidden, then the dashboard
// shown without a slide.
void Navigation::Start() {
    SetActive(view_.raycastBlocker, false);
    for (int i = 0; i < kPageCount; ++i)
        if (engine::GameObject* p = Page(i)) p->SetActive(false);

    // Integer arithmetic first, as the thresholds are whole pixels on every screen.
    int width = engine().screen().width();
    // Multiplying before dividing keeps the integer result useful: a 720-pixel width gives 720 *
    // 300 / 1080 = 200 and 720 * 100 / 1080 = 66, the fraction dropped. Dividing first would give
    // 0 on a screen narrower than 1080.
    swipeDistanceX_ = static_cast<float>(width * 300 / 1080);
    swipeDistanceY_ = static_cast<float>(width * 100 / 1080);

    currentCanvas_ = view_.dashPanel;
    canvasIndex_ = 0;
    SetActive(view_.dashPanel, true);
    RefreshDashboard();

    const engine::Ref<ui::Button>* tabs[kPageCount] = {&view_.dashButton, &view_.kidsButton,
                                                       &view_.ntfButton, &view_.settButton};
    for (int i = 0; i < kPageCount; ++i) {
        // A missing button leaves x at 0; the highlight's height is fixed at -170 for all four
        // tabs.
        float x = 0;
        if (ui::Button* b = tabs[i]->get()) x = ui::RectOf(&b->gameObject())->anchoredPosition().x;
        backDropPositions_[i] = {x, -170};
    }
}

void Navigation::SwitchToCanvas(int canvasID) {
    // During a slide canvasIndex_ already names the incoming page, so asking for that page again
    // returns here quietly, while asking for another one reaches the logged refusal below.
    if (canvasID == canvasIndex_) return;
    if (canvasID < 0 || canvasID >= kPageCount) {
        log::Line("Navigation: no page " + std::to_string(canvasID));
        return;
    }
    if (isAnimating_) {
        log::Line("Animation in progress");
        return;
    }
    canvasToSwitch_ = Page(canvasID);
    if (canvasID == 0) RefreshDashboard();
    isAnimating_ = true;
    // The direction compares the old index with the new one, so it has to be worked out before
    // canvasIndex_ changes. From page 1 to page 3 gives Left, from 3 to 1 gives Right.
    dir_ = canvasIndex_ >= canvasID ? Direction::Right : Direction::Left;
    canvasIndex_ = canvasID;
    if (!gameObject().activeInHierarchy()) {
        // No frames will run for a hidden navigation: show the page at once.
        FinishSlide();
        return;
    }
    slide_ = StartTask(PageAnimation());
}

engine::Task Navigation::PageAnimation() {
    SetActive(view_.raycastBlocker, true);
    SetActive(canvasToSwitch_, true);
    double start = engine().time().time();
    // Read once, because DetectSwipe may overwrite dir_ during a slide even when its switch is
    // refused. With Right the incoming page starts one width to the left and the outgoing one
    // leaves to the right; Left mirrors both.
    const float sign = dir_ == Direction::Right ? 1.0f : -1.0f;
    if (ui::RectTransform* in = RectOfRef(canvasToSwitch_))
        in->SetAnchoredPosition(
            {-sign * in->rect().width, view_.targetPosition.y + view_.animYOffset});

    // Refs are resolved again on each pass, since an object may go away between frames. An
    // animTime of 0 leaves the loop before the division.
    for (;;) {
        double elapsed = engine().time().time() - start;
        if (elapsed >= animTime) break;
        // The share applies to the distance still left, not to the whole way: at 0.125 s of 0.25
        // s, t is 0.5 and each widget covers half of what remains. The motion therefore runs ahead
        // of a linear one.
        float t = static_cast<float>(elapsed / animTime);
        if (ui::RectTransform* in = RectOfRef(canvasToSwitch_))
            in->SetAnchoredPosition(ui::Lerp(in->anchoredPosition(), view_.targetPosition, t));
        if (ui::RectTransform* out = RectOfRef(currentCanvas_)) {
            ui::Vec2 away{sign * out->rect().width, view_.targetPosition.y + view_.animYOffset};
            out->SetAnchoredPosition(ui::Lerp(out->anchoredPosition(), away, t));
        }
        if (ui::RectTransform* hl = RectOfRef(view_.buttonBackdrop))
            hl->SetAnchoredPosition(
                ui::Lerp(hl->anchoredPosition(), backDropPositions_[canvasIndex_], t));
        if (ui::Graphic* g = BackdropGraphic())
            g->SetColor(ui::Lerp(g->color(), view_.backdropColors[canvasIndex_], t));
        co_await engine::NextFrame();
    }
    // The last step has t below 1 and may stop short of the target, so the exact values are set
    // here.
    FinishSlide();
}

void Navigation::FinishSlide() {
    // OnDisable calls this with or without a slide; without one canvasToSwitch_ is empty and must
    // not replace currentCanvas_.
    if (!isAnimating_) return;
    if (ui::RectTransform* in = RectOfRef(canvasToSwitch_))
        in->SetAnchoredPosition(view_.targetPosition);
    // Needed when SwitchToCanvas skipped the animation for a hidden navigation: nothing has
    // activated the page yet.
    SetActive(canvasToSwitch_, true);
    if (ui::RectTransform* hl = RectOfRef(view_.buttonBackdrop))
        hl->SetAnchoredPosition(backDropPositions_[canvasIndex_]);
    if (ui::Graphic* g = BackdropGraphic()) g->SetColor(view_.backdropColors[canvasIndex_]);
    // If both refs name the same object, hiding the old page would hide the one just shown.
    if (currentCanvas_ != canvasToSwitch_) SetActive(currentCanvas_, false);
    currentCanvas_ = canvasToSwitch_;
    canvasToSwitch_ = {};
    isAnimating_ = false;
    SetActive(view_.raycastBlocker, false);
}

void Navigation::OnDisable() {
    // A slide cut short by hiding the navigation would leave isAnimating set for good and every
    // later switch refused; end it in its final state instead.
    StopTask(slide_);
    slide_ = {};
    if (gameObject().destroyPending()) {
        isAnimating_ = false;  // the scene is going away; leave its objects alone
        return;
    }
    FinishSlide();
    // A disabled navigation may not see the end of the touch, which is what normally unfreezes the
    // lists, so they are released here.
    if (scrollPaused_) {
        SetVerticalScrolling(true);
        scrollPaused_ = false;
    }
    hasSwiped_ = false;
}

// Sets only the flag on the views; callers keep scrollPaused_ in step with it.
void Navigation::SetVerticalScrolling(bool on) {
    for (auto& r : view_.scrollRects)
        if (ui::ScrollRect* s = r.get()) s->vertical = on;
}

void Navigation::Update() {
    DetectSwipe();
}

// Sorts one touch into a sideways swipe or a vertical scroll, measuring from where it began and
// not from the last frame. hasSwiped_ means the touch has been decided, either way, and holds
// until the touch ends, so one touch asks for at most one switch.
void Navigation::DetectSwipe() {
    const auto& in = engine().input();
    if (in.touchCount() == 0) return;
    const engine::Touch& touch = in.GetTouch(0);
    if (touch.phase == engine::TouchPhase::Ended || touch.phase == engine::TouchPhase::Canceled) {
        // The end of a touch always unfreezes the lists, also when the release opened a panel
        // in this frame; a cancelled touch ends the gesture too.
        if (scrollPaused_) {
            SetVerticalScrolling(true);
            scrollPaused_ = false;
        }
        hasSwiped_ = false;
        return;
    }
    if (!GameInstanceInformation::menuList.empty() || !detectInput_) return;
    ui::Vec2 pos{touch.position.x, touch.position.y};

    switch (touch.phase) {
        case engine::TouchPhase::Began:
            if (!hasSwiped_) lastTouchPosition_ = pos;
            break;
        case engine::TouchPhase::Moved: {
            if (hasSwiped_) break;
            // Still inside the vertical band: the lists freeze at the first such move, before the
            // sideways distance is reached, so they don't drift under a swipe. On a 1080-pixel
            // width, 40 up and 200 across freezes them and waits; 40 up and 300 across switches.
            if (std::fabs(lastTouchPosition_.y - pos.y) < swipeDistanceY_) {
                if (!scrollPaused_) {
                    SetVerticalScrolling(false);
                    scrollPaused_ = true;
                }
                if (std::fabs(lastTouchPosition_.x - pos.x) < swipeDistanceX_) break;
                bool hasKid = ParentHasKid();
                if (lastTouchPosition_.x < pos.x) {
                    dir_ = Direction::Right;
                    // Without a kid, swipes skip pages 1 and 2 and go straight to the dashboard or
                    // the settings. With one they move a single page and stop at either end.
                    if (!hasKid)
                        SwitchToCanvas(0);
                    else if (canvasIndex_ - 1 >= 0)
                        SwitchToCanvas(canvasIndex_ - 1);
                } else {
                    dir_ = Direction::Left;
                    if (!hasKid)
                        SwitchToCanvas(3);
                    else if (canvasIndex_ + 1 <= 3)
                        SwitchToCanvas(canvasIndex_ + 1);
                }
                // Set even when the switch was refused or the page is at an end, so holding and
                // dragging on does not retry.
                hasSwiped_ = true;
            } else {
                // The gesture went vertical first: it scrolls for the rest of this touch.
                if (scrollPaused_) {
                    SetVerticalScrolling(true);
                    scrollPaused_ = false;
                }
                hasSwiped_ = true;
            }
            break;
        }
        default:  // stationary; the end of a touch is handled above
            break;
    }
}

}  // namespace ab
