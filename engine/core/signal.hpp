#pragma once
// Signal<Args...>: a list of listeners. Connect() returns a Subscription that disconnects
// when it is reset or destroyed, so a component holding one is never called after it dies.
// Emitting iterates a snapshot: listeners may connect or disconnect others while it runs.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ab::engine {

class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    Subscription(Subscription&& o) noexcept : disconnect_(std::exchange(o.disconnect_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            Reset();
            disconnect_ = std::exchange(o.disconnect_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    void Reset() {
        if (auto d = std::exchange(disconnect_, nullptr)) d();
    }
    bool connected() const { return static_cast<bool>(disconnect_); }

  private:
    std::function<void()> disconnect_;
};

template <class... Args>
class Signal {
  public:
    Signal() : state_(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Subscription Connect(std::function<void(Args...)> fn) {
        auto slot = std::make_shared<Slot>(Slot{std::move(fn), true});
        state_->slots.push_back(slot);
        std::weak_ptr<State> weak = state_;
        std::weak_ptr<Slot> weakSlot = slot;
        return Subscription([weak, weakSlot] {
            auto s = weak.lock();
            auto sl = weakSlot.lock();
            if (!s || !sl) return;
            sl->alive = false;
            std::erase(s->slots, sl);
        });
    }

    void Emit(Args... args) {
        auto snapshot = state_->slots;
        for (auto& slot : snapshot) {
            if (!slot->alive) continue;
            auto fn = slot->fn;  // a listener may disconnect itself while running
            fn(args...);
        }
    }

    size_t size() const { return state_->slots.size(); }

  private:
    struct Slot {
        std::function<void(Args...)> fn;
        bool alive;
    };
    struct State {
        std::vector<std::shared_ptr<Slot>> slots;
    };
    std::shared_ptr<State> state_;
};

}  // namespace ab::engine
