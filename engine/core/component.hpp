#pragma once
// Component: behaviour attached to a GameObject, driven by the engine.
//
// Lifecycle (each callback is optional):
//   Awake      once, when the object is first active in the hierarchy (even while the component
//              is disabled). Inside an Engine::BeginBuild() batch (scene builders, templates)
//              Awake and OnEnable wait until the batch ends, so fields wired after AddComponent
//              are set by then.
//   OnEnable   each time the component becomes enabled on an object active in the hierarchy.
//   Start      once, before the first Update, in the start phase of the next frame.
//   FixedUpdate, Update, LateUpdate   every frame (fixed: per fixed step) while enabled.
//   OnDisable  each time it stops being enabled-and-active (also before OnDestroy).
//   OnDestroy  once, when its object is destroyed (only if Awake ran).
//   OnApplicationPause(paused), OnApplicationQuit   broadcast to enabled components.
// Exceptions thrown from a callback are logged with the object's name and swallowed.
//
// Construct components only through GameObject::AddComponent<T>(args...); gameObject() is not
// set inside the constructor (use Awake).
#include <string>

#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"

namespace ab::engine {

class GameObject;
class Engine;

class Component : public Object {
  public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *go_; }
    const std::string& name() const;  // the object's name
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled and on an object active in the hierarchy (and not being destroyed).
    bool isActiveAndEnabled() const { return live_; }

    // Starts `task` owned by this component and runs it up to its first wait. Refused (logged,
    // empty handle) when the object is not active in the hierarchy.
    TaskHandle StartTask(Task task);
    // Stops one task of this component (no-op for a finished or foreign handle). A task may
    // stop itself; it is then destroyed as soon as it next waits.
    void StopTask(TaskHandle h);
    void StopAllTasks();
    bool IsTaskRunning(TaskHandle h) const;

    template <class T>
    T* GetComponent() const;

  protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}
    // After the object was moved to another parent (oldParent may be none = was a root).
    virtual void OnParentChanged(GameObject* /*oldParent*/, bool /*worldPositionStays*/) {}
    // After a child was added, removed or reordered under this component's object.
    virtual void OnChildrenChanged() {}

  private:
    friend class Engine;
    friend class GameObject;
    GameObject* go_ = nullptr;
    size_t registryIndex_ = static_cast<size_t>(-1);  // none: not registered
    int taskCount_ = 0;
    bool enabled_ = true;
    bool live_ = false;  // OnEnable was called last (not OnDisable)
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyed_ = false;  // OnDestroy ran / being destroyed
};

}  // namespace ab::engine

#include "engine/core/game_object.hpp"
