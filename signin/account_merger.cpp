/*
 * Shows which sign-in methods an account already has and links further ones through the service.
 * Start binds the buttons and starts GetConnectedAccounts, which marks the linked methods and then
 * opens the detectInput_ gate for taps. Facebook and Twitter go through their managers and a
 * result callback, e-mail and phone through the shared input card, and both routes end in
 * ConnectAccount. The numbers 3, 5, 6 and 7 stand for Facebook, Twitter, e-mail and phone in the
 * service's list, in the link requests and in AdjustButtons, so they must stay in step.
 */
#include "signin/account_merger.hpp"

#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "protocol/params.hpp"
#include "protocol/records/accounts.hpp"
#include "signin/email_login_manager.hpp"
#include "signin/facebook_login_manager.hpp"
#include "signin/twitter_login_manager.hpp"

namespace ab {

void AccountMerger::SetView(View view) {
    ViewCheck("AccountMerger")
        .Require("facebookButton", view.facebookButton)
        .Require("twitterButton", view.twitterButton)
        .Require("emailButton", view.emailButton)
        .Require("phoneButton", view.phoneButton)
        .Require("facebookCheck", view.facebookCheck)
        .Require("twitterCheck", view.twitterCheck)
        .Require("emailCheck", view.emailCheck)
        .Require("phoneCheck", view.phoneCheck)
        .Require("inputPanel", view.inputPanel)
        .Require("keyInputField", view.keyInputField)
        .Require("secretInputField", view.secretInputField)
        .Require("placeholder", view.placeholder)
        .Require("loading", view.loading);
    view_ = std::move(view);
}

// An empty Ref is skipped, so callers need not check the widget first.
void AccountMerger::Show(const engine::Ref<engine::GameObject>& go, bool on) {
    if (auto* g = go.get()) g->SetActive(on);
}

void AccountMerger::Start() {
    // The listeners capture `this` directly, so their subscriptions are kept in clicks_, which
    // lives as long as the component.
    auto bind = [this](const engine::Ref<ui::Button>& b, void (AccountMerger::*action)()) {
        if (auto* button = b.get()) {
            clicks_.push_back(button->onClick.AddListener([this, action] { (this->*action)(); }));
        }
    };
    bind(view_.facebookButton, &AccountMerger::InitConnectFacebook);
    bind(view_.twitterButton, &AccountMerger::InitConnectTwitter);
    bind(view_.emailButton, &AccountMerger::InitConnectEmail);
    bind(view_.phoneButton, &AccountMerger::InitConnectPhone);
    facebookManager_ = FacebookLoginManager::instance;
    twitterManager_ = TwitterLoginManager::instance;
    // Set before the list is requested: ResetFields works from here on, while the method buttons
    // wait for detectInput_.
    initComplete_ = true;
    StartTask(GetConnectedAccounts());
}

// Runs whenever the panel is shown again, so a card left open at closing does not reappear.
void AccountMerger::OnEnable() {
    Show(view_.loading, false);
    Show(view_.inputPanel, false);
}

// Closes the tap gate, clears the marks and rebuilds them from the service's list. Each way out
// sets detectInput_ again; a new early return must do so too, or the method buttons would ignore
// taps.
engine::Task AccountMerger::GetConnectedAccounts() {
    detectInput_ = false;
    for (auto* check :
         {&view_.facebookCheck, &view_.twitterCheck, &view_.emailCheck, &view_.phoneCheck}) {
        Show(*check, false);
    }
    auto answer = co_await Call<protocol::ConnectedAccountsData>(
        NetworkConstants::GetInstance().apiKey_GETUSERAUTHTYPELIST, "");
    // Without an answer (the parent already sees why) every button still reacts.
    if (!answer) {
        detectInput_ = true;
        co_return;
    }
    if (!answer->err.empty()) {
        ShowMessage(kUnexpectedErrorMessage);
        detectInput_ = true;
        co_return;
    }
    const std::string list = answer->a.str();
    size_t pos = 0;
    // Splits at commas: "3,6" has size 3, gives "3" at position 0 and "6" at position 2, then
    // stops at position 4. An empty list makes no pass, and an empty entry after a trailing comma
    // matches no method.
    while (!list.empty() && pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        AdjustButtons(list.substr(pos, comma - pos));
        // Entries are applied one per frame. The gate stays shut until the last one, so a linked
        // method cannot be tapped before its button is disabled.
        co_await engine::NextFrame();
        pos = comma + 1;
    }
    detectInput_ = true;
}

// Marks one method as linked and disables its button. The number is compared as exact text, so an
// unknown number or one with a space around it changes nothing.
void AccountMerger::AdjustButtons(const std::string& info) {
    struct Method {
        const char* number;
        engine::Ref<engine::GameObject>* check;
        engine::Ref<ui::Button>* button;
    };
    const Method methods[] = {
        {"3", &view_.facebookCheck, &view_.facebookButton},
        {"5", &view_.twitterCheck, &view_.twitterButton},
        {"6", &view_.emailCheck, &view_.emailButton},
        {"7", &view_.phoneCheck, &view_.phoneButton},
    };
    for (const auto& m : methods) {
        if (info != m.number) continue;
        Show(*m.check, true);
        if (auto* b = m.button->get()) b->SetInteractable(false);
    }
}

void AccountMerger::InitConnectFacebook() {
    if (!detectInput_) return;
    FacebookLoginManager* fb = facebookManager_.get();
    if (!fb) {
        log::Line("No Facebook manager in this scene");
        return;
    }
    Show(view_.loading, true);
    // The login may finish after this panel is gone, so the callback holds a Ref instead of
    // `this`.
    engine::Ref<AccountMerger> self = this;
    fb->GetFacebookLoginResult([self](const platform::FacebookLoginResult& r) {
        if (auto* m = self.get()) m->FacebookResult(r);
    });
}

// The order of the cases matters: an error wins over the login state, and a cancel is told apart
// from a success only while the client is logged in. The success case leaves the busy card up for
// ConnectAccount to hide; the other paths hide it themselves.
void AccountMerger::FacebookResult(const platform::FacebookLoginResult& result) {
    log::Line("FACEBOOK CALLBACK SUCCESSFUL!");
    FacebookLoginManager* fb = facebookManager_.get();
    // The login state must be readable even if the manager has gone, hence the shared client as a
    // fallback.
    platform::FacebookClient* client = fb ? fb->client : &platform::FacebookClient::Instance();
    if (result.error && !result.error->empty()) {
        ShowMessage(kUnexpectedErrorMessage);
        log::Line(*result.error);
        Show(view_.loading, false);
    } else if (client->IsLoggedIn() && !result.cancelled) {
        // A "user_id" entry without a value counts as missing, because it is dereferenced below.
        auto id = result.resultDictionary.find("user_id");
        if (id == result.resultDictionary.end() || !id->second) {
            Show(view_.loading, false);
            log::Line("Exception while merging facebook account! the result has no user id");
            ShowMessage(kUnexpectedErrorMessage);
            return;
        }
        StartTask(ConnectAccount(3, *id->second, "", client->AccessToken()));
    } else if (client->IsLoggedIn()) {
        // A cancel with a session still open ends that session and shows no message.
        client->LogOut();
        Show(view_.loading, false);
    } else {
        ShowMessage(kFacebookFailedMessage);
        Show(view_.loading, false);
    }
}

void AccountMerger::InitConnectTwitter() {
    if (!detectInput_) return;
    TwitterLoginManager* tw = twitterManager_.get();
    if (!tw) {
        log::Line("No Twitter manager in this scene");
        return;
    }
    Show(view_.loading, true);
    engine::Ref<AccountMerger> self = this;
    auto success = [self](const platform::TwitterSession& s) {
        if (auto* m = self.get()) m->TwitterResultSuccess(s);
    };
    // The first and third callbacks are the same handler, so both lead to TwitterResultSuccess.
    tw->GetTwitterLoginResult(
        success,
        [self](const platform::TwitterApiError& e) {
            if (auto* m = self.get()) m->TwitterResultFailure(e);
        },
        success);
}

void AccountMerger::TwitterResultSuccess(const platform::TwitterSession& session) {
    StartTask(ConnectAccount(5, std::to_string(session.userId), "", session.authToken));
}

void AccountMerger::TwitterResultFailure(const platform::TwitterApiError&) {
    Show(view_.loading, false);
}

// Prepares the shared card for one method and remembers its number, which ConnectUsingKeyAndSecret
// reads on confirm. Both fields are cleared so that an e-mail address typed earlier does not turn
// up in the phone form.
void AccountMerger::OpenInput(int32_t connID, const char* placeholder, ui::KeyboardType keyboard,
                              int limit) {
    if (!detectInput_) return;
    Show(view_.inputPanel, true);
    ClearField(view_.keyInputField);
    ClearField(view_.secretInputField);
    if (auto* p = view_.placeholder.get()) p->SetText(placeholder);
    if (auto* f = view_.keyInputField.get()) {
        f->keyboardType = keyboard;
        f->characterLimit = limit;
    }
    connectionID_ = connID;
}

void AccountMerger::InitConnectEmail() {
    OpenInput(6, "E-Posta...", ui::KeyboardType::EmailAddress, 100);
}

void AccountMerger::InitConnectPhone() {
    OpenInput(7, "Telefon Numarası...", ui::KeyboardType::NumberPad, 15);
}

void AccountMerger::ConnectUsingKeyAndSecret() {
    std::string key = FieldText(view_.keyInputField);
    std::string secret = FieldText(view_.secretInputField);
    // Only emptiness is checked here. The card stays open with its text, so the parent can fill in
    // the missing field.
    if (key.empty() || secret.empty()) {
        ShowMessage(kLinkFieldsEmptyMessage);
        return;
    }
    Show(view_.inputPanel, false);
    StartTask(ConnectAccount(connectionID_, std::move(key), std::move(secret)));
}

// The strings are taken by value because the coroutine goes on after its caller has returned, when
// the provider's result may no longer exist.
engine::Task AccountMerger::ConnectAccount(int32_t connID, std::string key, std::string secret,
                                           std::string proof) {
    Show(view_.loading, true);
    protocol::ParamBuilder b;
    b.Add("a", connID).Add("b", key).Add("c", secret);
    // E-mail and phone requests carry no "t" at all, rather than an empty one.
    if (!proof.empty()) b.Add("t", proof);
    std::string params = b.Str();
    auto answer = co_await Call<protocol::ConnectAccountResult>(
        NetworkConstants::GetInstance().apiKey_ADDAUTHBYSERVICE, std::move(params));
    // With no answer nothing is shown from here; an error text from the service is shown as it
    // came. On success connID 6 becomes "6", which marks the e-mail row without asking for the
    // list again.
    if (answer) {
        if (answer->err.empty()) {
            AdjustButtons(std::to_string(connID));
            ShowMessage(kLinkedMessage);
        } else {
            ShowMessage(answer->err.str());
        }
    }
    Show(view_.loading, false);
}

// The cancel button's action. connectionID_ may keep its old value, since OpenInput sets it before
// the card is shown again.
void AccountMerger::ResetFields() {
    if (!initComplete_) return;
    ClearField(view_.keyInputField);
    ClearField(view_.secretInputField);
    Show(view_.inputPanel, false);
}

}  // namespace ab
