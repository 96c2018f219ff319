#pragma once
// A provider button of the sign-in choice. Facebook and Twitter start their clients' flows;
// Google is started by its own control, so a button set to Google does nothing here.
#include <functional>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/ui/selectables.hpp"

namespace ab {

class LoginButtonBehavior : public engine::Component {
  public:
    enum class LoginMethod : int { None = 0, Google = 1, Facebook = 2, Twitter = 3 };

    LoginMethod loginMethod = LoginMethod::None;
    // The button on the same object, taken when the behaviour starts.
    ui::Button* selfButton() const { return selfButton_.get(); }

    // The provider flows register themselves here when they exist; until then a tap on their
    // button only logs.
    static inline std::function<void()> facebookLogin;
    static inline std::function<void()> twitterLogin;

    void Login();

  protected:
    void Start() override;

  private:
    engine::Ref<ui::Button> selfButton_;
    engine::Subscription click_;
};

}  // namespace ab
