#include "dashboard/graph_creator.hpp"

#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "dashboard/dashboard_format.hpp"
#include "protocol/params.hpp"

namespace ab {

namespace {

constexpr const char* kNoHistory = "Yeterli veri bulunamadı!";

void SetLabel(const engine::Ref<ui::Text>& label, const std::string& text) {
    if (ui::Text* t = label.get()) t->SetText(text);
}

}  // namespace

bool GraphCreator::SetView(View view) {
    view_ = std::move(view);
    bool ok = true;
    auto need = [&](bool present, const char* name) {
        if (present) return;
        log::Line(std::string("GraphCreator view is missing ") + name);
        ok = false;
    };
    need(static_cast<bool>(view_.graphPanel), "graphPanel");
    need(static_cast<bool>(view_.line), "line");
    need(static_cast<bool>(view_.rTransform), "rTransform");
    need(static_cast<bool>(view_.dateStart), "dateStart");
    need(static_cast<bool>(view_.dateEnd), "dateEnd");
    need(static_cast<bool>(view_.dateDescText), "dateDescText");
    return ok;
}

void GraphCreator::AdjustSelf(int32_t kidID, int32_t categoryID) {
    StopTask(request_);
    request_ = StartTask(GetGraphData(kidID, categoryID));
}

engine::Task GraphCreator::GetGraphData(int32_t kidID, int32_t categoryID) {
    if (ui::Polyline* l = view_.line.get()) l->SetPositionCount(0);
    ServiceCall<protocol::GraphData> call;
    co_await call.Send(NetworkConstants::GetInstance().apiKey_GETUSERSKILLGROUPLOG,
                       protocol::ParamBuilder().Add("a", kidID).Add("b", categoryID).Str());
    if (!call.ok()) co_return;  // the parent sees the transport's message
    graphData = std::move(call.record());
    if (!graphData.err.empty()) co_return;
    std::string why;
    if (!graphData.PrepareObject(&why)) log::Line("Skill history partly unreadable: " + why);
    const std::size_t n = graphData.graphValues.size();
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
    xMult = scale.xMult;
    yMult = scale.yMult;
    SetLabel(view_.dateStart, graphData.graphValues.front().LOGDATE.str());
    SetLabel(view_.dateEnd, graphData.graphValues.back().LOGDATE.str());
    SetLabel(view_.dateDescText, dashboard::GraphCaption(n));
    if (line) line->SetPositions(dashboard::GraphPoints(graphData.graphValues, scale));
}

}  // namespace ab
