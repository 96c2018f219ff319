/*
 * Hooks the confirm button to a check that empties a filled field and logs when it is empty.
 */
#include "shell/request_input.hpp"

#include "common/log.hpp"
#include "core/view_check.hpp"

namespace ab {

void RequestInput::SetView(View view) {
    ViewCheck("RequestInput")
        .Require("in_Field", view.in_Field)
        .Require("confirmButton", view.confirmButton);
    view_ = std::move(view);
}

void RequestInput::Start() {
    if (ui::Button* b = view_.confirmButton.get())
        clicks_ = b->onClick.AddListener([this] { TaskOnClick(); });
}

void RequestInput::TaskOnClick() {
    ui::InputField* field = view_.in_Field.get();
    if (!field) return;
    if (field->text().empty()) {
        log::Line("Please fill in the necessary fields");
        return;
    }
    // Listeners that run after this one find the field empty, so the code must be read before.
    field->SetText("");
}

}  // namespace ab
