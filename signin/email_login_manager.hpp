#pragma once
// The e-mail panel's two forms: sign in with address and password, or sign up with name,
// surname, address and password. Checks the fields, shows what is wrong in a dialog box and
// hands the credentials to the login controller.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/selectables.hpp"

namespace ab {

class LoginManager;

// The form messages, shown in Normal dialog boxes.
inline constexpr std::string_view kEmptyFieldsMessage =
    "Doldurulması gereken alanlar boş bırakılamaz!";
inline constexpr std::string_view kInvalidEmailMessage =
    "Lütfen geçerli bir e-posta adresi giriniz!";
inline constexpr std::string_view kShortPhoneMessage =
    "En az 10 haneli bir telefon numarası giriniz!";

class EmailLoginManager : public engine::Component {
  public:
    // The six fields of the two forms, given once by the scene (all required).
    struct View {
        engine::Ref<ui::InputField> signInEmailField;
        engine::Ref<ui::InputField> signInPasswordField;
        engine::Ref<ui::InputField> signUpNameField;
        engine::Ref<ui::InputField> signUpSurnameField;
        engine::Ref<ui::InputField> signUpEmailField;
        engine::Ref<ui::InputField> signUpPasswordField;
    };
    void SetView(View view);
    const View& view() const { return view_; }
    // Taken from LoginManager::instance when the form starts.
    engine::Ref<LoginManager> logManager;

    void SignIn();
    void SignUp();
    // Empties all six fields.
    void ResetFields();
    // The whole text is an address of the accepted form (letter case ignored). None and the
    // empty text are not.
    static bool IsValidEmail(std::optional<std::string_view> text);

  protected:
    void Start() override;

  private:
    View view_;
};

// Reads a field's text; a missing field reads as empty.
std::string FieldText(const engine::Ref<ui::InputField>& field);
void ClearField(const engine::Ref<ui::InputField>& field);

}  // namespace ab
