#pragma once
// Signal<Args...>: a list of listeners. Connect() returns a Subscription that disconnects
// when it is reset or destroyed, so a component holding one is never called after it dies.
// Listeners may connect or disconnect others (or themselves) while an emission runs.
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
        ++state_->live;
        std::weak_ptr<State> weak = state_;
        std::weak_ptr<Slot> weakSlot = slot;
        return Subscription([weak, weakSlot] {
            auto s = weak.lock();
            auto sl = weakSlot.lock();
            if (!s || !sl || !sl->alive) return;
            sl->alive = false;
            --s->live;
            // While an emission runs, its indices must stay valid; it sweeps when it ends.
            if (s->emitting > 0)
                s->swept = false;
            else
                std::erase(s->slots, sl);
        });
    }

    // Calls the listeners connected when it starts, in order, in place: no copy of the list
    // or of the functions, so an emission allocates nothing. Listeners connected meanwhile
    // wait for the next emission; one disconnected meanwhile is skipped (and a listener that
    // disconnects itself finishes safely, its function is freed afterwards).
    void Emit(Args... args) {
        std::shared_ptr<State> keep = state_;  // the signal may be destroyed by a listener
        Emission guard{*keep};
        const size_t n = keep->slots.size();
        for (size_t i = 0; i < n; ++i) {
            Slot& slot = *keep->slots[i];
            if (slot.alive) slot.fn(args...);
        }
    }

    size_t size() const { return state_->live; }

  private:
    struct Slot {
        std::function<void(Args...)> fn;
        bool alive;
    };
    struct State {
        std::vector<std::shared_ptr<Slot>> slots;
        size_t live = 0;
        int emitting = 0;
        bool swept = true;
    };
    // Counts nested emissions and drops disconnected slots after the outermost one, also
    // when a listener throws.
    struct Emission {
        State& s;
        explicit Emission(State& st) : s(st) { ++s.emitting; }
        ~Emission() {
            if (--s.emitting > 0 || s.swept) return;
            std::erase_if(s.slots, [](const std::shared_ptr<Slot>& sl) { return !sl->alive; });
            s.swept = true;
        }
        Emission(const Emission&) = delete;
        Emission& operator=(const Emission&) = delete;
    };
    std::shared_ptr<State> state_;
};

}  // namespace ab::engine
