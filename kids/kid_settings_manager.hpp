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
#include "engine/core/signal.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/graphics.hpp"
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

    // The six pickers and the kid list, given once by the scene (all required).
    struct View {
        engine::Ref<HorizontalScrollMenu> wd_Lower, wd_Upper, wd_Total, we_Lower, we_Upper,
            we_Total;
        engine::Ref<KidManager> kManager;
        // Optional: names the kid whose hours the sheet shows.
        engine::Ref<ui::Text> kidNameText;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // ---- run-time state, read only
    const std::optional<protocol::ConnectedKid>& connKid() const { return connKid_; }
    int32_t kidID() const { return kidID_; }
    int32_t wd_LowerLimit() const { return wd_LowerLimit_; }
    int32_t wd_UpperLimit() const { return wd_UpperLimit_; }
    int32_t wd_TotalLimit() const { return wd_TotalLimit_; }
    int32_t we_LowerLimit() const { return we_LowerLimit_; }
    int32_t we_UpperLimit() const { return we_UpperLimit_; }
    int32_t we_TotalLimit() const { return we_TotalLimit_; }
    bool waitForResponse() const { return waitForResponse_; }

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

    View view_;
    std::optional<protocol::ConnectedKid> connKid_;
    int32_t kidID_ = 0;
    int32_t wd_LowerLimit_ = 0, wd_UpperLimit_ = 0, wd_TotalLimit_ = 0;
    int32_t we_LowerLimit_ = 0, we_UpperLimit_ = 0, we_TotalLimit_ = 0;
    bool waitForResponse_ = false;
    std::array<engine::Subscription, 6> listeners_;
    bool subscribed_ = false;
};

}  // namespace ab
