#pragma once
// BackToExitApp: the exit guard. A back-key press with no back-key panel open asks whether to
// leave the app; ExitApp quits, Cancel hides the question.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace ab {

class BackToExitApp : public engine::Component {
  public:
    static inline engine::Ref<BackToExitApp> instance;

    struct View {
        // The question whether to leave the app, with an exit and a cancel button (required).
        engine::Ref<engine::GameObject> confirmationPanel;
    };
    void SetView(View view);

    void ExitApp();
    void Cancel();

  protected:
    void Start() override;
    void Update() override;

  private:
    View view_;
};

}  // namespace ab
