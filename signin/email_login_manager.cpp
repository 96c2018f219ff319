/*
 * Reads the e-mail panel's fields, rejects incomplete forms with a dialog, and passes the rest to
 * the login controller. SignIn and SignUp copy the field texts first and call Login only once
 * their checks pass. The controller reference is taken in Start, so it has to be set before either
 * form can reach the service. FieldText and ClearField also serve the phone panel.
 */
#include "signin/email_login_manager.hpp"

#include "common/log.hpp"
#include "core/login_manager.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "platform/regex.hpp"

namespace ab {

namespace {

// The two conditional groups test the next character with a lookahead: a quoted local part
// when it starts with '"', a bracketed address when the domain starts with '['.
constexpr std::string_view kEmailPattern =
    R"re(^(?(?=")("[^"]+?"@)|(([0-9a-z]((\.(?!\.))|[-!#\$%&'\*\+/=\?\^`\{\}\|~\w])*)(?<=[0-9a-z])@))(?(?=\[)(\[(\d{1,3}\.){3}\d{1,3}\])|(([0-9a-z][-\w]*[0-9a-z]*\.)+[a-z0-9]{2,17}))$)re";

// The static local compiles the pattern on the first call and keeps the outcome, so a failed
// compile is logged once and gives null from then on. The pointer refers to that static and needs
// no owner. `dollarEndOnly` stops `$` from matching before a final line feed.
const platform::Regex* EmailRegex() {
    static const std::optional<platform::Regex> re = [] {
        std::string error;
        auto compiled = platform::Regex::Compile(kEmailPattern,
                                                 {.caseless = true, .dollarEndOnly = true}, &error);
        if (!compiled) log::Line("E-mail pattern does not compile: " + error);
        return compiled;
    }();
    return re ? &*re : nullptr;
}

}  // namespace

std::string FieldText(const engine::Ref<ui::InputField>& field) {
    if (auto* f = field.get()) return f->text();
    return {};
}

void ClearField(const engine::Ref<ui::InputField>& field) {
    if (auto* f = field.get()) f->SetText("");
}

bool EmailLoginManager::IsValidEmail(std::optional<std::string_view> text) {
    if (!text || text->empty()) return false;
    const platform::Regex* re = EmailRegex();
    return re && re->MatchWhole(*text);
}

void EmailLoginManager::SetView(View view) {
    ViewCheck("EmailLoginManager")
        .Require("signInEmailField", view.signInEmailField)
        .Require("signInPasswordField", view.signInPasswordField)
        .Require("signUpNameField", view.signUpNameField)
        .Require("signUpSurnameField", view.signUpSurnameField)
        .Require("signUpEmailField", view.signUpEmailField)
        .Require("signUpPasswordField", view.signUpPasswordField);
    // The move comes after the checks, which still read the fields from `view`.
    view_ = std::move(view);
}

void EmailLoginManager::Start() {
    logManager = LoginManager::instance;
}

void EmailLoginManager::SignIn() {
    const std::string email = FieldText(view_.signInEmailField);
    const std::string password = FieldText(view_.signInPasswordField);
    // Only emptiness is tested here; the address format is checked at sign-up alone.
    if (email.empty() || password.empty()) {
        ShowMessage(kEmptyFieldsMessage);
        return;
    }
    if (auto* m = logManager.get()) m->Login(LoginService::Email, email, password);
}

void EmailLoginManager::SignUp() {
    const std::string name = FieldText(view_.signUpNameField);
    const std::string surname = FieldText(view_.signUpSurnameField);
    const std::string email = FieldText(view_.signUpEmailField);
    const std::string password = FieldText(view_.signUpPasswordField);
    // The surname is left out of this test and may go on empty.
    if (name.empty() || email.empty() || password.empty()) {
        ShowMessage(kEmptyFieldsMessage);
        return;
    }
    if (!IsValidEmail(email)) {
        ShowMessage(kInvalidEmailMessage);
        return;
    }
    log::Line("Email is valid! Address: " + email);
    // The address fills the first two text arguments, where the Facebook sign-in passes its user
    // id and its e-mail.
    if (auto* m = logManager.get())
        m->Login(LoginService::Email, email, email, name, surname, password);
}

void EmailLoginManager::ResetFields() {
    for (auto* f : {&view_.signInEmailField, &view_.signInPasswordField, &view_.signUpNameField,
                    &view_.signUpSurnameField, &view_.signUpEmailField, &view_.signUpPasswordField})
        ClearField(*f);
}

}  // namespace ab
