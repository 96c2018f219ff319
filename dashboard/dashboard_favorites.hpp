#pragma once
// DashboardFavorites: one row of the favourites page: the rank, the description, and for
// books, songs and films a button that plays the item.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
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

    // Plays the item; none until a video player is wired (a tap then only logs).
    void SetPlayVideo(PlayHook hook) { playVideo_ = std::move(hook); }

    const std::string& favInfo() const { return favInfo_; }  // the item key playback needs
    int32_t categoryID() const { return categoryID_; }

    void AdjustSelf(int rank, const std::string& desc, const std::string& info, int category);
    void TaskOnClick();

  private:
    std::string favInfo_;
    int32_t categoryID_ = 0;
    PlayHook playVideo_;
    engine::Subscription click_;
};

}  // namespace ab
