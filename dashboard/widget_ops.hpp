#pragma once
// Small writes to a view's parts that tolerate a part gone with its object (a checked handle
// reads as none then).
#include <string>

#include "engine/core/game_object.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/rect_transform.hpp"

namespace ab::dashboard {

inline void SetShown(const engine::Ref<engine::GameObject>& go, bool shown) {
    if (engine::GameObject* g = go.get()) g->SetActive(shown);
}

inline void SetLabel(const engine::Ref<ui::Text>& label, const std::string& text) {
    if (ui::Text* t = label.get()) t->SetText(text);
}

}  // namespace ab::dashboard
