#pragma once
// Ready-made widgets in the app's look, for screens built in code. Each returns the main
// component; its object is named `name` under `parent` and has a RectTransform to place.
//
//   GameObject* root = ui::MakeCanvas(engine, "Login");
//   auto* card = ui::MakePanel(root, "Card", palette::kCard, 32);
//   RectOf(&card->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 700});
//   auto* title = ui::MakeText(&card->gameObject(), "Title", "Giriş", 56);
//   auto* ok = ui::MakeButton(&card->gameObject(), "Ok", "Tamam");
//   ok->onClick.Bind([] { ... });
#include <string>

#include "engine/core/engine.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/selectables.hpp"

namespace ab::ui {

enum class ButtonStyle { Primary, Secondary, Flat };

// A root canvas object with a full-screen background colour.
engine::GameObject* MakeCanvas(engine::Engine& e, const std::string& name,
                               Color background = palette::kBackground);
// A child object with only a RectTransform (stretched over the parent).
engine::GameObject* MakeObject(engine::GameObject* parent, const std::string& name);
// A rounded card or plain panel (an Image without picture), stretched over the parent.
Image* MakePanel(engine::GameObject* parent, const std::string& name, Color color,
                 float cornerRadius = 0, float shadowBlur = 0);
Image* MakeImage(engine::GameObject* parent, const std::string& name, Picture picture,
                 Vec2 size = {96, 96});
Text* MakeText(engine::GameObject* parent, const std::string& name, const std::string& text,
               float fontSize = 40, Color color = palette::kText,
               TextAnchor alignment = TextAnchor::MiddleLeft);
// Places `go` by its upper-left corner, (x, y) from the parent's upper-left with y down, as a
// fixed-size box: for cards laid out from a drawing rather than stacked in a column.
void PlaceTopLeft(engine::GameObject* go, float x, float y, Vec2 size);
// A label placed that way.
Text* MakeLabelAt(engine::GameObject* parent, const std::string& name, const std::string& text,
                  float fontSize, float x, float y, Vec2 box, Color color = palette::kText,
                  TextAnchor alignment = TextAnchor::MiddleLeft, bool bold = false);
// A rounded button (at least 120 canvas units high) with a centred label child "Text".
Button* MakeButton(engine::GameObject* parent, const std::string& name, const std::string& label,
                   ButtonStyle style = ButtonStyle::Primary, Vec2 size = {600, 130});
// A rounded field with children "Text" and "Placeholder".
InputField* MakeInputField(engine::GameObject* parent, const std::string& name,
                           const std::string& placeholder, ContentType type = ContentType::Standard,
                           Vec2 size = {800, 130});
// A track with "Fill Area/Fill" and "Handle Slide Area/Handle".
Slider* MakeSlider(engine::GameObject* parent, const std::string& name, float min, float max,
                   float value, Vec2 size = {800, 80});
// A vertical scroll view: "Viewport" (a mask) holding "Content" with a vertical layout group
// and a vertical content-size fitter. Add list items under scroll->content.
ScrollRect* MakeScrollView(engine::GameObject* parent, const std::string& name, float spacing = 24,
                           Padding padding = {24, 24, 24, 24});
Polyline* MakePolyline(engine::GameObject* parent, const std::string& name, Color color,
                       float width = 8);

}  // namespace ab::ui
