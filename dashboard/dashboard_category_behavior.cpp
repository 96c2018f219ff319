#include "dashboard/dashboard_category_behavior.hpp"

#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "dashboard/dashboard_format.hpp"
#include "dashboard/graph_creator.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "protocol/params.hpp"
#include "shell/main_menu_manager.hpp"

namespace ab {

namespace {

void SetShown(const engine::Ref<engine::GameObject>& go, bool shown) {
    if (engine::GameObject* g = go.get()) g->SetActive(shown);
}

void SetLabel(const engine::Ref<ui::Text>& label, const std::string& text) {
    if (ui::Text* t = label.get()) t->SetText(text);
}

void SetRotation(const engine::Ref<ui::RectTransform>& rt, ui::Quat q) {
    if (ui::RectTransform* r = rt.get()) r->SetLocalRotation(q);
}

}  // namespace

bool DashboardCategoryBehavior::SetView(View view) {
    view_ = std::move(view);
    bool ok = true;
    auto need = [&](bool present, const char* name) {
        if (present) return;
        log::Line(std::string("DashboardCategoryBehavior view is missing ") + name);
        ok = false;
    };
    need(static_cast<bool>(view_.panel), "panel");
    need(static_cast<bool>(view_.loading), "loading");
    need(static_cast<bool>(view_.panelTitleText), "panelTitleText");
    need(static_cast<bool>(view_.categoryImage), "categoryImage");
    for (const auto& icon : view_.categoryIcons) need(static_cast<bool>(icon), "categoryIcons");
    need(static_cast<bool>(view_.skillDescTitle), "skillDescTitle");
    for (const auto& d : view_.skillDescTexts) need(static_cast<bool>(d), "skillDescTexts");
    need(!view_.skillList.empty(), "skillList");
    need(static_cast<bool>(view_.notEnoughDataObj), "notEnoughDataObj");
    need(static_cast<bool>(view_.rankTitleText), "rankTitleText");
    need(static_cast<bool>(view_.criteriaText), "criteriaText");
    need(static_cast<bool>(view_.accuracyArrow), "accuracyArrow");
    need(static_cast<bool>(view_.competitiveArrow), "competitiveArrow");
    need(static_cast<bool>(view_.gameListPanel), "gameListPanel");
    need(static_cast<bool>(view_.gameRowTemplate), "gameRowTemplate");
    need(static_cast<bool>(view_.gameListParent), "gameListParent");
    need(static_cast<bool>(view_.gameListZeroDesc), "gameListZeroDesc");
    need(static_cast<bool>(view_.graphCreator), "graphCreator");
    need(static_cast<bool>(view_.menu), "menu");
    return ok;
}

void DashboardCategoryBehavior::Start() {
    SetShown(view_.loading, false);
}

double DashboardCategoryBehavior::Now() const {
    return engine().time().time();
}

void DashboardCategoryBehavior::ToggleSkillList(bool value) {
    for (const auto& obj : view_.skillList) SetShown(obj, value);
}

void DashboardCategoryBehavior::ResetPanel() {
    SetLabel(view_.rankTitleText, "%-");
    SetLabel(view_.criteriaText, "...");
    SetRotation(view_.accuracyArrow, ui::Quat::Identity());
}

void DashboardCategoryBehavior::OpenGameListPanel() {
    SetShown(view_.gameListPanel, true);
}

void DashboardCategoryBehavior::OpenGraphPanel() {
    if (GraphCreator* g = view_.graphCreator.get()) g->AdjustSelf(currentKidID, currentCategoryID);
}

void DashboardCategoryBehavior::AdjustPanel(int32_t kidID, int32_t categoryID) {
    if (MainMenuManager* m = view_.menu.get()) m->OpenDashDetailsPanel();
    SetShown(view_.panel, false);
    SetShown(view_.loading, true);
    // Also drops the answer of a category opened before this one.
    StopAllTasks();
    ResetPanel();
    currentKidID = kidID;
    currentCategoryID = categoryID;
    SetLabel(view_.skillDescTitle, "");
    for (const auto& d : view_.skillDescTexts) SetShown(d, false);
    if (const char* title = dashboard::SkillCategoryTitle(categoryID)) {
        auto index = static_cast<std::size_t>(categoryID - 1);
        SetLabel(view_.panelTitleText, title);
        SetLabel(view_.skillDescTitle, title);
        if (ui::Image* img = view_.categoryImage.get()) img->SetPicture(view_.categoryIcons[index]);
        SetShown(view_.skillDescTexts[index], true);
    }
    request_ = StartTask(GetUserSkillDetail(currentKidID, currentCategoryID));
}

engine::Task DashboardCategoryBehavior::GetUserSkillDetail(int32_t id, int32_t category) {
    SetShown(view_.loading, true);
    std::string params = protocol::ParamBuilder().Add("a", id).Add("b", category).Str();
    log::Line("Skill detail parameters: " + params);
    ServiceCall<protocol::UserSkillDetail> call;
    waiting_ = true;
    call.Busy(waiting_, view_.loading);
    co_await call.Send(NetworkConstants::GetInstance().apiKey_GETKIDSKILLGROUPDTL, params);
    if (!call.ok()) co_return;  // the parent sees the transport's message
    waiting_ = false;
    SetShown(view_.loading, false);
    skillDetail = std::move(call.record());
    protocol::UserSkillDetail& detail = *skillDetail;
    if (!detail.err.empty()) {
        if (MainMenuManager* m = view_.menu.get()) m->OpenMainPanel();
        ShowMessage(detail.err.str());
        co_return;
    }
    std::string why;
    if (!detail.PrepareObject(&why)) log::Line("Skill detail partly unreadable: " + why);
    SetShown(view_.panel, true);
    if (detail.globalRank.empty()) {
        ToggleSkillList(false);
        SetShown(view_.notEnoughDataObj, true);
    } else {
        ToggleSkillList(true);
        SetShown(view_.notEnoughDataObj, false);
        SetLabel(view_.rankTitleText, detail.globalRank.str());
        float accuracy = dashboard::GaugeAngle(detail.skillAccuracy);
        float competitiveness = dashboard::GaugeAngle(detail.competitiveness);
        StopTask(gauge_);
        gauge_ = StartTask(
            RotateGaugeMeter(ui::Quat::RotationZ(accuracy), ui::Quat::RotationZ(competitiveness)));
    }
    for (auto& obj : objList) engine::Destroy(obj);
    objList.clear();
    bool zeroSeen = false;
    engine::GameObject* parent = view_.gameListParent.get();
    // A copy: the rows are made over several frames.
    const std::vector<protocol::UserSkillGameCount> games = detail.skillGames;
    for (const protocol::UserSkillGameCount& game : games) {
        engine::GameObject* row =
            parent && view_.gameRowTemplate ? view_.gameRowTemplate(*parent) : nullptr;
        if (row) {
            std::vector<ui::Text*> labels = row->GetComponentsInChildren<ui::Text>(true);
            if (labels.size() >= 2) {
                labels[0]->SetText(game.GAMEDESC.str());
                if (game.GAMECOUNT != 0) {
                    labels[1]->SetText(std::to_string(game.GAMECOUNT));
                } else {
                    labels[1]->SetText("0*");
                    labels[1]->SetColor(ui::Color{1, 0, 0, 1});
                    zeroSeen = true;
                }
            }
            objList.emplace_back(row);
        }
        co_await engine::NextFrame{};
    }
    SetShown(view_.gameListZeroDesc, zeroSeen);
    SetLabel(view_.criteriaText, detail.criteria.str());
}

engine::Task DashboardCategoryBehavior::RotateGaugeMeter(ui::Quat accuracy,
                                                         ui::Quat competitiveness) {
    ui::RectTransform* a = view_.accuracyArrow.get();
    ui::RectTransform* c = view_.competitiveArrow.get();
    if (a) a->SetLocalRotation(ui::Quat::Identity());
    if (c) c->SetLocalRotation(ui::Quat::Identity());
    double start = Now();
    while (Now() - start < kGaugeSwingSeconds) {
        float t = static_cast<float>((Now() - start) / kGaugeSwingSeconds);
        // Each step starts from the rotation reached so far, so the arrows slow down near the
        // target.
        if ((a = view_.accuracyArrow.get()))
            a->SetLocalRotation(ui::Slerp(a->localRotation(), accuracy, t));
        if ((c = view_.competitiveArrow.get()))
            c->SetLocalRotation(ui::Slerp(c->localRotation(), competitiveness, t));
        co_await engine::NextFrame{};
    }
    SetRotation(view_.accuracyArrow, accuracy);
    SetRotation(view_.competitiveArrow, competitiveness);
}

}  // namespace ab
