/*
 * Keeps no open flag of its own: the content object's active state decides which way a toggle
 * goes. Content and arrow change first and the layout callback runs last, so the list measures the
 * new state.
 */
#include "ui/dropdown_header.hpp"

#include "engine/core/game_object.hpp"

namespace ab {

bool DropdownHeader::expanded() const {
    ui::RectTransform* c = contentMenu.get();
    // Missing content reads as collapsed, so a toggle then expands.
    return c && c->gameObject().activeSelf();
}

void DropdownHeader::ToggleMenu() {
    if (expanded())
        CollapseMenu();
    else
        ExpandMenu();
}

void DropdownHeader::ExpandMenu() {
    if (ui::RectTransform* c = contentMenu.get()) {
        c->gameObject().SetActive(true);
        c->SetAnchoredPosition({0, 0});
    }
    if (ui::RectTransform* icon = dropDownIcon.get()) icon->SetLocalEulerAngles({0, 0, 180});
    if (onLayoutChanged) onLayoutChanged();
}

void DropdownHeader::CollapseMenu() {
    if (ui::RectTransform* c = contentMenu.get()) c->gameObject().SetActive(false);
    if (ui::RectTransform* icon = dropDownIcon.get()) icon->SetLocalEulerAngles({0, 0, 0});
    if (onLayoutChanged) onLayoutChanged();
}

}  // namespace ab
