#pragma once
// HorizontalScrollMenu: a horizontal carousel of panels. The centre panel is shown at full size,
// its neighbours left and right of it at outOfFocusScale, every other panel is parked off screen
// and hidden. Dragging the centre panel sideways moves the neighbours along and cross-fades the
// sizes; on release the carousel snaps to the next panel (centre beyond -300), the previous one
// (beyond +300) or back, and tells its listeners the centre index.
//
// Positions and scales are the panels' local ones (canvas units). The finger's movement in
// screen pixels is converted to canvas units, so the panel stays under the finger at any window
// size; the thresholds of the drag start are screen pixels scaled to the screen size.
#include <functional>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/event.hpp"
#include "engine/ui/events.hpp"
#include "engine/ui/math.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/scroll_rect.hpp"

namespace ab {

class Navigation;

class HorizontalScrollMenu : public engine::Component,
                             public ui::IPointerEnterHandler,
                             public ui::IPointerExitHandler {
  public:
    enum class GestureDirection : int {
        Left = 0,    // to the next panel: the centre panel leaves to the left
        Center = 1,  // stay
        Right = 2,   // to the previous panel
    };
    using OnValueChanged = std::function<void(int)>;
    static constexpr float kSnapThreshold = 300.0f;  // canvas units, strict on both sides
    static constexpr double kMoveTime = 0.15;        // seconds

    // Its panels and where they go, given once by the scene (nothing is required: the panels
    // may come later through SetPanels, and a carousel may sit outside any scroll view).
    struct View {
        std::vector<engine::Ref<ui::RectTransform>> videoPanels;
        ui::Vec3 leftPosition{-450, 0, 0};
        ui::Vec3 leftOffScreen{-900, 0, 0};
        ui::Vec3 rightPosition{450, 0, 0};
        ui::Vec3 rightOffScreen{900, 0, 0};
        ui::Vec3 outOfFocusScale{0.8f, 0.8f, 0.8f};
        // The enclosing vertical scroll view, frozen during a drag; or none.
        engine::Ref<ui::ScrollRect> scrollRect;
        // The page navigation whose swipes wait while the pointer is over the carousel; or none.
        engine::Ref<Navigation> navigation;
        // Pointer enter and leave are ignored.
        bool overrideEventHandlers = false;
        // The panel centred at the start.
        int startIndex = 1;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // ---- run-time state, read only
    int currentPanelIndex() const { return currentPanelIndex_; }
    GestureDirection dir() const { return dir_; }
    bool readSwipeInput() const { return readSwipeInput_; }
    bool isMenuReady() const { return isMenuReady_; }
    bool detectInput() const { return detectInput_; }
    bool hasTouchedDown() const { return hasTouchedDown_; }
    bool hasSwiped() const { return hasSwiped_; }
    float swipeDistanceX() const { return swipeDistanceX_; }  // screen pixels
    float swipeDistanceY() const { return swipeDistanceY_; }
    float scaler() const { return scaler_; }
    float scalerOther() const { return scalerOther_; }
    float leftMult() const { return leftMult_; }
    float rightMult() const { return rightMult_; }
    const std::vector<engine::Ref<ui::RectTransform>>& videoPanels() const {
        return view_.videoPanels;
    }
    ui::Event<int> OnValueChangedEvent;

    void SetPanels(const std::vector<engine::GameObject*>& panels, int gotoIndex);
    void GoToIndex(int index);
    void ToggleDetection(bool value);
    // The panel last dragged as the centre panel (none before the first drag).
    engine::GameObject* GetCurrentObject() const;

    void OnPointerEnter(ui::PointerEventData& e) override;
    void OnPointerExit(ui::PointerEventData& e) override;

    void AdjustPanels(GestureDirection direction);
    void MovePanel(ui::RectTransform* p, GestureDirection direction);
    void AdjustOtherPanels();

    // Whether a panel is still moving toward its place.
    bool IsMoving() const;

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    bool placeAtOnce_ = false;  // SetPanels places its panels without moving them
    struct Move {
        engine::Ref<ui::RectTransform> panel;
        ui::Vec3 position, scale;
        engine::TaskHandle task;
    };
    engine::Task MovePanelToPosition(engine::Ref<ui::RectTransform> p, ui::Vec3 position,
                                     ui::Vec3 scale);
    void Target(GestureDirection direction, ui::Vec3& position, ui::Vec3& scale) const;
    void Place(int index, GestureDirection direction);
    ui::RectTransform* PanelAt(int index) const;
    void SetScrolling(bool on);
    void SetNavigationInput(bool on);
    void ReadInput();

    View view_;
    int currentPanelIndex_ = 1;
    GestureDirection dir_ = GestureDirection::Center;
    engine::Ref<ui::RectTransform> panel_, panelPrev_, panelNext_;
    bool readSwipeInput_ = false;
    bool isMenuReady_ = true;
    bool detectInput_ = false;
    bool hasTouchedDown_ = false;
    bool hasSwiped_ = false;
    float swipeDistanceX_ = 0, swipeDistanceY_ = 0;
    float scaler_ = 1, scalerOther_ = 1;
    float leftMult_ = 1, rightMult_ = 1;
    ui::Vec3 lastTouchPosition_{};
    ui::Vec2 touchTrackPosition_{};
    std::vector<Move> moves_;
};

}  // namespace ab
