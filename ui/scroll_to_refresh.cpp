/*
 * Turns a drag past a fixed height into a single refresh call. Start works out that height in
 * world space, and Update compares the indicator with it on each frame. Going back above it clears
 * the latch that holds a pull to one refresh.
 */
#include "ui/scroll_to_refresh.hpp"

#include "core/view_check.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"

namespace ab {

void ScrollToRefresh::SetView(View view) {
    ViewCheck("ScrollToRefresh").Require("refreshObj", view.refreshObj);
    view_ = std::move(view);
}

void ScrollToRefresh::Start() {
    img_ = GetComponent<ui::Image>();
    ui::RectTransform* rt = ui::RectOf(&gameObject());
    rt_ = rt;
    // The threshold is the world position the indicator would have 250 units further down.
    ui::Vec2 rest = rt->anchoredPosition();
    // Moved down only to read the world position there, then put back: a resting y of 40 is
    // measured at -210.
    rt->SetAnchoredPosition(rest - ui::Vec2{0, kPullDistance});
    targetRefreshPosition_ = rt->position();
    rt->SetAnchoredPosition(rest);
    started_ = true;
}

void ScrollToRefresh::Update() {
    if (!started_) return;
    ui::RectTransform* rt = rt_.get();
    if (!rt) return;
    ui::Image* img = img_.get();
    bool below = rt->position().y < targetRefreshPosition_.y;
    if (!below) {
        if (!isTransparent_) {
            if (img) img->SetColor({0, 0, 0, 0.5f});
            isTransparent_ = true;
        }
        alreadyRefreshed_ = false;
        return;
    }
    if (isTransparent_) {
        if (img) img->SetColor({0, 0, 0, 1});
        isTransparent_ = false;
        // The frame that arms ends here, so a release counts from the next frame on.
        return;
    }
    const auto& in = engine().input();
    bool touchEnded = in.touchCount() > 0 && in.GetTouch(0).phase == engine::TouchPhase::Ended;
    if ((touchEnded || in.GetMouseButtonUp(0)) && !alreadyRefreshed_) {
        alreadyRefreshed_ = true;
        if (Refreshable* r = view_.refreshObj.get()) r->Refresh();
    }
}

}  // namespace ab
