#pragma once
// ScrollToRefresh: the pull-to-refresh indicator. It sits on the scrolling content above a list,
// so pulling the list down moves it down. Pulled 250 units below its resting place it turns
// opaque (armed); letting go there calls refreshObj->Refresh() once. Above the threshold it shows
// a half-transparent idle look and becomes ready for the next pull.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/math.hpp"
#include "engine/ui/rect_transform.hpp"
#include "ui/refreshable.hpp"

namespace ab {

class ScrollToRefresh : public engine::Component {
  public:
    // How far below its resting place (canvas units) the indicator must be pulled.
    static constexpr float kPullDistance = 250.0f;

    struct View {
        // The screen the pull refreshes (required).
        engine::Ref<Refreshable> refreshObj;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // Read-only state, for tests and the object dump.
    bool isTransparent() const { return isTransparent_; }
    bool alreadyRefreshed() const { return alreadyRefreshed_; }
    ui::Vec3 targetRefreshPosition() const { return targetRefreshPosition_; }

  protected:
    void Start() override;
    void Update() override;

  private:
    View view_;
    engine::Ref<ui::RectTransform> rt_;
    engine::Ref<ui::Image> img_;
    ui::Vec3 targetRefreshPosition_{};
    bool isTransparent_ = false;
    bool alreadyRefreshed_ = false;
    bool started_ = false;
};

}  // namespace ab
