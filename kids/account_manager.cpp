/*
 * Carries a connection attempt from a code to the service's answer and on to the kids page.
 * StartRequests clears the old state and starts LookUp, which ends either on page 1 for a new kid
 * or on the list of users found. Confirming a page copies its widgets into members, and the
 * requests are built from those members, not from the widgets. The two connection requests share
 * the flag waitForConnection_ and, once answered, both end in AfterConnection. References in the
 * view are resolved at the point of use and tested, because an object can be gone by then.
 */
#include "kids/account_manager.hpp"

#include <cmath>

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "kids/add_kid_from_same_device.hpp"
#include "kids/avatar_selection_button.hpp"
#include "kids/device_user_behavior.hpp"
#include "kids/kid_manager.hpp"
#include "protocol/params.hpp"
#include "shell/main_menu_manager.hpp"
#include "shell/navigation.hpp"

namespace ab {

namespace {

// Drops the fraction toward zero, so a slider at 7.9 gives 7. A missing slider gives 0, which
// CreateConnection treats as not filled in.
int32_t Truncated(const engine::Ref<ui::Slider>& s) {
    ui::Slider* slider = s.get();
    return slider ? static_cast<int32_t>(std::trunc(slider->value())) : 0;
}

// Goes to the slider's own minimum, not to 0, so after a reset the widget can stand at 1 while the
// member behind it holds 0 until its page is confirmed.
void ToMinimum(const engine::Ref<ui::Slider>& s) {
    if (ui::Slider* slider = s.get()) slider->SetValue(slider->minValue());
}

void SetLabel(const engine::Ref<ui::Text>& label, const std::string& text) {
    if (ui::Text* t = label.get()) t->SetText(text);
}

// Without a menu manager this only logs, and the caller goes on: AfterConnection still resets the
// wizard and hides its pages.
void OpenMainPanel() {
    if (MainMenuManager* m = MainMenuManager::instance.get())
        m->OpenMainPanel();
    else
        log::Line("No main menu manager to open the main panel with");
}

}  // namespace

// existingKidName is left out of the checks because AddAlreadyExistingKid can do without it. The
// move comes last, since the checks still read from view.
void AccountManager::SetView(View view) {
    ViewCheck("AccountManager")
        .Require("k_Manager", view.k_Manager)
        .Require("navigation", view.navigation)
        .Require("loading", view.loading)
        .Require("connectedKidsPanel", view.connectedKidsPanel)
        .Require("kidsContentPanel", view.kidsContentPanel)
        .Require("deviceUserTemplate", view.deviceUserTemplate)
        .Require("kidsWarningText", view.kidsWarningText)
        .Require("infoPage1", view.infoPage1)
        .Require("nameField", view.nameField)
        .Require("ageField", view.ageField)
        .Require("infoPage2", view.infoPage2)
        .Require("genderField", view.genderField)
        .Require("relationField", view.relationField)
        .Require("avatarField", view.avatarField)
        .Require("avatarButton", view.avatarButton)
        .Require("avatarSelectionPanel", view.avatarSelectionPanel)
        .Require("overviewPanel", view.overviewPanel)
        .Require("nameOverview", view.nameOverview)
        .Require("ageOverview", view.ageOverview)
        .Require("genderOverview", view.genderOverview)
        .Require("relationOverview", view.relationOverview)
        .Require("avatarOverview", view.avatarOverview)
        .Require("addExistingPanel", view.addExistingPanel)
        .Require("existingRelationField", view.existingRelationField);
    view_ = std::move(view);
}

// 0, the value before any choice, gives the second name too, so the label is no proof of a choice;
// CreateConnection tests the number instead.
std::string AccountManager::GenderName(int32_t gender) {
    return gender == 1 ? "Erkek" : "Kız";
}

std::string AccountManager::RelationName(int32_t relation) {
    if (relation == 1) return "Baba";
    if (relation == 2) return "Anne";
    return "Diğer";
}

// ---- pages

void AccountManager::Switch(const engine::Ref<engine::GameObject>* shown,
                            std::initializer_list<const engine::Ref<engine::GameObject>*> hidden) {
    // Hiding comes before showing, so an object found on both sides ends up visible. A reference
    // that is gone is skipped and the others still switch. Objects named on neither side keep
    // their state, so a caller has to list each page it wants closed.
    for (const auto* h : hidden)
        if (engine::GameObject* g = h->get()) g->SetActive(false);
    if (shown)
        if (engine::GameObject* g = shown->get()) g->SetActive(true);
}

void AccountManager::OpenConnectedKidsPanel() {
    const View& v = view_;
    Switch(&v.connectedKidsPanel,
           {&v.addExistingPanel, &v.kidsWarningText, &v.infoPage1, &v.infoPage2, &v.overviewPanel});
}

// Gives up the attempt: the code, the entries and the user buttons are dropped before the main
// panel opens. CloseOpenMenus does not touch the warning text, so it stays on as ResetFields left
// it.
void AccountManager::CloseConnectedKidsPanel() {
    ResetFields();
    CloseOpenMenus();
    OpenMainPanel();
}

void AccountManager::OpenExistingKidPanel() {
    const View& v = view_;
    Switch(&v.addExistingPanel, {&v.connectedKidsPanel, &v.kidsWarningText, &v.infoPage1,
                                 &v.infoPage2, &v.overviewPanel});
}

// Goes back to the list without asking the service again; the buttons LookUp made are still in
// place.
void AccountManager::CloseExistingKidPanel() {
    OpenConnectedKidsPanel();
}

// The flag is kept for ClosePage1, which chooses from it where to go back to. LookUp passes false
// when the device has no users, as there is no list to return to then.
void AccountManager::OpenPage1(bool callFromSameDevice) {
    isFromSameDevice_ = callFromSameDevice;
    const View& v = view_;
    Switch(&v.infoPage1, {&v.connectedKidsPanel, &v.addExistingPanel, &v.kidsWarningText,
                          &v.infoPage2, &v.avatarSelectionPanel, &v.overviewPanel});
}

// The flag is used up here: true leads back to the list once and is cleared, false leads to the
// main panel. Neither path resets the fields, so typed values stay until ResetFields runs.
void AccountManager::ClosePage1() {
    if (!isFromSameDevice_) {
        OpenMainPanel();
        return;
    }
    isFromSameDevice_ = false;
    OpenConnectedKidsPanel();
}

void AccountManager::OpenPage2() {
    const View& v = view_;
    Switch(&v.infoPage2, {&v.connectedKidsPanel, &v.addExistingPanel, &v.kidsWarningText,
                          &v.infoPage1, &v.avatarSelectionPanel, &v.overviewPanel});
}

// Switches directly and does not call OpenPage1, which would overwrite isFromSameDevice_ and so
// lose the place ClosePage1 has to return to.
void AccountManager::ClosePage2() {
    const View& v = view_;
    Switch(&v.infoPage1, {&v.connectedKidsPanel, &v.addExistingPanel, &v.kidsWarningText,
                          &v.infoPage2, &v.avatarSelectionPanel, &v.overviewPanel});
}

void AccountManager::OpenAvatarPage() {
    const View& v = view_;
    Switch(&v.avatarSelectionPanel, {&v.connectedKidsPanel, &v.addExistingPanel, &v.kidsWarningText,
                                     &v.infoPage1, &v.infoPage2, &v.overviewPanel});
}

void AccountManager::CloseAvatarPage() {
    OpenPage2();
}

void AccountManager::OpenOverviewPage() {
    const View& v = view_;
    Switch(&v.overviewPanel, {&v.connectedKidsPanel, &v.addExistingPanel, &v.kidsWarningText,
                              &v.infoPage1, &v.infoPage2, &v.avatarSelectionPanel});
}

// Page 2 comes back with its widgets untouched; confirming it again rewrites the members and the
// overview labels.
void AccountManager::CloseOverviewPage() {
    OpenPage2();
}

void AccountManager::CloseOpenMenus() {
    const View& v = view_;
    Switch(nullptr, {&v.infoPage1, &v.infoPage2, &v.overviewPanel, &v.connectedKidsPanel,
                     &v.addExistingPanel});
}

// ---- reset

void AccountManager::ResetFields() {
    // Widgets and members are cleared together, so that neither shows nor sends a value of an
    // earlier attempt. userData_ and kidID_ are not cleared; the next answered lookup and the next
    // choice overwrite them.
    if (ui::InputField* f = view_.nameField.get()) f->SetText("");
    ToMinimum(view_.ageField);
    ToMinimum(view_.genderField);
    ToMinimum(view_.relationField);
    ToMinimum(view_.existingRelationField);
    kidname_.reset();
    avatar_ = {};
    // 0 stands for not chosen: CreateConnection refuses while one of the three is 0, whatever the
    // sliders show.
    age_ = gender_ = relation_ = 0;
    // The same value as the member's initializer in the class, so a reset wizard equals a new one.
    avatarID_ = 5;
    for (const auto* t :
         {&view_.nameOverview, &view_.ageOverview, &view_.genderOverview, &view_.relationOverview})
        SetLabel(*t, "");
    if (ui::Image* img = view_.avatarOverview.get()) img->SetPicture({});
    connectionCode_.reset();
    // The objects are destroyed before the list is cleared; the other way round, nothing here
    // could reach the buttons still under the content panel.
    for (auto& b : deviceUserButtons_) engine::Destroy(b.get());
    deviceUserButtons_.clear();
    if (engine::GameObject* w = view_.kidsWarningText.get()) w->SetActive(true);
    if (AvatarSelectionButton* a = view_.avatarButton.get()) a->ResetSelector();
}

// ---- device-user lookup

void AccountManager::StartRequests(const std::string& code) {
    if (waitForResponse_) return;
    // The reset has to come before the code is stored, because ResetFields clears connectionCode_
    // as well.
    ResetFields();
    connectionCode_ = code;
    StartTask(LookUp(code));
}

// Takes the code by value, since the coroutine can go on after StartRequests has returned and the
// caller's string is gone. A service error or silence opens no page and is reported through
// lookupFailed.
engine::Task AccountManager::LookUp(std::string code) {
    // A lookup that never answers ends with a message; the wizard stays where it was.
    BusyScope busy(waitForResponse_, view_.loading);
    std::string params = protocol::ParamBuilder().Add("a", code).Str();
    auto answer = co_await Call<protocol::DeviceUserData>(
        NetworkConstants::GetInstance().apiKey_GETKIDDEVICEUSERS, params);
    if (!answer) {
        // Calling an empty std::function throws, hence the test.
        if (lookupFailed) lookupFailed();
        co_return;
    }
    // Stored in the member because AddAlreadyExistingKid searches it for the name long after this
    // task has ended. An answer with an error replaces the earlier list too.
    userData_ = std::move(*answer);
    if (!userData_.err.empty()) {
        ShowMessage(userData_.err.str());
        if (lookupFailed) lookupFailed();
        co_return;
    }
    // The code may have been typed on the manual panel, which stays open during the lookup. It is
    // closed only once the service has accepted the code, so this method leaves it open after a
    // refusal.
    if (AddKidFromSameDevice* same = AddKidFromSameDevice::instance.get())
        same->CloseManualConnectionPanel();
    if (userData_.b.empty()) {
        OpenPage1(false);
        co_return;
    }
    OpenConnectedKidsPanel();
    engine::GameObject* content = view_.kidsContentPanel.get();
    // The panel is already open here and stays without buttons if there is nowhere to put them or
    // nothing to build them with.
    if (!content || !view_.deviceUserTemplate) co_return;
    for (const auto& user : userData_.b) {
        engine::GameObject* button = view_.deviceUserTemplate(*content);
        if (!button) continue;
        if (auto* behavior = button->GetComponent<DeviceUserBehavior>())
            behavior->AdjustSelf(*this, user);
        // Recorded even when it carries no DeviceUserBehavior, so that ResetFields destroys it
        // with the rest.
        deviceUserButtons_.emplace_back(button);
    }
}

// The id is kept for ConnectExisting, while the name is only shown. If several records have the
// id, the last one gives the name; if none has it, the label is emptied and the page opens all the
// same.
void AccountManager::AddAlreadyExistingKid(int32_t id) {
    kidID_ = id;
    if (ui::Text* t = view_.existingKidName.get()) {
        std::string name;
        for (const auto& u : userData_.b)
            if (u.USERID == id) name = u.NAME.str();
        t->SetText(name);
    }
    OpenExistingKidPanel();
}

// ---- new kid

void AccountManager::GetPage1Information() {
    ui::InputField* name = view_.nameField.get();
    // A missing field counts as an empty one. The test comes before any member is written, so a
    // refusal leaves the stored name and age alone and page 1 open.
    if (!name || name->text().empty()) {
        ShowMessage(kFieldsMissing);
        return;
    }
    kidname_ = name->text();
    age_ = Truncated(view_.ageField);
    log::Line("Page 1 info gathered");
    OpenPage2();
}

void AccountManager::GetPage2Information() {
    ui::Image* field = view_.avatarField.get();
    // The picture is what tells whether an avatar was chosen; avatarID_ cannot, as it holds 5 even
    // before a choice.
    if (!field || !field->picture()) {
        ShowMessage(kChooseAvatar);
        return;
    }
    gender_ = Truncated(view_.genderField);
    relation_ = Truncated(view_.relationField);
    avatar_ = field->picture();
    // Without the button the earlier number stays, which is 5 after a reset.
    if (AvatarSelectionButton* a = view_.avatarButton.get()) avatarID_ = a->avatarID();
    log::Line("Page 2 info gathered");
    // kidname_ is unset if page 1 was never confirmed; the label is then empty and
    // CreateConnection refuses.
    SetLabel(view_.nameOverview, kidname_.value_or(""));
    SetLabel(view_.ageOverview, std::to_string(age_));
    SetLabel(view_.genderOverview, GenderName(gender_));
    SetLabel(view_.relationOverview, RelationName(relation_));
    if (ui::Image* img = view_.avatarOverview.get()) img->SetPicture(avatar_);
    OpenOverviewPage();
}

void AccountManager::CreateConnection() {
    if (waitForConnection_) return;
    // Tests the stored values, not the widgets. An age slider at 0.8 was truncated to 0 and is
    // refused as missing, while 1.2 became 1 and passes.
    if (kidname_ && !kidname_->empty() && age_ != 0 && gender_ != 0 && relation_ != 0)
        StartTask(Create());
    else
        ShowMessage(kFieldsMissing);
}

engine::Task AccountManager::Create() {
    // No answer at all: the overview stays, so the parent can confirm again.
    BusyScope busy(waitForConnection_, view_.loading);
    log::Line("Setting avatar to id: " + std::to_string(avatarID_));
    // Built before the wait, so a reset while the request runs cannot change what is sent. The
    // avatar number goes out one higher than it is stored: 5 is sent as 6.
    std::string params = protocol::ParamBuilder()
                             .Add("a", connectionCode_.value_or(""))
                             .Add("b", relation_)
                             .Add("c", kidname_.value_or(""))
                             .Add("e", gender_)
                             .Add("f", age_)
                             .Add("g", avatarID_ + 1)
                             .Str();
    auto answer = co_await Call<protocol::ConnectKidResult>(
        NetworkConstants::GetInstance().apiKey_ADDBRANDNEWKIDFORDEVICE, params);
    if (!answer) co_return;
    AfterConnection(*answer, answer->i);
}

// ---- existing game user

void AccountManager::GetExistingRelationInfo() {
    // Written before the task starts, because ConnectExisting reads the relation from the member.
    relation_ = Truncated(view_.existingRelationField);
    if (!waitForConnection_) StartTask(ConnectExisting());
}

// Relies on AddAlreadyExistingKid having set kidID_. Without an answer it returns with the page
// and the choice intact, so the parent can confirm again.
engine::Task AccountManager::ConnectExisting() {
    BusyScope busy(waitForConnection_, view_.loading);
    std::string params = protocol::ParamBuilder().Add("a", kidID_).Add("b", relation_).Str();
    auto answer = co_await Call<protocol::ConnectKidResult>(
        NetworkConstants::GetInstance().apiKey_ADDCONNECTION, params);
    if (!answer) co_return;
    AfterConnection(*answer, kidID_);
}

// Reached only when the service has answered. A refusal goes through the same cleanup as a
// success; the differences are the hasKid mark, the opened description and the message.
void AccountManager::AfterConnection(const protocol::ConnectKidResult& result, int32_t kidToShow) {
    OpenMainPanel();
    KidManager* kids = view_.k_Manager.get();
    if (result.err.empty()) {
        if (auto& user = GameInstanceInformation::currentUser) user->hasKid = true;
        if (kids) kids->OpenKidDesc(kidToShow);
    } else {
        ShowMessage(result.err.str());
    }
    if (kids) kids->GetKidInfo();
    // result belongs to the calling coroutine and kidToShow is a copy, so clearing the wizard's
    // members changes neither of them.
    ResetFields();
    CloseOpenMenus();
    if (Navigation* n = view_.navigation.get()) n->SwitchToCanvas(1);
}

}  // namespace ab
