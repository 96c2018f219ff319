/*
 * Fetches a kid's history for one category and turns the reply into a line, two date labels and a
 * caption. AdjustSelf starts the coroutine GetGraphData, which blanks the old line, waits for the
 * service and then draws with the widgets given to SetView. The last reply and scale stay in
 * members, so they outlive the request.
 */
#include "dashboard/graph_creator.hpp"

#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "dashboard/dashboard_format.hpp"
#include "dashboard/widget_ops.hpp"
#include "protocol/params.hpp"

namespace ab {

using dashboard::SetLabel;
using dashboard::SetShown;

namespace {

constexpr const char* kNoHistory = "Yeterli veri bulunamadı!";

}  // namespace

void GraphCreator::SetView(View view) {
    ViewCheck("GraphCreator")
        .Require("graphPanel", view.graphPanel)
        .Require("line", view.line)
        .Require("rTransform", view.rTransform)
        .Require("dateStart", view.dateStart)
        .Require("dateEnd", view.dateEnd)
        .Require("dateDescText", view.dateDescText);
    view_ = std::move(view);
}

void GraphCreator::AdjustSelf(int32_t kidID, int32_t categoryID) {
    // Stopping the earlier request first keeps a late reply for another kid or category from
    // drawing over this one.
    StopTask(request_);
    request_ = StartTask(GetGraphData(kidID, categoryID));
}

engine::Task GraphCreator::GetGraphData(int32_t kidID, int32_t categoryID) {
    // The pointer is scoped to this statement; the line is looked up again after the wait.
    if (ui::Polyline* l = view_.line.get()) l->SetPositionCount(0);
    std::string params = protocol::ParamBuilder().Add("a", kidID).Add("b", categoryID).Str();
    auto answer = co_await Call<protocol::GraphData>(
        NetworkConstants::GetInstance().apiKey_GETUSERSKILLGROUPLOG, params);
    if (!answer) co_return;  // the parent sees the transport's message
    graphData_ = std::move(*answer);
    // The reply is already stored, so graphData() exposes its err while the panel and labels stay
    // untouched.
    if (!graphData_.err.empty()) co_return;
    std::string why;
    // A partial failure is only logged; whatever reached graphValues is still drawn.
    if (!graphData_.PrepareObject(&why)) log::Line("Skill history partly unreadable: " + why);
    const std::size_t n = graphData_.graphValues.size();
    if (n < 1) {
        ShowMessage(kNoHistory);
        co_return;
    }
    if (engine::GameObject* p = view_.graphPanel.get()) p->SetActive(true);
    ui::Polyline* line = view_.line.get();
    if (line) line->SetPositionCount(static_cast<int>(n));
    SetLabel(view_.dateStart, "");
    SetLabel(view_.dateEnd, "");
    SetLabel(view_.dateDescText, "");
    ui::Vec2 size = view_.rTransform ? view_.rTransform.get()->size() : ui::Vec2{};
    dashboard::GraphScale scale = dashboard::GraphScaleFor(n, size.x, size.y);
    xMult_ = scale.xMult;
    yMult_ = scale.yMult;
    // n is at least 1 here, so front() and back() exist; with n = 1 both labels show the same
    // date.
    SetLabel(view_.dateStart, graphData_.graphValues.front().LOGDATE.str());
    SetLabel(view_.dateEnd, graphData_.graphValues.back().LOGDATE.str());
    SetLabel(view_.dateDescText, dashboard::GraphCaption(n));
    if (line) line->SetPositions(dashboard::GraphPoints(graphData_.graphValues, scale));
}

}  // namespace ab
