#pragma once
// DashboardFavorites: one row of the favourites page: the rank, the description, and for
// books, songs and films a button that plays the item.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/selectables.hpp"

namespace ab {

class DashboardFavorites : public engine::Component {
  public:
    using PlayHook = std::function<void(int32_t category, const std::string& key)>;

    // ---- provided by the row template
    engine::Ref<ui::Text> rankText, descText;
    engine::Ref<ui::Button> button;
    engine::Ref<engine::GameObject> playIcon;  // optional: shown on rows that play

    std::string favInfo;  // the item key that playback needs
    int32_t categoryID = 0;
    // Plays the item; none until a video player is wired (a tap then only logs).
    PlayHook playVideo;

    void AdjustSelf(int rank, const std::string& desc, const std::string& info, int category);
    void TaskOnClick();

  protected:
    void OnDestroy() override;

  private:
    int clickListener_ = -1;
};

}  // namespace ab
