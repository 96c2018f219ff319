#pragma once
// KidSettingsManager: the play-hour limits of one kid. Six pickers (carousels whose panels are
// the options of one table) choose the earliest hour, the latest hour and the total hours, for
// weekdays and for the weekend; saving sends the six values and refetches the kid list.
//
// No limit is 0 for a start hour and 24 for an end hour and for a total. A stored value that
// is not in its table opens on "Limitsiz" and is saved as that table's no-limit value.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "protocol/records/kids.hpp"

namespace ab {

class HorizontalScrollMenu;
class KidManager;

class KidSettingsManager : public engine::Component {
  public:
    struct HourOption {
        std::string_view label;
        int32_t value;
    };
    // Label -> value, in picker order.
    static constexpr std::array<HourOption, 6> startHours{
        {{"Limitsiz", 0}, {"6", 6}, {"7", 7}, {"8", 8}, {"9", 9}, {"10", 10}}};
    static constexpr std::array<HourOption, 6> endHours{
        {{"Limitsiz", 24}, {"19", 19}, {"20", 20}, {"21", 21}, {"22", 22}, {"23", 23}}};
    static constexpr std::array<HourOption, 7> totalHours{
        {{"Limitsiz", 24}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}}};

    // ---- provided by the scene
    engine::Ref<HorizontalScrollMenu> wd_Lower, wd_Upper, wd_Total, we_Lower, we_Upper, we_Total;
    engine::Ref<KidManager> kManager;

    // ---- state
    std::optional<protocol::ConnectedKid> connKid;
    int32_t kidID = 0;
    int32_t wd_LowerLimit = 0, wd_UpperLimit = 0, wd_TotalLimit = 0;
    int32_t we_LowerLimit = 0, we_UpperLimit = 0, we_TotalLimit = 0;
    bool waitForResponse = false;

    // Loads a kid's stored limits into the pickers and opens the panel.
    void AdjustSelf(const protocol::ConnectedKid& kidUser);
    // Saves (the panel's save button); ignored while a save runs.
    void SetHourLimits();

    void WDLowerDropdownValueChanged(int newPos);
    void WDUpperDropdownValueChanged(int newPos);
    void WDTotalDropdownValueChanged(int newPos);
    void WELowerDropdownValueChanged(int newPos);
    void WEUpperDropdownValueChanged(int newPos);
    void WETotalDropdownValueChanged(int newPos);

    // Value -> picker position: start hours 6..10 and end hours 19..23 (isStart false), totals
    // 1..6; anything else is position 0 ("Limitsiz").
    static int GetDropDownIndex(int32_t value, bool isStart);
    static int GetTotalLimitIndex(int32_t value);

    // "a=<kid>&b=...&g=..." as it is sent.
    std::string ParameterString() const;

  protected:
    void Start() override;
    void OnDestroy() override;

  private:
    engine::Task SendHourLimits();
    void Subscribe();
    void Unsubscribe();

    struct Listener {
        engine::Ref<HorizontalScrollMenu> menu;
        int id;
    };
    std::array<std::optional<Listener>, 6> listeners_;
    bool subscribed_ = false;
};

}  // namespace ab
