#pragma once
// GraphCreator: the skill history graph of one kid in one category: a line with one point per
// day on a fixed 0 to 100 scale, the first and the last date under it and how many days it
// shows. The graph page opens only when a non-empty history has arrived.
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/graphics.hpp"
#include "protocol/records/dashboard.hpp"

namespace ab {

class GraphCreator : public engine::Component {
  public:
    struct View {
        engine::Ref<engine::GameObject> graphPanel;
        engine::Ref<ui::Polyline> line;
        engine::Ref<ui::RectTransform> rTransform;  // the plot area; its size fixes the scale
        engine::Ref<ui::Text> dateStart, dateEnd, dateDescText;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // ---- run-time state, read only: the last answer (empty at first), the scale of the graph
    const protocol::GraphData& graphData() const { return graphData_; }
    float xMult() const { return xMult_; }
    float yMult() const { return yMult_; }

    // Drops a running history request of this graph and starts one for this kid and category.
    void AdjustSelf(int32_t kidID, int32_t categoryID);
    bool RequestRunning() const { return IsTaskRunning(request_); }

  private:
    engine::Task GetGraphData(int32_t kidID, int32_t categoryID);

    View view_;
    protocol::GraphData graphData_;
    float xMult_ = 0, yMult_ = 0;
    engine::TaskHandle request_;
};

}  // namespace ab
