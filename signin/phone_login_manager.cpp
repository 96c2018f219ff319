#include "signin/phone_login_manager.hpp"

#include "core/login_manager.hpp"
#include "core/service_call.hpp"
#include "signin/email_login_manager.hpp"

namespace ab {

namespace {
// Characters, not bytes: a number typed with non-ASCII digits still counts per digit.
size_t CodePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

void PhoneLoginManager::Start() {
    logManager = LoginManager::instance;
}

void PhoneLoginManager::SignIn() {
    const std::string phone = FieldText(signInPhoneField);
    const std::string password = FieldText(signInPasswordField);
    if (phone.empty() || password.empty()) {
        ShowMessage(kEmptyFieldsMessage);
        return;
    }
    if (auto* m = logManager.get()) m->Login(LoginService::Phone, phone, password);
}

void PhoneLoginManager::SignUp() {
    const std::string name = FieldText(signUpNameField);
    const std::string surname = FieldText(signUpSurnameField);
    const std::string phone = FieldText(signUpPhoneField);
    const std::string password = FieldText(signUpPasswordField);
    if (name.empty() || phone.empty() || password.empty()) {
        ShowMessage(kEmptyFieldsMessage);
        return;
    }
    if (CodePoints(phone) < kMinPhoneLength) {
        ShowMessage(kShortPhoneMessage);
        return;
    }
    if (auto* m = logManager.get())
        m->Login(LoginService::Phone, phone, phone, name, surname, password);
}

void PhoneLoginManager::ResetFields() {
    for (auto* f : {&signInPhoneField, &signInPasswordField, &signUpNameField, &signUpSurnameField,
                    &signUpPhoneField, &signUpPasswordField})
        ClearField(*f);
}

}  // namespace ab
