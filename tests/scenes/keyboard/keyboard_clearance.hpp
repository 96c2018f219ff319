#pragma once
// Whether a field tapped by a finger, and the button that sends its form, lie between the
// on-screen keyboard and the top of the screen once the form has slid.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "engine/core/game_object.hpp"
#include "engine/ui/keyboard.hpp"
#include "engine/ui/selectables.hpp"
#include "engine/ui/ui_test_app.hpp"

namespace ab::test_support {

// The lowest and highest canvas y of an object's rectangle (0 at the bottom of the screen).
inline std::pair<float, float> CanvasSpan(engine::GameObject* g) {
    float lo = 1e9f, hi = -1e9f;
    for (const ui::Vec3& c : ui::RectOf(g)->GetWorldCorners()) {
        float y = c.y * ui::kCanvasUnitsPerWorldUnit + 960;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    return {lo, hi};
}

// Taps `field` (a path) with a finger, lets the slide end and checks it and `button`.
inline void ExpectClearOfKeyboard(ui::UiTestApp& app, const std::string& field,
                                  engine::GameObject* button) {
    ASSERT_EQ(app.TapPath(field), "") << field;
    auto* f = app.FindPath(field)->GetComponent<ui::InputField>();
    ASSERT_TRUE(ui::OnScreenKeyboard::IsOpenFor(f)) << field;
    app.RunFor(0.3);
    ASSERT_NE(button, nullptr) << field;
    for (engine::GameObject* g : {&f->gameObject(), button}) {
        auto [lo, hi] = CanvasSpan(g);
        EXPECT_GE(lo, ui::OnScreenKeyboard::kHeight) << field << ": " << g->name();
        EXPECT_LE(hi, 1920) << field << ": " << g->name();
    }
}

}  // namespace ab::test_support
