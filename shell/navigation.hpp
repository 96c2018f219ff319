#pragma once
// Navigation: the four tab pages of the main menu (dashboard, kids, notifications, settings).
// A tab tap or a sideways swipe switches pages with a slide: the incoming page slides in, the
// outgoing one slides out, and the tab highlight slides to the chosen tab and takes the page's
// colour. Every step eases from the value reached so far toward its target by the share of
// animTime elapsed, so a slide lasts as long at any frame rate.
//
// Swipe thresholds are in screen pixels and scale with the screen width (300 and 100 pixels on
// a 1080-pixel-wide screen). While the parent swipes sideways the listed vertical scroll views
// are frozen; a touch that first moves vertically stays a scroll until it ends.
#include <array>
#include <functional>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/math.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/selectables.hpp"

namespace ab {

class Navigation : public engine::Component {
  public:
    enum class Direction : int {
        Left = 0,   // content moves left: the new page enters from the right (higher index)
        Right = 1,  // content moves right: the new page enters from the left (lower index)
    };
    static constexpr int kPageCount = 4;

    // The widgets it drives, given once by the scene (all required).
    struct View {
        engine::Ref<engine::GameObject> dashPanel, kidsPanel, ntfPanel, settPanel;
        // Only their horizontal anchored positions are read.
        engine::Ref<ui::Button> dashButton, kidsButton, ntfButton, settButton;
        engine::Ref<engine::GameObject> buttonBackdrop;
        std::array<ui::Color, kPageCount> backdropColors{};
        ui::Vec2 targetPosition{0, -170};
        float animYOffset = 0;
        engine::Ref<engine::GameObject> raycastBlocker;
        // Vertical scroll views frozen while the parent swipes sideways.
        std::vector<engine::Ref<ui::ScrollRect>> scrollRects;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // Refreshes the dashboard (page 0) at set-up and at the start of every switch to it. The
    // dashboard's builder sets it; none means there is no dashboard to refresh yet.
    std::function<void()> refreshDashboard;

    // ---- tuning
    float animTime = 0.25f;  // seconds

    // ---- run-time state, read only
    int canvasIndex() const { return canvasIndex_; }
    engine::GameObject* currentCanvas() const { return currentCanvas_.get(); }
    engine::GameObject* canvasToSwitch() const { return canvasToSwitch_.get(); }
    Direction dir() const { return dir_; }
    bool isAnimating() const { return isAnimating_; }
    bool detectInput() const { return detectInput_; }
    bool hasSwiped() const { return hasSwiped_; }
    bool scrollPaused() const { return scrollPaused_; }
    float swipeDistanceX() const { return swipeDistanceX_; }  // screen pixels
    float swipeDistanceY() const { return swipeDistanceY_; }
    const std::array<ui::Vec2, kPageCount>& backDropPositions() const { return backDropPositions_; }

    // Shows page canvasID (0..3) with a slide. Ignored for the page already shown and for any
    // other number; dropped (logged) while a slide runs.
    void SwitchToCanvas(int canvasID);
    // For controls that need sideways drags of their own (the carousels).
    void PauseDetection() { detectInput_ = false; }
    void ResumeDetection() { detectInput_ = true; }

    engine::GameObject* Page(int index) const;

  protected:
    void Start() override;
    void Update() override;
    void OnDisable() override;

  private:
    engine::Task PageAnimation();
    void FinishSlide();
    void SetVerticalScrolling(bool on);
    void DetectSwipe();
    void RefreshDashboard();
    ui::Graphic* BackdropGraphic() const;

    View view_;
    int canvasIndex_ = 0;
    engine::Ref<engine::GameObject> currentCanvas_;
    engine::Ref<engine::GameObject> canvasToSwitch_;
    Direction dir_ = Direction::Left;
    bool isAnimating_ = false;
    bool detectInput_ = true;
    bool hasSwiped_ = false;
    bool scrollPaused_ = false;
    ui::Vec2 lastTouchPosition_{};
    float swipeDistanceX_ = 0, swipeDistanceY_ = 0;
    std::array<ui::Vec2, kPageCount> backDropPositions_{};
    engine::TaskHandle slide_;
};

}  // namespace ab
