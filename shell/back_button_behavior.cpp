/*
 * Gives the back key to the button at the end of a shared list. OnEnable appends the object,
 * OnDisable takes it out, and Update clicks the button when its own object is last. The engine and
 * frame kept in static fields are what PressHandledThisFrame compares.
 */
#include "shell/back_button_behavior.hpp"

#include <algorithm>

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"

namespace ab {

namespace {
auto& Queue() {
    return GameInstanceInformation::menuList;
}
}  // namespace

bool BackButtonBehavior::PressHandledThisFrame(const engine::Engine& e) {
    // Frame numbers of two engines can coincide, so the engine has to match as well.
    return handledEngine_ == &e && handledFrame_ == e.time().frameCount();
}

void BackButtonBehavior::Awake() {
    button_ = GetComponent<ui::Button>();
}

void BackButtonBehavior::Start() {
    buttonIsReady_ = true;
}

void BackButtonBehavior::OnEnable() {
    Queue().push_back(gameObject().ref());
}

void BackButtonBehavior::OnDisable() {
    engine::GameObject* self = &gameObject();
    // Entries of destroyed objects go too; they can never be clicked.
    std::erase_if(Queue(), [self](const engine::Ref<engine::GameObject>& r) {
        return r.get() == self || !r.get();
    });
}

void BackButtonBehavior::Update() {
    if (!buttonIsReady_ || !engine().input().GetKeyDown(engine::kBackKey)) return;
    if (PressHandledThisFrame(engine())) return;
    auto& queue = Queue();
    if (queue.empty()) {
        log::Line("menu queue is empty");
        return;
    }
    if (queue.back().get() != &gameObject()) return;
    // Marked before the click, because a listener may hide this panel and make another button
    // last.
    handledEngine_ = &engine();
    handledFrame_ = engine().time().frameCount();
    if (ui::Button* b = button_.get()) b->onClick.Invoke();
}

}  // namespace ab
