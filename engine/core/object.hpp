#pragma once
// Base of everything a checked handle (Ref<T>) can point at: game objects and components.
#include <memory>

namespace ab::engine {

// Shared between an object and every handle to it; the object clears `alive` when it is
// destroyed, so handles can tell without touching freed memory.
struct LifeToken {
    bool alive = true;
};

class Object {
  public:
    Object() : token_(std::make_shared<LifeToken>()) {}
    virtual ~Object() { token_->alive = false; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // False from the moment the engine has destroyed the object (the memory may still exist
    // while the destroy pass is running).
    bool alive() const { return token_->alive; }
    const std::shared_ptr<LifeToken>& lifeToken() const { return token_; }

  protected:
    void MarkDead() { token_->alive = false; }

  private:
    friend class Engine;
    std::shared_ptr<LifeToken> token_;
};

}  // namespace ab::engine
