#pragma once
// NTFChecker: the new-notification badge on the main menu's notifications tab. It shows the
// count delivered at sign-in, asks the service for the count every refreshTime seconds while
// the main menu exists, and raises the badge whenever the answer is above 0; the notification
// page and the list clear it (ShowNTFIndicator(0)).
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"

namespace ab {

namespace engine {
class GameObject;
}
namespace ui {
class Text;
}

class NTFChecker : public engine::Component {
  public:
    struct View {
        engine::Ref<engine::GameObject> ntfIndicator;  // the badge, shown when the count is > 0
        engine::Ref<ui::Text> indText;                 // its number
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // Seconds between two count requests.
    double refreshTime = 300;

    // The badge shows `ntfCount` (hidden for 0 and below).
    void ShowNTFIndicator(int32_t ntfCount);
    // Asks for the count now (a push arrived); the periodic polls go on as before.
    void CheckNow();

    // ---- run-time state, read only
    double timer() const { return timer_; }
    bool refresh() const { return refresh_; }
    // The number the badge shows now.
    int32_t shownCount() const { return shownCount_; }

  protected:
    void Start() override;
    void Update() override;

  private:
    // The count task.
    engine::Task GetNTFFeed();

    View view_;
    double timer_ = 0;
    bool refresh_ = false;
    int32_t shownCount_ = 0;
};

}  // namespace ab
