#pragma once
// The feedback form of the main menu: sends a free-text message to the service, at most once
// per 300 seconds, and says in a dialog why a send is refused (the cool-down with the seconds
// left, a send still running, an empty message).
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/selectables.hpp"
#include "shell/main_menu_shell.hpp"
#include "shell/settings_page.hpp"

namespace ab {

class ErrorDialogManager;

inline constexpr std::string_view kFeedbackBusyMessage =
    "Şuanda gönderilmekte olan bir iletiniz bulunmaktadır! Lütfen bekleyiniz.";
inline constexpr std::string_view kFeedbackEmptyMessage = "İleti alanı boş bırakılamaz!";
inline constexpr std::string_view kFeedbackSentMessage = "İletiniz başarıyla gönderildi!";

class FeedbackScript : public engine::Component {
  public:
    // Given once by the builder (all required).
    struct View {
        engine::Ref<ui::InputField> feedbackInputField;
        engine::Ref<ui::Button> sendFeedbackButton;
        engine::Ref<engine::GameObject> loading;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // Minimum seconds between two sends.
    float feedbackDelay = 300;

    // ---- run-time state, read only
    double timer() const { return timer_; }
    bool feedbackRequestAvailable() const { return feedbackRequestAvailable_; }
    bool sendingFeedback() const { return sendingFeedback_; }
    const engine::Ref<ErrorDialogManager>& dialog() const { return dialog_; }

    // Opens (true) or closes (false) the form; the message field is emptied either way.
    void ToggleFeedbackMenu(bool value);
    void SendFeedbackToServer();
    engine::Task SendFeedback();

    // "İleti gönderebilmek için lütfen 200.00 saniye bekleyiniz!"
    static std::string WaitMessage(double remainingSeconds);
    // Two decimals with a '.', whatever the numeric locale.
    static std::string FormatF2(double value);

  protected:
    void Start() override;
    void Update() override;

  private:
    View view_;
    double timer_ = 0;
    bool feedbackRequestAvailable_ = false;
    bool sendingFeedback_ = false;
    engine::Ref<ErrorDialogManager> dialog_;
    engine::Subscription click_;
};

struct FeedbackForm {
    ui::Button* settingsRow = nullptr;  // "Görüş ve Öneriler" on the settings page
    FeedbackScript* script = nullptr;
    ui::InputField* message = nullptr;
    ui::Button* send = nullptr;
};

// The form in the shell's feedback panel and its settings entry.
FeedbackForm BuildFeedbackForm(const MainMenuShell& shell, const SettingsPage& settings);

}  // namespace ab
