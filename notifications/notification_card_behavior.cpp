/*
 * Turns one notification record into a card's text, date, icon and button action. AdjustSelf
 * stores the record, cuts the text through ShortText and then picks icon and action by the kind in
 * F. SetAction binds the button to one of the Open methods, which read the stored record at click
 * time, so the dialog gets the full text and not the cut one. SetView has to come first, as
 * AdjustSelf skips widgets that are not there.
 */
#include "notifications/notification_card_behavior.hpp"

#include <algorithm>

#include "common/log.hpp"
#include "core/error_dialog_manager.hpp"
#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/rich_text.hpp"
#include "engine/ui/selectables.hpp"

namespace ab {

namespace {

// Bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    // Bytes from 0xF8 up start no valid sequence and count as one, like stray continuation bytes.
    // A Turkish letter led by 0xC4 falls through to the next test and gives 2.
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

void NotificationCardBehavior::SetView(View view) {
    ViewCheck("NotificationCardBehavior")
        .Require("ntfText", view.ntfText)
        .Require("dateText", view.dateText)
        .Require("icon", view.icon)
        .Require("actionButton", view.actionButton)
        .RequireNonEmpty("categorySprites", view.categorySprites);
    view_ = std::move(view);
}

std::string NotificationCardBehavior::ShortText(const std::string& text, int32_t count, bool* cut) {
    // Characters, not bytes: Turkish letters take two bytes each.
    size_t at = 0;
    int32_t chars = 0;
    while (at < text.size() && chars < count) {
        at += SequenceLength(static_cast<unsigned char>(text[at]));
        ++chars;
    }
    // A text of exactly `count` characters is treated as cut: with 50, a text of 49 comes back
    // whole, while one of 50 keeps all its characters and still gets "...".
    bool shorter = chars < count;  // the text ended before `count` characters
    if (cut) *cut = !shorter;
    if (shorter) return text;
    // A sequence broken off at the end of the text can carry `at` past the size, hence the min.
    return text.substr(0, std::min(at, text.size())) + "...";
}

void NotificationCardBehavior::AdjustSelf(const protocol::NotificationActivityInfo& info) {
    activityInfo_ = info;
    const std::string text = info.T.str();
    if (ui::Text* t = view_.ntfText.get()) t->SetText(ShortText(text, charCount, &shortened_));
    if (ui::Text* d = view_.dateText.get()) d->SetText(info.D.str());

    auto setIcon = [&](size_t position) {
        // A position beyond the supplied pictures leaves the icon as it is, so a list of two has
        // no effect for screenshots.
        ui::Image* icon = view_.icon.get();
        if (icon && position < view_.categorySprites.size())
            icon->SetPicture(view_.categorySprites[position]);
    };
    switch (info.F) {
        case 0:
            SetAction(&NotificationCardBehavior::OpenUpdatePrompt, true);
            setIcon(0);
            break;
        case 1:
            // The button works only when the card hides part of the text; a short message is
            // already fully readable, so it gets no action and is disabled.
            SetAction(shortened_ ? &NotificationCardBehavior::OpenTextViewer : nullptr, shortened_);
            setIcon(0);
            break;
        case 3:
            SetAction(&NotificationCardBehavior::OpenScreenshotViewer, true);
            setIcon(2);
            break;
        default:
            // A kind this app does not know: no action, the template's icon.
            SetAction(nullptr, true);
            break;
    }
}

void NotificationCardBehavior::SetAction(void (NotificationCardBehavior::*action)(),
                                         bool interactive) {
    // Drops the listener of an earlier AdjustSelf, so that refilling a card does not leave two
    // actions on one click.
    click_.Reset();
    ui::Button* b = view_.actionButton.get();
    if (!b) return;
    b->SetInteractable(interactive);
    if (action) click_ = b->onClick.AddListener([this, action] { (this->*action)(); });
    // The hint tells the parent the card opens something; a notice that only logs has none.
    bool opens = action && action != &NotificationCardBehavior::OpenUpdatePrompt;
    if (engine::GameObject* hint = view_.actionHint.get()) hint->SetActive(opens);
}

void NotificationCardBehavior::OpenUpdatePrompt() {
    log::Line("Opening update prompt!");
}

void NotificationCardBehavior::OpenTextViewer() {
    const std::string text = activityInfo_.T.str();
    // Counted in characters like the cut: with maxCharCount 100, 99 characters open the normal box
    // and 100 the large one.
    bool large = static_cast<int32_t>(ui::Utf8Length(text)) >= maxCharCount;
    ErrorDialogManager* dialogs = ErrorDialogManager::instance.get();
    if (!dialogs) {
        log::Line("NotificationCardBehavior: no dialog manager to show the text");
        return;
    }
    dialogs->SpawnCustomDialogBox(text, large ? ErrorDialogManager::DialogType::Large
                                              : ErrorDialogManager::DialogType::Normal);
}

void NotificationCardBehavior::OpenScreenshotViewer() {
    // Calling an empty std::function would throw, so a card without a viewer only logs the click.
    if (!openScreenshot_) {
        log::Line("NotificationCardBehavior: no screenshot viewer (NTFDetailCanvas)");
        return;
    }
    openScreenshot_(activityInfo_.A.str());
}

}  // namespace ab
