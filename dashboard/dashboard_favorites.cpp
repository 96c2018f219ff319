/*
 * Fills one favourites row and plays its item on a tap. AdjustSelf stores the key and category
 * that TaskOnClick later hands to the play hook.
 */
#include "dashboard/dashboard_favorites.hpp"

#include "common/log.hpp"
#include "dashboard/dashboard_format.hpp"
#include "engine/core/game_object.hpp"

namespace ab {

void DashboardFavorites::AdjustSelf(int rank, const std::string& desc, const std::string& info,
                                    int category) {
    if (ui::Text* t = rankText.get()) t->SetText(std::to_string(rank));
    if (ui::Text* t = descText.get()) t->SetText(desc);
    favInfo_ = info;
    categoryID_ = category;
    bool playable = dashboard::IsPlayableFavoriteCategory(category);
    if (engine::GameObject* icon = playIcon.get()) icon->SetActive(playable);
    ui::Button* b = button.get();
    if (!b) return;
    // A row can be filled again, so the old listener goes first; a row that is no longer playable
    // then keeps none.
    click_.Reset();
    b->SetInteractable(playable);
    if (playable) click_ = b->onClick.AddListener([this] { TaskOnClick(); });
}

void DashboardFavorites::TaskOnClick() {
    // Repeats the category test because this method is public and can be called without the
    // button.
    if (!dashboard::IsPlayableFavoriteCategory(categoryID_)) return;
    if (favInfo_.empty()) {
        log::Line("Favourite without an item key; nothing to play");
        return;
    }
    if (!playVideo_) {
        log::Line("No video player to play favourite of category " + std::to_string(categoryID_));
        return;
    }
    playVideo_(categoryID_, favInfo_);
}

}  // namespace ab
