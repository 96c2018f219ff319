#pragma once
// RequestInput: a code entry field with a confirm button. The confirm button checks that the
// field holds something and then empties it; what the code is for is the screen's own listener
// on the same button, which runs first (it is added when the screen is built).
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/ui/selectables.hpp"
#include "shell/connection_code.hpp"

namespace ab {

class RequestInput : public engine::Component {
  public:
    struct View {
        engine::Ref<ui::InputField> in_Field;
        engine::Ref<ui::Button> confirmButton;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    ConnectionCode type = ConnectionCode::User;
    void SetType(int id) { type = ConnectionCodeOf(id); }
    void TaskOnClick();

  protected:
    void Start() override;
    void OnDestroy() override { clicks_.Reset(); }

  private:
    View view_;
    engine::Subscription clicks_;
};

}  // namespace ab
