#pragma once
// The phone panel's two forms, like the e-mail ones with a phone number as the identifier.
// Sign-up asks for at least 10 characters; any characters count.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/selectables.hpp"

namespace ab {

class LoginManager;

class PhoneLoginManager : public engine::Component {
  public:
    static constexpr size_t kMinPhoneLength = 10;

    // The six fields of the two forms, given once by the scene (all required).
    struct View {
        engine::Ref<ui::InputField> signInPhoneField;
        engine::Ref<ui::InputField> signInPasswordField;
        engine::Ref<ui::InputField> signUpNameField;
        engine::Ref<ui::InputField> signUpSurnameField;
        engine::Ref<ui::InputField> signUpPhoneField;
        engine::Ref<ui::InputField> signUpPasswordField;
    };
    void SetView(View view);
    const View& view() const { return view_; }
    engine::Ref<LoginManager> logManager;

    void SignIn();
    void SignUp();
    void ResetFields();

  protected:
    void Start() override;

  private:
    View view_;
};

}  // namespace ab
