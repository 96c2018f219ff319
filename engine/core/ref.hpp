#pragma once
// Ref<T>: a checked handle to a GameObject or a Component. It reads as none (get() == nullptr,
// false in a condition) once its target is destroyed; Do() on a dead handle is a logged no-op.
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/core/object.hpp"

namespace ab::engine {

namespace detail {
void LogDeadHandleUse(bool wasEverSet);
}

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {  // NOLINT: implicit on purpose, `Ref<Text> label = text;` reads naturally
        if (target) {
            ptr_ = target;
            token_ = static_cast<const Object*>(target)->lifeToken();
        }
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const { return token_ && token_->alive ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    // True for a handle that once pointed at something that has been destroyed since.
    bool expired() const { return token_ && !token_->alive; }
    void reset() {
        ptr_ = nullptr;
        token_.reset();
    }

    // Calls fn(T&) when the target is alive and returns true; otherwise logs and returns false.
    template <class F>
    bool Do(F&& fn) const {
        if (T* p = get()) {
            std::forward<F>(fn)(*p);
            return true;
        }
        detail::LogDeadHandleUse(token_ != nullptr);
        return false;
    }

    // A handle of a derived type when the target is one, else an empty handle.
    template <class U>
    Ref<U> As() const {
        return Ref<U>(dynamic_cast<U*>(get()));
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

  private:
    T* ptr_ = nullptr;
    std::shared_ptr<LifeToken> token_;
};

template <class T>
Ref<T> RefTo(T* target) {
    return Ref<T>(target);
}

}  // namespace ab::engine
