/*
 * Keeps one kid's six hour limits in step with six pickers and sends them to the server.
 * AdjustSelf copies a kid record in, opens the sheet and moves the pickers; a picker's event comes
 * back through its handler and Pick, which turns the position into a limit value. Saving reads
 * those limits, not the pickers. SetView has to come before Subscribe, which does its work once,
 * from Start or the first AdjustSelf, whichever is earlier.
 */
#include "kids/kid_settings_manager.hpp"

#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "kids/kid_manager.hpp"
#include "protocol/params.hpp"
#include "protocol/records/error_checker.hpp"
#include "shell/horizontal_scroll_menu.hpp"
#include "shell/main_menu_manager.hpp"

namespace ab {

namespace {

template <std::size_t N>
void Pick(const std::array<KidSettingsManager::HourOption, N>& table, int pos, int32_t& limit) {
    // A picker reports only its own panel positions; anything else is not a choice.
    if (pos < 0 || pos >= static_cast<int>(N)) {
        // The limit keeps its previous value, so a stray position cannot change what the next save
        // sends.
        log::Line("Hour picker position out of range: " + std::to_string(pos));
        return;
    }
    limit = table[static_cast<std::size_t>(pos)].value;
}

void OpenMainPanel() {
    if (MainMenuManager* m = MainMenuManager::instance.get()) m->OpenMainPanel();
}

}  // namespace

// The start and end tables both have six entries, so the range check in Pick would not notice a
// handler with the wrong one: position 1 is 6 in startHours but 19 in endHours.
void KidSettingsManager::WDLowerDropdownValueChanged(int p) {
    Pick(startHours, p, wd_LowerLimit_);
}
void KidSettingsManager::WDUpperDropdownValueChanged(int p) {
    Pick(endHours, p, wd_UpperLimit_);
}
void KidSettingsManager::WDTotalDropdownValueChanged(int p) {
    Pick(totalHours, p, wd_TotalLimit_);
}
void KidSettingsManager::WELowerDropdownValueChanged(int p) {
    Pick(startHours, p, we_LowerLimit_);
}
void KidSettingsManager::WEUpperDropdownValueChanged(int p) {
    Pick(endHours, p, we_UpperLimit_);
}
void KidSettingsManager::WETotalDropdownValueChanged(int p) {
    Pick(totalHours, p, we_TotalLimit_);
}

int KidSettingsManager::GetDropDownIndex(int32_t value, bool isStart) {
    // The shift is the first hour less its position 1: start hour 8 gives 8 - 5 = 3, and
    // startHours[3] is 8; end hour 21 gives 21 - 18 = 3, and endHours[3] is 21. Ranges and shifts
    // are written out, so a change to either table must be repeated here.
    if (isStart) return value >= 6 && value <= 10 ? value - 5 : 0;
    return value >= 19 && value <= 23 ? value - 18 : 0;
}

int KidSettingsManager::GetTotalLimitIndex(int32_t value) {
    // Totals equal their positions, so 4 stays 4, while the no-limit value 24 falls to 0.
    return value >= 1 && value <= 6 ? value : 0;
}

void KidSettingsManager::Start() {
    Subscribe();
}

void KidSettingsManager::OnDestroy() {
    // The listeners capture this, so they are dropped before the object goes away.
    for (auto& l : listeners_) l.Reset();
}

void KidSettingsManager::SetView(View view) {
    // kidNameText is not checked because it is optional; AdjustSelf tests it before use.
    ViewCheck("KidSettingsManager")
        .Require("wd_Lower", view.wd_Lower)
        .Require("wd_Upper", view.wd_Upper)
        .Require("wd_Total", view.wd_Total)
        .Require("we_Lower", view.we_Lower)
        .Require("we_Upper", view.we_Upper)
        .Require("we_Total", view.we_Total)
        .Require("kManager", view.kManager);
    view_ = std::move(view);
}

void KidSettingsManager::Subscribe() {
    // The flag keeps the later of the two callers from binding again. It is set even if a picker
    // is missing, and that picker is not tried a second time.
    if (subscribed_) return;
    subscribed_ = true;
    using Handler = void (KidSettingsManager::*)(int);
    const std::pair<const engine::Ref<HorizontalScrollMenu>*, Handler> links[6] = {
        {&view_.wd_Lower, &KidSettingsManager::WDLowerDropdownValueChanged},
        {&view_.wd_Upper, &KidSettingsManager::WDUpperDropdownValueChanged},
        {&view_.we_Lower, &KidSettingsManager::WELowerDropdownValueChanged},
        {&view_.we_Upper, &KidSettingsManager::WEUpperDropdownValueChanged},
        {&view_.wd_Total, &KidSettingsManager::WDTotalDropdownValueChanged},
        {&view_.we_Total, &KidSettingsManager::WETotalDropdownValueChanged},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        HorizontalScrollMenu* menu = links[i].first->get();
        if (!menu) continue;
        Handler h = links[i].second;
        listeners_[i] =
            menu->OnValueChangedEvent.AddListener([this, h](int pos) { (this->*h)(pos); });
    }
}

void KidSettingsManager::AdjustSelf(const protocol::ConnectedKid& kidUser) {
    // Opened before this object's first frame: the pickers must still report to it.
    Subscribe();
    connKid_ = kidUser;
    kidID_ = kidUser.I;
    // The raw values must be in place before the moves table reads them. A stored start hour of 5
    // opens position 0 and becomes 0 through the picker's event; a stored end hour of 0 becomes 24
    // the same way.
    wd_LowerLimit_ = kidUser.HOURSTART;
    wd_UpperLimit_ = kidUser.HOUREND;
    we_LowerLimit_ = kidUser.WEEKENDHOURSTART;
    we_UpperLimit_ = kidUser.WEEKENDHOUREND;
    wd_TotalLimit_ = kidUser.HOURLIMIT;
    we_TotalLimit_ = kidUser.WEEKENDHOURLIMIT;
    if (ui::Text* name = view_.kidNameText.get()) name->SetText(kidUser.N.str());
    if (MainMenuManager* m = MainMenuManager::instance.get())
        m->OpenHourSettingsPanel();
    else
        log::Line("No main menu manager to open the hour settings with");
    // Each move reports its position, which replaces the limit by the table's value.
    const std::pair<engine::Ref<HorizontalScrollMenu>*, int> moves[6] = {
        {&view_.wd_Lower, GetDropDownIndex(wd_LowerLimit_, true)},
        {&view_.wd_Upper, GetDropDownIndex(wd_UpperLimit_, false)},
        {&view_.we_Lower, GetDropDownIndex(we_LowerLimit_, true)},
        {&view_.we_Upper, GetDropDownIndex(we_UpperLimit_, false)},
        {&view_.wd_Total, GetTotalLimitIndex(wd_TotalLimit_)},
        {&view_.we_Total, GetTotalLimitIndex(we_TotalLimit_)},
    };
    // All six positions were worked out before the first move, so a handler that rewrites a limit
    // during the loop cannot shift a later picker.
    for (const auto& [menu, index] : moves)
        if (HorizontalScrollMenu* m = menu->get()) m->GoToIndex(index);
}

std::string KidSettingsManager::ParameterString() const {
    // Kid 12 with weekdays 8 to 21, two hours in total, and a free weekend gives
    // a=12&b=8&c=21&d=2&e=0&f=24&g=24.
    return protocol::ParamBuilder()
        .Add("a", kidID_)
        .Add("b", wd_LowerLimit_)
        .Add("c", wd_UpperLimit_)
        .Add("d", wd_TotalLimit_)
        .Add("e", we_LowerLimit_)
        .Add("f", we_UpperLimit_)
        .Add("g", we_TotalLimit_)
        .Str();
}

void KidSettingsManager::SetHourLimits() {
    if (waitForResponse_) return;
    StartTask(SendHourLimits());
}

engine::Task KidSettingsManager::SendHourLimits() {
    // No answer at all: the parent gets the transport message, the panel stays open for
    // another try, and the flag is cleared.
    BusyScope busy(waitForResponse_);
    // Built before the wait, so picker moves made while the request runs do not alter what is sent
    // or logged.
    std::string params = ParameterString();
    log::Line("Sending set hour limit request using parameters: " + params);
    auto answer = co_await Call<protocol::ErrorChecker>(
        NetworkConstants::GetInstance().apiKey_SETKIDUSERHOURLIMITS, params);
    if (!answer) co_return;
    OpenMainPanel();
    if (!answer->err.empty()) log::Line("There was an error");
    log::Line("Hour limits set successfully");
    // The next AdjustSelf overwrites the limits from a kid record, so the records are fetched anew
    // after a save.
    if (KidManager* k = view_.kManager.get()) k->Refresh();
}

}  // namespace ab
