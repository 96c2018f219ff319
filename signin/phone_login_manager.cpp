/*
 * Reads the phone panel's fields, checks them and passes them to the login controller, with the
 * same field helpers and empty-field message as the e-mail panel. Sign-in needs both fields
 * filled; sign-up also sets a minimum length for the number. Start has to take the controller
 * reference before a form can reach the service.
 */
#include "signin/phone_login_manager.hpp"

#include "core/login_manager.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "signin/email_login_manager.hpp"

namespace ab {

namespace {
// Characters, not bytes: a number typed with non-ASCII digits still counts per digit.
size_t CodePoints(const std::string& s) {
    // In UTF-8 each character has one byte that is not of the form 10xxxxxx, so those bytes are
    // counted. The digit "٣" is D9 A3: D9 counts, A3 does not, giving 1.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

void PhoneLoginManager::SetView(View view) {
    ViewCheck("PhoneLoginManager")
        .Require("signInPhoneField", view.signInPhoneField)
        .Require("signInPasswordField", view.signInPasswordField)
        .Require("signUpNameField", view.signUpNameField)
        .Require("signUpSurnameField", view.signUpSurnameField)
        .Require("signUpPhoneField", view.signUpPhoneField)
        .Require("signUpPasswordField", view.signUpPasswordField);
    view_ = std::move(view);
}

void PhoneLoginManager::Start() {
    logManager = LoginManager::instance;
}

void PhoneLoginManager::SignIn() {
    const std::string phone = FieldText(view_.signInPhoneField);
    const std::string password = FieldText(view_.signInPasswordField);
    if (phone.empty() || password.empty()) {
        ShowMessage(kEmptyFieldsMessage);
        return;
    }
    if (auto* m = logManager.get()) m->Login(LoginService::Phone, phone, password);
}

void PhoneLoginManager::SignUp() {
    const std::string name = FieldText(view_.signUpNameField);
    const std::string surname = FieldText(view_.signUpSurnameField);
    const std::string phone = FieldText(view_.signUpPhoneField);
    const std::string password = FieldText(view_.signUpPasswordField);
    // As on the e-mail panel, an empty surname is accepted.
    if (name.empty() || phone.empty() || password.empty()) {
        ShowMessage(kEmptyFieldsMessage);
        return;
    }
    // Length is the only test of the number: "+90 555 12" has exactly 10 characters and passes,
    // while nine digits do not.
    if (CodePoints(phone) < kMinPhoneLength) {
        ShowMessage(kShortPhoneMessage);
        return;
    }
    // The number fills both leading text arguments, as the address does in the e-mail sign-up.
    if (auto* m = logManager.get())
        m->Login(LoginService::Phone, phone, phone, name, surname, password);
}

void PhoneLoginManager::ResetFields() {
    for (auto* f : {&view_.signInPhoneField, &view_.signInPasswordField, &view_.signUpNameField,
                    &view_.signUpSurnameField, &view_.signUpPhoneField, &view_.signUpPasswordField})
        ClearField(*f);
}

}  // namespace ab
