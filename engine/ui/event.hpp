#pragma once
// Event<Args...>: the listener list of a widget (a click, a changed value). Invoking works on a
// snapshot, so listeners may add or remove listeners.
//
//   clicks_ = button->onClick.AddListener([this] { Open(); });   // a controller: until
//                                                                 // clicks_ goes or is reset
//   button->onClick.Bind([k = Ref<KidManager>(km)] { ... });      // a scene builder's wiring,
//                                                                 // for the widget's whole life
//
// AddListener returns the same RAII subscription as engine::Signal: a controller keeps it as a
// member and is never called after it dies, without removing anything by hand. Bind is for the
// wiring a builder gives a widget once; its listener must hold only checked handles.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/signal.hpp"

namespace ab::ui {

template <class... Args>
class Event {
  public:
    using Listener = std::function<void(Args...)>;

    Event() : state_(std::make_shared<State>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    [[nodiscard]] engine::Subscription AddListener(Listener fn) {
        auto slot = Add(std::move(fn));
        std::weak_ptr<State> weak = state_;
        std::weak_ptr<Slot> weakSlot = slot;
        return engine::Subscription([weak, weakSlot] {
            auto s = weak.lock();
            auto sl = weakSlot.lock();
            if (!s || !sl) return;
            sl->alive = false;
            std::erase(s->slots, sl);
        });
    }
    void Bind(Listener fn) { Add(std::move(fn)); }
    void RemoveAllListeners() {
        for (auto& s : state_->slots) s->alive = false;
        state_->slots.clear();
    }
    int listenerCount() const { return static_cast<int>(state_->slots.size()); }
    void Invoke(Args... args) const {
        auto snapshot = state_->slots;
        for (auto& slot : snapshot) {
            if (!slot->alive || !slot->fn) continue;
            auto fn = slot->fn;  // a listener may remove itself while it runs
            fn(args...);
        }
    }

  private:
    struct Slot {
        Listener fn;
        bool alive = true;
    };
    struct State {
        std::vector<std::shared_ptr<Slot>> slots;
    };
    std::shared_ptr<Slot> Add(Listener fn) {
        auto slot = std::make_shared<Slot>(Slot{std::move(fn), true});
        state_->slots.push_back(slot);
        return slot;
    }
    std::shared_ptr<State> state_;
};

}  // namespace ab::ui
