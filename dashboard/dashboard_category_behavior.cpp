/*
 * Fills the detail panel of one skill category from a service answer. AdjustPanel clears the
 * previous category, remembers the kid and category, and starts GetUserSkillDetail, which waits
 * for the record, shows rank and gauges, then builds the game rows one per frame. The arrows swing
 * in a task of their own, so rows appear while they move. SetView has to come first, as the other
 * methods work on view_. The remembered ids also serve OpenGraphPanel.
 */
#include "dashboard/dashboard_category_behavior.hpp"

#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "dashboard/dashboard_format.hpp"
#include "dashboard/graph_creator.hpp"
#include "dashboard/widget_ops.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "protocol/params.hpp"
#include "shell/main_menu_manager.hpp"

namespace ab {

using dashboard::SetLabel;
using dashboard::SetShown;

namespace {

// Does nothing when the arrow is unset or gone.
void SetRotation(const engine::Ref<ui::RectTransform>& rt, ui::Quat q) {
    if (ui::RectTransform* r = rt.get()) r->SetLocalRotation(q);
}

}  // namespace

// A missing part is reported but the view is stored all the same, which is why later code still
// tests widgets before using them.
void DashboardCategoryBehavior::SetView(View view) {
    ViewCheck check("DashboardCategoryBehavior");
    check.Require("panel", view.panel)
        .Require("loading", view.loading)
        .Require("panelTitleText", view.panelTitleText)
        .Require("categoryImage", view.categoryImage)
        .Require("skillDescTitle", view.skillDescTitle)
        .Require("skillList", view.skillList)
        .Require("notEnoughDataObj", view.notEnoughDataObj)
        .Require("rankTitleText", view.rankTitleText)
        .Require("criteriaText", view.criteriaText)
        .Require("accuracyArrow", view.accuracyArrow)
        .Require("competitiveArrow", view.competitiveArrow)
        .Require("gameListPanel", view.gameListPanel)
        .Require("gameRowTemplate", view.gameRowTemplate)
        .Require("gameListParent", view.gameListParent)
        .Require("gameListZeroDesc", view.gameListZeroDesc)
        .Require("graphCreator", view.graphCreator)
        .Require("menu", view.menu);
    // Checked slot by slot under one name, so two missing descriptions give two reports.
    for (const auto& d : view.skillDescTexts) check.Require("skillDescTexts", d);
    // A picture is held by value, so a null pointer stands in for an empty one to fit the pointer
    // overload of Require.
    for (const auto& icon : view.categoryIcons)
        check.Require("categoryIcons", icon ? &icon : nullptr);
    view_ = std::move(view);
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

// Opens for the ids of the last AdjustPanel call; both are 0 before the first.
void DashboardCategoryBehavior::OpenGraphPanel() {
    if (GraphCreator* g = view_.graphCreator.get())
        g->AdjustSelf(currentKidID_, currentCategoryID_);
}

// Tasks are stopped before the reset so that an old gauge swing or row loop cannot write into the
// new category's panel. The panel stays hidden until a usable answer arrives. Ending the old
// request may hide the loading sign through its BusyScope; the new request's scope shows it again.
void DashboardCategoryBehavior::AdjustPanel(int32_t kidID, int32_t categoryID) {
    if (MainMenuManager* m = view_.menu.get()) m->OpenDashDetailsPanel();
    SetShown(view_.panel, false);
    SetShown(view_.loading, true);
    // Also drops the answer of a category opened before this one.
    StopAllTasks();
    ResetPanel();
    currentKidID_ = kidID;
    currentCategoryID_ = categoryID;
    SetLabel(view_.skillDescTitle, "");
    for (const auto& d : view_.skillDescTexts) SetShown(d, false);
    if (const char* title = dashboard::SkillCategoryTitle(categoryID)) {
        // Category ids start at 1 and the arrays at 0: category 1 uses slot 0, category 5 slot 4.
        // The index is not checked here, so only ids from 1 to kCategoryCount may have a title.
        auto index = static_cast<std::size_t>(categoryID - 1);
        SetLabel(view_.panelTitleText, title);
        SetLabel(view_.skillDescTitle, title);
        if (ui::Image* img = view_.categoryImage.get()) img->SetPicture(view_.categoryIcons[index]);
        SetShown(view_.skillDescTexts[index], true);
    }
    request_ = StartTask(GetUserSkillDetail(currentKidID_, currentCategoryID_));
}

engine::Task DashboardCategoryBehavior::GetUserSkillDetail(int32_t id, int32_t category) {
    std::string params = protocol::ParamBuilder().Add("a", id).Add("b", category).Str();
    log::Line("Skill detail parameters: " + params);
    BusyScope busy(waiting_, view_.loading);
    auto result = co_await Call<protocol::UserSkillDetail>(
        NetworkConstants::GetInstance().apiKey_GETKIDSKILLGROUPDTL, params);
    // Ended here and not by the destructor, because the row loop below runs over many frames and
    // the loading sign would stay up throughout.
    busy.End();
    if (!result) co_return;  // the parent sees the transport's message
    skillDetail_ = std::move(result.record);
    // Refers into skillDetail_ across the frame waits below. This holds because AdjustPanel stops
    // this task before starting one that could replace the record.
    protocol::UserSkillDetail& detail = *skillDetail_;
    // Call was not asked to show service errors, so a record with a non-empty err arrives as a
    // success and is handled here, with a return to the main panel.
    if (!detail.err.empty()) {
        if (MainMenuManager* m = view_.menu.get()) m->OpenMainPanel();
        ShowMessage(detail.err.str());
        co_return;
    }
    std::string why;
    // A failed preparation is only logged; the panel goes on with what could be read.
    if (!detail.PrepareObject(&why)) log::Line("Skill detail partly unreadable: " + why);
    SetShown(view_.panel, true);
    // An empty rank means too little data: the rank and gauges give way to the notice, but the
    // game list is still built.
    if (detail.globalRank.empty()) {
        ToggleSkillList(false);
        SetShown(view_.notEnoughDataObj, true);
    } else {
        ToggleSkillList(true);
        SetShown(view_.notEnoughDataObj, false);
        SetLabel(view_.rankTitleText, detail.globalRank.str());
        float accuracy = dashboard::GaugeAngle(detail.skillAccuracy);
        float competitiveness = dashboard::GaugeAngle(detail.competitiveness);
        // Two swings at once would both turn the same arrows.
        StopTask(gauge_);
        gauge_ = StartTask(
            RotateGaugeMeter(ui::Quat::RotationZ(accuracy), ui::Quat::RotationZ(competitiveness)));
    }
    // Rows of the previous answer go only now, once a new usable one is there.
    for (auto& obj : objList_) engine::Destroy(obj);
    objList_.clear();
    bool zeroSeen = false;
    engine::GameObject* parent = view_.gameListParent.get();
    // A copy: the rows are made over several frames.
    const std::vector<protocol::UserSkillGameCount> games = detail.skillGames;
    for (const protocol::UserSkillGameCount& game : games) {
        // Without a parent or a template no row is made, and the loop still takes one frame per
        // game.
        engine::GameObject* row =
            parent && view_.gameRowTemplate ? view_.gameRowTemplate(*parent) : nullptr;
        if (row) {
            std::vector<ui::Text*> labels = row->GetComponentsInChildren<ui::Text>(true);
            if (labels.size() >= 2) {
                labels[0]->SetText(game.GAMEDESC.str());
                if (game.GAMECOUNT != 0) {
                    labels[1]->SetText(std::to_string(game.GAMECOUNT));
                } else {
                    // A game never played shows a red "0*", and the flag reveals the explanatory
                    // note after the last row.
                    labels[1]->SetText("0*");
                    labels[1]->SetColor(ui::Color{1, 0, 0, 1});
                    zeroSeen = true;
                }
            }
            // Kept even when the row has too few labels, so the next answer can destroy it.
            objList_.emplace_back(row);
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
        // The share of the remaining angle to cover in this frame, not of the whole swing: at 0.3
        // s of 1.5 it is 0.2, at 0.75 s it is 0.5.
        float t = static_cast<float>((Now() - start) / kGaugeSwingSeconds);
        // Each step starts from the rotation reached so far, so the arrows slow down near the
        // target.
        if ((a = view_.accuracyArrow.get()))
            a->SetLocalRotation(ui::Slerp(a->localRotation(), accuracy, t));
        if ((c = view_.competitiveArrow.get()))
            c->SetLocalRotation(ui::Slerp(c->localRotation(), competitiveness, t));
        co_await engine::NextFrame{};
    }
    // The loop ends with t still below 1, so the exact target is set here.
    SetRotation(view_.accuracyArrow, accuracy);
    SetRotation(view_.competitiveArrow, competitiveness);
}

}  // namespace ab
