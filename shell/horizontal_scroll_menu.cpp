/*
 * Runs a carousel in which one panel is centred, its neighbours wait at the sides and the rest are
 * parked out of view. Update feeds ReadInput, which turns a press, a hold and a release into a
 * drag; the release picks a direction and AdjustPanels gives the panels their new places.
 * MovePanel then either sets a panel down at once or starts a short task for it, recorded in
 * moves_. While such a task runs, readSwipeInput_ is off, so a new drag waits for it. Code that
 * needs a certain panel uses GoToIndex or SetPanels, which end in the same AdjustPanels.
 */
#include "shell/horizontal_scroll_menu.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/canvas.hpp"
#include "shell/navigation.hpp"

namespace ab {

using Dir = HorizontalScrollMenu::GestureDirection;

// Returns null for an index past either end, so callers can ask for the neighbours of the first or
// last panel and simply skip what is not there.
ui::RectTransform* HorizontalScrollMenu::PanelAt(int index) const {
    if (index < 0 || index >= static_cast<int>(view_.videoPanels.size())) return nullptr;
    return view_.videoPanels[static_cast<size_t>(index)].get();
}

void HorizontalScrollMenu::SetScrolling(bool on) {
    if (ui::ScrollRect* s = view_.scrollRect.get()) s->vertical = on;
}

void HorizontalScrollMenu::SetNavigationInput(bool on) {
    if (Navigation* n = view_.navigation.get()) {
        if (on)
            n->ResumeDetection();
        else
            n->PauseDetection();
    }
}

void HorizontalScrollMenu::SetView(View view) {
    // Only recorded here; Start moves to it. GoToIndex turns an index that does not fit into 0, so
    // the default of 1 with a single panel centres that panel.
    currentPanelIndex_ = view.startIndex;
    view_ = std::move(view);
}

void HorizontalScrollMenu::Start() {
    // The drag thresholds are 100 pixels on a 1080 x 1920 screen and grow or shrink with it: a
    // width of 540 gives 50. They are taken once, so a later change of the screen size does not
    // alter them.
    swipeDistanceX_ = static_cast<float>(engine().screen().width() * 100 / 1080);
    swipeDistanceY_ = static_cast<float>(engine().screen().height() * 100 / 1920);
    GoToIndex(currentPanelIndex_);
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
        // When the object is being destroyed its panels are left alone and only the tasks are
        // stopped.
        if (ui::RectTransform* p = dying ? nullptr : m.panel.get()) {
            p->SetLocalPosition(m.position);
            p->SetLocalScale(m.scale);
        }
    }
    // The stopped tasks would have switched input back on at their end, so it is done here for
    // them.
    if (!moves_.empty()) readSwipeInput_ = true;
    moves_.clear();
    // A drag cut short, or a pointer that never gets to leave, must not leave the page swipe
    // or the list scrolling switched off.
    if (detectInput_ || hasTouchedDown_ || hasSwiped_) {
        SetScrolling(true);
        SetNavigationInput(true);
    }
    detectInput_ = false;
    hasTouchedDown_ = false;
    hasSwiped_ = false;
}

// Decides whether a press may start a drag. Either value also clears the event system's selected
// object.
void HorizontalScrollMenu::ToggleDetection(bool value) {
    detectInput_ = value;
    if (ui::EventSystem* es = ui::EventSystem::current()) es->SetSelectedGameObject(nullptr);
}

engine::GameObject* HorizontalScrollMenu::GetCurrentObject() const {
    ui::RectTransform* p = panel_.get();
    return p ? &p->gameObject() : nullptr;
}

void HorizontalScrollMenu::OnPointerEnter(ui::PointerEventData&) {
    if (view_.overrideEventHandlers) return;
    ToggleDetection(true);
    SetNavigationInput(false);
}

// Ends detection for new presses only. A press already taken goes on being tracked, because
// ReadInput looks at detectInput_ just when the button goes down.
void HorizontalScrollMenu::OnPointerExit(ui::PointerEventData&) {
    if (view_.overrideEventHandlers) return;
    ToggleDetection(false);
    SetNavigationInput(true);
}

// Replaces the panels and centres one of them. Null entries are dropped first and gotoIndex counts
// in what remains: {A, null, B} with index 1 centres B. An empty list leaves the index as it was
// and tells the listeners nothing.
void HorizontalScrollMenu::SetPanels(const std::vector<engine::GameObject*>& panels,
                                     int gotoIndex) {
    isMenuReady_ = false;
    std::vector<engine::Ref<ui::RectTransform>> list;
    for (engine::GameObject* go : panels)
        if (go) list.emplace_back(ui::RectOf(go));
    view_.videoPanels.clear();
    view_.videoPanels = std::move(list);
    // A drag over the old panels cannot go on over the new ones.
    if (hasSwiped_) {
        SetScrolling(true);
        SetNavigationInput(true);
    }
    hasSwiped_ = false;
    hasTouchedDown_ = false;
    // New panels have no place to move from: they are put where they belong at once, so a
    // rebuilt list never shows its cards sliding over each other.
    placeAtOnce_ = true;
    GoToIndex(gotoIndex);
    placeAtOnce_ = false;
    isMenuReady_ = true;
}

void HorizontalScrollMenu::GoToIndex(int index) {
    if (view_.videoPanels.empty()) return;
    // An index that does not fit goes to the first panel, not to the nearest end: with three
    // panels, 5 becomes 0.
    if (index < 0 || index >= static_cast<int>(view_.videoPanels.size())) index = 0;
    currentPanelIndex_ = index;
    AdjustPanels(Dir::Center);
}

// Switches the panel on before placing it, since AdjustOtherPanels may have hidden it when it was
// further away. An index without a panel is skipped.
void HorizontalScrollMenu::Place(int index, Dir direction) {
    if (ui::RectTransform* p = PanelAt(index)) {
        p->gameObject().SetActive(true);
        MovePanel(p, direction);
    }
}

// Shifts the panels one place in the given direction and updates the index. With four panels and
// index 1, Left sends panel 1 to the left, panel 2 to the centre and panel 3 to the right, hides
// panel 0 and makes the index 2. Center keeps the index and puts the centre panel and both
// neighbours back in place.
void HorizontalScrollMenu::AdjustPanels(Dir direction) {
    const int n = static_cast<int>(view_.videoPanels.size());
    if (n == 0) return;
    if (currentPanelIndex_ < 0 || currentPanelIndex_ >= n) currentPanelIndex_ = 0;
    const int i = currentPanelIndex_;
    if (ui::RectTransform* p = PanelAt(i)) p->gameObject().SetActive(true);

    // At the first panel there is no previous one, so a drag to the right springs back and the
    // index stays 0. The next branch does the same for a drag to the left at the last panel.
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
                currentPanelIndex_ = i + 1;
                break;
            case Dir::Right:
                if (ui::RectTransform* p = PanelAt(i + 1)) p->gameObject().SetActive(false);
                Place(i - 1, Dir::Center);
                Place(i - 2, Dir::Left);
                currentPanelIndex_ = i - 1;
                break;
            case Dir::Center:
                Place(i - 1, Dir::Left);
                Place(i + 1, Dir::Right);
                break;
        }
        if (ui::RectTransform* c = PanelAt(currentPanelIndex_)) c->SetAsLastSibling();
    }
    // Listeners are told after each adjustment, even when the panel sprang back and the index is
    // unchanged, so they must accept the same value twice. They run before the far panels are
    // parked.
    OnValueChangedEvent.Invoke(currentPanelIndex_);
    AdjustOtherPanels();
}

// Parks and hides the panels two or more places from the centre. With index 2 of six, panel 0 goes
// off to the left and panels 4 and 5 to the right; 1 and 3 are left to AdjustPanels.
void HorizontalScrollMenu::AdjustOtherPanels() {
    const int n = static_cast<int>(view_.videoPanels.size());
    for (int k = 0; k < n; ++k) {
        bool farLeft = k <= currentPanelIndex_ - 2;
        bool farRight = k >= currentPanelIndex_ + 2;
        if (!farLeft && !farRight) continue;
        ui::RectTransform* p = PanelAt(k);
        if (!p) continue;
        // A parked panel must not be pulled back by a move still under way.
        std::erase_if(moves_, [&](Move& m) {
            if (m.panel.get() != p) return false;
            StopTask(m.task);
            return true;
        });
        p->SetLocalPosition(farLeft ? view_.leftOffScreen : view_.rightOffScreen);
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
            position = view_.leftPosition;
            scale = view_.outOfFocusScale;
            break;
        case Dir::Right:
            position = view_.rightPosition;
            scale = view_.outOfFocusScale;
            break;
    }
}

void HorizontalScrollMenu::MovePanel(ui::RectTransform* p, Dir direction) {
    if (!p) return;
    ui::Vec3 position, scale;
    Target(direction, position, scale);
    // An earlier move of this panel is stopped first, or two tasks would pull it to different
    // places.
    std::erase_if(moves_, [&](Move& m) {
        if (m.panel.get() != p) return false;
        StopTask(m.task);
        return true;
    });
    // A hidden carousel places its panels directly, without starting a task.
    if (placeAtOnce_ || !gameObject().activeInHierarchy()) {
        p->SetLocalPosition(position);
        p->SetLocalScale(scale);
        // Placed at once: nothing is moving, so input may be read once the carousel shows.
        if (moves_.empty()) readSwipeInput_ = true;
        return;
    }
    // The record goes in before the task starts, because the task removes it by panel when it
    // ends. The handle is stored only if the slot still holds this panel.
    moves_.push_back({engine::Ref<ui::RectTransform>(p), position, scale, {}});
    size_t slot = moves_.size() - 1;
    engine::TaskHandle h = StartTask(MovePanelToPosition(p, position, scale));
    if (slot < moves_.size() && moves_[slot].panel.get() == p) moves_[slot].task = h;
}

// Moves a panel to its place within kMoveTime. Each frame blends from where the panel is now, not
// from where it began, so it closes in faster than a straight line: from 450 to 0, frames at 0,
// 0.05 and 0.10 seconds give 450, 300 and 100.
engine::Task HorizontalScrollMenu::MovePanelToPosition(engine::Ref<ui::RectTransform> p,
                                                       ui::Vec3 position, ui::Vec3 scale) {
    readSwipeInput_ = false;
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
    // The loop ends before t reaches 1, so the exact end values are set here.
    if (ui::RectTransform* rt = p.get()) {
        rt->SetLocalPosition(position);
        rt->SetLocalScale(scale);
    }
    std::erase_if(moves_, [&](const Move& m) { return m.panel == p; });
    ToggleDetection(false);
    readSwipeInput_ = true;
}

bool HorizontalScrollMenu::IsMoving() const {
    return !moves_.empty();
}

void HorizontalScrollMenu::Update() {
    if (readSwipeInput_ && isMenuReady_) ReadInput();
}

void HorizontalScrollMenu::ReadInput() {
    const auto& in = engine().input();
    engine::Vec2 m = in.mousePosition();
    ui::Vec3 pos{m.x, m.y, 0};

    if (in.GetMouseButtonDown(0) && detectInput_) {
        // The press point stays the reference until the drag starts, so slow movement adds up over
        // the frames.
        if (!hasSwiped_) lastTouchPosition_ = pos;
        hasTouchedDown_ = true;
    }

    if (in.GetMouseButton(0) && hasTouchedDown_) {
        if (!hasSwiped_) {
            float dy = std::fabs(lastTouchPosition_.y - pos.y);
            float dx = std::fabs(lastTouchPosition_.x - pos.x);
            // Mostly sideways movement starts the drag: with thresholds of 100, 120 across and 40
            // down is enough. More than 100 down drops the press instead, and nothing more happens
            // until the next one.
            if (dy <= swipeDistanceY_ && dx >= swipeDistanceX_) {
                hasSwiped_ = true;
                SetScrolling(false);
                SetNavigationInput(false);
                // The three panels are fixed for the whole drag; at either end of the list one
                // neighbour is null. lastTouchPosition_ still holds the press point, so the first
                // step of the drag covers the full distance and the panel catches up with the
                // finger.
                panel_ = PanelAt(currentPanelIndex_);
                panelPrev_ = PanelAt(currentPanelIndex_ - 1);
                panelNext_ = PanelAt(currentPanelIndex_ + 1);
            }
            if (dy > swipeDistanceY_) hasTouchedDown_ = false;
        } else {
            // The finger moves in screen pixels; the panels live in canvas units.
            float scale = ui::CanvasScale();
            float stepPx = pos.x - lastTouchPosition_.x;
            // With a canvas scale of 0.5, 60 pixels become 120 units. A scale of 0 would divide by
            // zero, so the pixels are then used as they are.
            float step = scale > 0 ? stepPx / scale : stepPx;
            touchTrackPosition_ = {step, 0};
            if (ui::RectTransform* c = panel_.get()) {
                ui::Vec3 lp = c->localPosition();
                c->SetLocalPosition({lp.x + step, lp.y, lp.z});
                const float s = view_.outOfFocusScale.x;
                const float p = lp.x + step;
                // The centre panel shrinks as it leaves and the neighbour coming in grows by the
                // same amount, both kept between s and 1. With s = 0.8 and p = 300 the change is
                // 0.125, giving 0.875 and 0.925.
                scaler_ = ui::Clamp(1 - std::fabs(p) * s / 1920.0f, s, 1);
                scalerOther_ = ui::Clamp(s + std::fabs(p) * s / 1920.0f, s, 1);
                c->SetLocalScale({scaler_, scaler_, scaler_});
                if (ui::RectTransform* l = panelPrev_.get()) {
                    ui::Vec3 q = l->localPosition();
                    l->SetLocalPosition({q.x + step * leftMult_, q.y, q.z});
                    // Only the neighbour being pulled toward the centre grows: the left one when
                    // the centre panel is right of the middle, the right one in the opposite case.
                    l->SetLocalScale(p > 0 ? ui::Vec3{scalerOther_, scalerOther_, scalerOther_}
                                           : view_.outOfFocusScale);
                }
                if (ui::RectTransform* r = panelNext_.get()) {
                    ui::Vec3 q = r->localPosition();
                    r->SetLocalPosition({q.x + step * rightMult_, q.y, q.z});
                    r->SetLocalScale(p < 0 ? ui::Vec3{scalerOther_, scalerOther_, scalerOther_}
                                           : view_.outOfFocusScale);
                }
            }
            lastTouchPosition_ = pos;
        }
    }

    if (in.GetMouseButtonUp(0)) {
        if (hasSwiped_) {
            float x = 0;
            if (ui::RectTransform* c = panel_.get()) x = c->localPosition().x;
            // The centre panel's own offset decides, not the finger's path. At 340 the previous
            // panel comes in, at -340 the next; exactly 300 still springs back.
            dir_ = x > kSnapThreshold ? Dir::Right : x < -kSnapThreshold ? Dir::Left : Dir::Center;
            AdjustPanels(dir_);
        }
        // Runs after a plain tap as well, so scrolling and page swipes are on again after a
        // release read here.
        SetScrolling(true);
        SetNavigationInput(true);
        hasSwiped_ = false;
        hasTouchedDown_ = false;
    }
}

}  // namespace ab
