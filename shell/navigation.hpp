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

    // ---- provided by the scene
    engine::Ref<engine::GameObject> dashPanel, kidsPanel, ntfPanel, settPanel;
    engine::Ref<ui::Button> dashButton, kidsButton, ntfButton, settButton;
    engine::Ref<engine::GameObject> buttonBackdrop;
    std::array<ui::Color, kPageCount> backdropColors{};
    ui::Vec2 targetPosition{0, -170};
    float animYOffset = 0;
    engine::Ref<engine::GameObject> raycastBlocker;
    std::vector<engine::Ref<ui::ScrollRect>> scrollRects;
    // Refreshes the dashboard (page 0) at set-up and at the start of every switch to it. The
    // dashboard controller sets it; none means there is no dashboard to refresh yet.
    std::function<void()> refreshDashboard;

    // ---- run-time state
    int canvasIndex = 0;
    engine::Ref<engine::GameObject> currentCanvas;
    engine::Ref<engine::GameObject> canvasToSwitch;
    Direction dir = Direction::Left;
    bool isAnimating = false;
    bool detectInput = true;  // written directly by carousels that need sideways drags
    bool hasSwiped = false;
    bool scrollPaused = false;
    ui::Vec2 lastTouchPosition{};
    float swipeDistanceX = 0, swipeDistanceY = 0;  // screen pixels
    float animTime = 0.25f;                        // seconds
    std::array<ui::Vec2, kPageCount> backDropPositions{};

    // Shows page canvasID (0..3) with a slide. Ignored for the page already shown and for any
    // other number; dropped (logged) while a slide runs.
    void SwitchToCanvas(int canvasID);
    void PauseDetection() { detectInput = false; }
    void ResumeDetection() { detectInput = true; }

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

    engine::TaskHandle slide_;
};

}  // namespace ab
