#include "kids/kid_settings_manager.hpp"

#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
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
        log::Line("Hour picker position out of range: " + std::to_string(pos));
        return;
    }
    limit = table[static_cast<std::size_t>(pos)].value;
}

void OpenMainPanel() {
    if (MainMenuManager* m = MainMenuManager::instance.get()) m->OpenMainPanel();
}

}  // namespace

void KidSettingsManager::WDLowerDropdownValueChanged(int p) {
    Pick(startHours, p, wd_LowerLimit);
}
void KidSettingsManager::WDUpperDropdownValueChanged(int p) {
    Pick(endHours, p, wd_UpperLimit);
}
void KidSettingsManager::WDTotalDropdownValueChanged(int p) {
    Pick(totalHours, p, wd_TotalLimit);
}
void KidSettingsManager::WELowerDropdownValueChanged(int p) {
    Pick(startHours, p, we_LowerLimit);
}
void KidSettingsManager::WEUpperDropdownValueChanged(int p) {
    Pick(endHours, p, we_UpperLimit);
}
void KidSettingsManager::WETotalDropdownValueChanged(int p) {
    Pick(totalHours, p, we_TotalLimit);
}

int KidSettingsManager::GetDropDownIndex(int32_t value, bool isStart) {
    if (isStart) return value >= 6 && value <= 10 ? value - 5 : 0;
    return value >= 19 && value <= 23 ? value - 18 : 0;
}

int KidSettingsManager::GetTotalLimitIndex(int32_t value) {
    return value >= 1 && value <= 6 ? value : 0;
}

void KidSettingsManager::Start() {
    Subscribe();
}

void KidSettingsManager::OnDestroy() {
    Unsubscribe();
}

void KidSettingsManager::Subscribe() {
    if (subscribed_) return;
    subscribed_ = true;
    using Handler = void (KidSettingsManager::*)(int);
    const std::pair<engine::Ref<HorizontalScrollMenu>*, Handler> links[6] = {
        {&wd_Lower, &KidSettingsManager::WDLowerDropdownValueChanged},
        {&wd_Upper, &KidSettingsManager::WDUpperDropdownValueChanged},
        {&we_Lower, &KidSettingsManager::WELowerDropdownValueChanged},
        {&we_Upper, &KidSettingsManager::WEUpperDropdownValueChanged},
        {&wd_Total, &KidSettingsManager::WDTotalDropdownValueChanged},
        {&we_Total, &KidSettingsManager::WETotalDropdownValueChanged},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        HorizontalScrollMenu* menu = links[i].first->get();
        if (!menu) continue;
        Handler h = links[i].second;
        int id = menu->OnValueChangedEvent.AddListener([this, h](int pos) { (this->*h)(pos); });
        listeners_[i] = Listener{*links[i].first, id};
    }
}

void KidSettingsManager::Unsubscribe() {
    for (auto& l : listeners_) {
        if (l)
            if (HorizontalScrollMenu* m = l->menu.get())
                m->OnValueChangedEvent.RemoveListener(l->id);
        l.reset();
    }
    subscribed_ = false;
}

void KidSettingsManager::AdjustSelf(const protocol::ConnectedKid& kidUser) {
    // Opened before this object's first frame: the pickers must still report to it.
    Subscribe();
    connKid = kidUser;
    kidID = kidUser.I;
    wd_LowerLimit = kidUser.HOURSTART;
    wd_UpperLimit = kidUser.HOUREND;
    we_LowerLimit = kidUser.WEEKENDHOURSTART;
    we_UpperLimit = kidUser.WEEKENDHOUREND;
    wd_TotalLimit = kidUser.HOURLIMIT;
    we_TotalLimit = kidUser.WEEKENDHOURLIMIT;
    if (MainMenuManager* m = MainMenuManager::instance.get())
        m->OpenHourSettingsPanel();
    else
        log::Line("No main menu manager to open the hour settings with");
    // Each move reports its position, which replaces the limit by the table's value.
    const std::pair<engine::Ref<HorizontalScrollMenu>*, int> moves[6] = {
        {&wd_Lower, GetDropDownIndex(wd_LowerLimit, true)},
        {&wd_Upper, GetDropDownIndex(wd_UpperLimit, false)},
        {&we_Lower, GetDropDownIndex(we_LowerLimit, true)},
        {&we_Upper, GetDropDownIndex(we_UpperLimit, false)},
        {&wd_Total, GetTotalLimitIndex(wd_TotalLimit)},
        {&we_Total, GetTotalLimitIndex(we_TotalLimit)},
    };
    for (const auto& [menu, index] : moves)
        if (HorizontalScrollMenu* m = menu->get()) m->GoToIndex(index);
}

std::string KidSettingsManager::ParameterString() const {
    return protocol::ParamBuilder()
        .Add("a", kidID)
        .Add("b", wd_LowerLimit)
        .Add("c", wd_UpperLimit)
        .Add("d", wd_TotalLimit)
        .Add("e", we_LowerLimit)
        .Add("f", we_UpperLimit)
        .Add("g", we_TotalLimit)
        .Str();
}

void KidSettingsManager::SetHourLimits() {
    if (waitForResponse) return;
    StartTask(SendHourLimits());
}

engine::Task KidSettingsManager::SendHourLimits() {
    waitForResponse = true;
    std::string params = ParameterString();
    log::Line("Sending set hour limit request using parameters: " + params);
    ServiceCall<protocol::ErrorChecker> call;
    // No answer at all: the parent gets the transport message, the panel stays open for
    // another try, and the flag is cleared.
    call.Busy(waitForResponse);
    std::string route = NetworkConstants::GetInstance().apiKey_SETKIDUSERHOURLIMITS;
    co_await call.Send(route, params);
    if (!call.ok()) co_return;
    OpenMainPanel();
    if (!call.record().err.empty()) log::Line("There was an error");
    log::Line("Hour limits set successfully");
    if (KidManager* k = kManager.get()) k->Refresh();
    waitForResponse = false;
}

}  // namespace ab
