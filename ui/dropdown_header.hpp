#pragma once
// DropdownHeader: a collapsible section header (the date groups of the activity detail). Its
// button toggles the content; expanding shows the content at the top of its place and turns the
// arrow by 180 degrees, collapsing hides it and turns the arrow back. After either the list that
// holds the header recomputes its size through onLayoutChanged (set by the list's builder).
#include <functional>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/rect_transform.hpp"

namespace ab {

class DropdownHeader : public engine::Component {
  public:
    engine::Ref<ui::RectTransform> contentMenu;   // the collapsible content
    engine::Ref<ui::RectTransform> dropDownIcon;  // the arrow
    engine::Ref<ui::Text> headerText;
    std::function<void()> onLayoutChanged;

    void ToggleMenu();
    void ExpandMenu();
    void CollapseMenu();
    bool expanded() const;
};

}  // namespace ab
