/*
 * Sends a typed message to the service and builds the form for it. BuildFeedbackForm creates the
 * widgets and hands them to a FeedbackScript through SetView, which has to come before Start,
 * where the send button is connected to SendFeedbackToServer. That method checks the gate, a
 * running send and an empty field, then starts the SendFeedback task. timer_ and
 * feedbackRequestAvailable_ form the gate: a send closes it, Update reopens it after feedbackDelay
 * seconds, and a failed send reopens it at once.
 */
#include "shell/feedback_script.hpp"

#include <charconv>
#include <cmath>

#include "common/log.hpp"
#include "core/error_dialog_manager.hpp"
#include "core/network_constants.hpp"
#include "core/network_proxy.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/widgets.hpp"
#include "protocol/params.hpp"
#include "shell/main_menu_manager.hpp"

namespace ab {

void FeedbackScript::SetView(View view) {
    ViewCheck("FeedbackScript")
        .Require("feedbackInputField", view.feedbackInputField)
        .Require("sendFeedbackButton", view.sendFeedbackButton)
        .Require("loading", view.loading);
    view_ = std::move(view);
}

std::string FeedbackScript::FormatF2(double value) {
    // to_chars ignores the locale (a Turkish LC_NUMERIC would print a comma).
    if (!std::isfinite(value)) return "0.00";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    // The buffer is too small for huge values: 1e70 in fixed notation needs over 70 characters,
    // and to_chars then reports an error.
    if (ec != std::errc()) return "0.00";
    return std::string(buf, end);
}

std::string FeedbackScript::WaitMessage(double remainingSeconds) {
    return "İleti gönderebilmek için lütfen " + FormatF2(remainingSeconds) + " saniye bekleyiniz!";
}

void FeedbackScript::Start() {
    dialog_ = ErrorDialogManager::instance;
    if (auto* b = view_.sendFeedbackButton.get()) {
        click_ = b->onClick.AddListener([this] { SendFeedbackToServer(); });
    }
    // Sending is allowed at once.
    timer_ = -2.0 * feedbackDelay;
}

void FeedbackScript::Update() {
    // With the default delay of 300, Start leaves timer_ at -600, so an update at time 5 sees 605
    // > 300 and opens the gate. After a send at time 100 the gate is still shut at 400 and opens
    // on the first update past it.
    if (!feedbackRequestAvailable_ && engine::Time::time() - timer_ > feedbackDelay) {
        feedbackRequestAvailable_ = true;
    }
}

void FeedbackScript::ToggleFeedbackMenu(bool value) {
    if (auto* f = view_.feedbackInputField.get()) f->SetText("");
    // Without a main menu manager the call just empties the field.
    if (auto* m = MainMenuManager::instance.get()) {
        if (value)
            m->OpenFeedbackPanel();
        else
            m->OpenMainPanel();
    }
}

void FeedbackScript::SendFeedbackToServer() {
    const double now = engine::Time::time();
    if (!feedbackRequestAvailable_) {
        // With a send at time 100 and a press at 200, this is 300 - (200 - 100), shown as 200.00.
        ShowMessage(WaitMessage(feedbackDelay - (now - timer_)));
        return;
    }
    // The cool-down check above answers first, so this message appears when a request outlasts
    // feedbackDelay.
    if (sendingFeedback_) {
        ShowMessage(kFeedbackBusyMessage);
        return;
    }
    const auto* field = view_.feedbackInputField.get();
    if (!field || field->text().empty()) {
        ShowMessage(kFeedbackEmptyMessage);
        return;
    }
    // The cool-down starts with the send.
    timer_ = now;
    // Closed here, before the task starts, so a second press during the request is refused.
    feedbackRequestAvailable_ = false;
    StartTask(SendFeedback());
}

engine::Task FeedbackScript::SendFeedback() {
    // Declared at the top so that its lifetime spans the co_await and every exit from the
    // coroutine.
    BusyScope busy(sendingFeedback_, view_.loading);
    // SendFeedback is public and can run without the checks above, so a missing field becomes an
    // empty text.
    const auto* field = view_.feedbackInputField.get();
    std::string params = protocol::ParamBuilder().Add("a", field ? field->text() : "").Str();
    NetworkProxy proxy;
    co_await proxy.GetResponseFromRequest(NetworkConstants::GetInstance().apiKey_ADDCONTACTMESSAGE,
                                          std::move(params), false);
    // Any answer text counts as sent.
    if (proxy.HasResult() && proxy.jsonResponse) {
        ShowMessage(kFeedbackSentMessage);
        // timer_ is left as it is, so the cool-down that began with this send goes on after the
        // form closes.
        ToggleFeedbackMenu(false);
        co_return;
    }
    // Not delivered: the message stays in the field and may be sent again at once.
    log::Line("Feedback not sent: " + std::string(NetworkProxy::OutcomeName(proxy.outcome)));
    // A rejected session gets no dialog from here, but it is logged and the gate reopens as for
    // the other failures.
    if (proxy.outcome != NetworkProxy::Outcome::SessionRejected) {
        ShowMessage(FailureMessage(FailureOf(proxy.outcome)), true);
    }
    // The flag alone opens the gate; the timer goes back to its starting value so that it no
    // longer counts from the failed send.
    timer_ = -2.0 * feedbackDelay;
    feedbackRequestAvailable_ = true;
}

FeedbackForm BuildFeedbackForm(const MainMenuShell& shell, const SettingsPage& settings) {
    namespace palette = ui::palette;
    FeedbackForm out;
    const MainMenuShell::Panel& host = shell.panel(MainMenuPanel::Feedback);
    // On this path the caller receives a form whose pointers are all null.
    if (!host.root || !host.body || !settings.rows || !settings.version) {
        ReportSceneBuildError("BuildFeedbackForm: the shell has no feedback panel or settings");
        return out;
    }
    engine::GameObject* column = ui::MakeObject(host.body, "Form");
    ui::MakeColumn(column, {.spacing = 32, .padding = {60, 60, 40, 0}, .fitHeight = false});
    ui::Text* intro = ui::MakeText(column, "Intro",
                                   "Görüşleriniz bizim için değerli. Önerinizi ya da yaşadığınız "
                                   "sorunu yazın, ekibimize iletelim.",
                                   38, palette::kTextMuted, ui::TextAnchor::MiddleLeft);
    ui::SetRowSize(&intro->gameObject(), {960, 150});
    out.message = ui::MakeInputField(column, "Message", "İletinizi buraya yazın...",
                                     ui::ContentType::Standard, {960, 520});
    out.message->characterLimit = 1000;
    // A text area: the message wraps from the top left.
    for (auto* text : {out.message->textComponent.get(),
                       dynamic_cast<ui::Text*>(out.message->placeholder.get())}) {
        // The cast gives null when the placeholder is not a ui::Text, and that entry is skipped.
        if (!text) continue;
        text->alignment = ui::TextAnchor::UpperLeft;
        text->horizontalOverflow = ui::HorizontalOverflow::Wrap;
        ui::RectOf(&text->gameObject())->Stretch(36, 30, 36, 30);
    }
    ui::SetRowSize(&out.message->gameObject(), {960, 520});
    out.send = ui::MakeButton(column, "Send", "Gönder", ui::ButtonStyle::Primary, {960, 150});
    ui::SetRowSize(&out.send->gameObject(), {960, 150});
    ui::SpaceBefore(&out.send->gameObject(), 10);

    // Parented to the panel root rather than the column, so it is not one of the form's rows.
    ui::Image* loading = ui::MakePanel(host.root, "Loading", ui::Color{0.08f, 0.1f, 0.14f, 0.45f});
    loading->raycastTarget = true;  // nothing is tapped while the message goes out
    ui::Image* card = ui::MakePanel(&loading->gameObject(), "Card", palette::kCard, 40, 32);
    ui::RectOf(&card->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {920, 260});
    ui::Text* wait = ui::MakeText(&card->gameObject(), "Text", "Gönderiliyor…", 44, palette::kText,
                                  ui::TextAnchor::MiddleCenter);
    ui::RectOf(&wait->gameObject())->Stretch(40, 0, 40, 0);
    // Hidden until a send; SendFeedback passes this object to its BusyScope.
    loading->gameObject().SetActive(false);

    // On the scene root: the cool-down outlives the panel being hidden.
    auto* script = shell.root->AddComponent<FeedbackScript>();
    script->SetView({.feedbackInputField = out.message,
                     .sendFeedbackButton = out.send,
                     .loading = &loading->gameObject()});
    out.script = script;

    out.settingsRow = MakeSettingsRow(settings.rows, "Feedback", "Görüş ve Öneriler", "icons/edit");
    // The row is given the sibling index that the version line has, instead of keeping the place
    // it was created in.
    out.settingsRow->gameObject().SetSiblingIndex(settings.version->gameObject().GetSiblingIndex());
    // The listener holds a Ref, not the raw pointer, so a click after the script is destroyed
    // finds null and does nothing.
    engine::Ref<FeedbackScript> ref = script;
    out.settingsRow->onClick.Bind([ref] {
        if (auto* f = ref.get()) f->ToggleFeedbackMenu(true);
    });
    return out;
}

}  // namespace ab
