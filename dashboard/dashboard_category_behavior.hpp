#pragma once
// DashboardCategoryBehavior: the detail of one skill category for the shown kid: title, icon
// and description, the global rank, two gauges (skill accuracy, competitiveness) whose arrows
// swing to their angles, the games of the category with how often they were played, and the
// criteria text. Opens the full game list and the skill history graph.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "dashboard/dashboard_format.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/math.hpp"
#include "engine/ui/picture.hpp"
#include "protocol/records/dashboard.hpp"

namespace ab {

class GraphCreator;
class MainMenuManager;

class DashboardCategoryBehavior : public engine::Component {
  public:
    static constexpr int kCategoryCount = 5;
    // Builds one game row under `parent`; its first two text labels (in child order) are the
    // description and the count.
    using RowTemplate = std::function<engine::GameObject*(engine::GameObject& parent)>;

    static constexpr float gaugeRotUpperLimit = dashboard::kGaugeRotUpperLimit;
    static constexpr float gaugeRotLowerLimit = dashboard::kGaugeRotLowerLimit;
    static constexpr double kGaugeSwingSeconds = 1.5;

    struct View {
        engine::Ref<engine::GameObject> panel, loading;
        engine::Ref<ui::Text> panelTitleText;
        engine::Ref<ui::Image> categoryImage;
        std::array<ui::Picture, kCategoryCount> categoryIcons;
        engine::Ref<ui::Text> skillDescTitle;
        std::array<engine::Ref<engine::GameObject>, kCategoryCount> skillDescTexts;
        std::vector<engine::Ref<engine::GameObject>> skillList;  // rank and gauges
        engine::Ref<engine::GameObject> notEnoughDataObj;
        engine::Ref<ui::Text> rankTitleText, criteriaText;
        engine::Ref<ui::RectTransform> accuracyArrow, competitiveArrow;
        engine::Ref<engine::GameObject> gameListPanel;
        RowTemplate gameRowTemplate;
        engine::Ref<engine::GameObject> gameListParent, gameListZeroDesc;
        engine::Ref<GraphCreator> graphCreator;
        engine::Ref<MainMenuManager> menu;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // ---- run-time state, read only: what the panel shows (kept after the answer; the graph
    // opens for it), the last answer read, the game rows shown
    int32_t currentKidID() const { return currentKidID_; }
    int32_t currentCategoryID() const { return currentCategoryID_; }
    const std::optional<protocol::UserSkillDetail>& skillDetail() const { return skillDetail_; }
    const std::vector<engine::Ref<engine::GameObject>>& objList() const { return objList_; }

    void AdjustPanel(int32_t kidID, int32_t categoryID);
    void OpenGameListPanel();
    void OpenGraphPanel();
    void ToggleSkillList(bool value);
    void ResetPanel();

    bool GaugeAnimationRunning() const { return IsTaskRunning(gauge_); }
    bool RequestRunning() const { return IsTaskRunning(request_); }

  protected:
    void Start() override;

  private:
    engine::Task GetUserSkillDetail(int32_t id, int32_t category);
    engine::Task RotateGaugeMeter(ui::Quat accuracy, ui::Quat competitiveness);
    double Now() const;

    View view_;
    int32_t currentKidID_ = 0;
    int32_t currentCategoryID_ = 0;
    std::optional<protocol::UserSkillDetail> skillDetail_;
    std::vector<engine::Ref<engine::GameObject>> objList_;
    bool waiting_ = false;  // a skill detail request runs
    engine::TaskHandle request_, gauge_;
};

}  // namespace ab
