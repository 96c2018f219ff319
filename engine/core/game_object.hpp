#pragma once
// GameObject: a named node of the object tree. A parent owns its children; the engine owns the
// roots. Children keep their sibling order (it is also the drawing order of the UI).
//
// Everything held outside the tree should be a Ref<GameObject> / Ref<Component>, which reads
// as none once the object is destroyed. Destroy() is deferred to the end of the frame.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"

namespace ab::engine {

class Engine;

class GameObject final : public Object {
  public:
    struct Key {  // only the engine makes objects (through Engine::CreateObject / AddChild)
      private:
        friend class Engine;
        friend class GameObject;
        Key() = default;
    };
    GameObject(Key, Engine& engine, std::string name);
    ~GameObject() override;

    Engine& engine() const { return *engine_; }
    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // Names from the root down, joined by '/': "Canvas/Panel/Button".
    std::string Path() const;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);

    GameObject* parent() const { return parent_; }
    GameObject* root();
    // Moves this object (with its subtree) to the end of `parent`'s children, or to the roots
    // for none. worldPositionStays is passed to the components (the UI keeps the world rect).
    // Moving under one's own subtree is refused with a log line.
    void SetParent(GameObject* parent, bool worldPositionStays = false);
    bool IsChildOf(const GameObject* ancestor) const;  // strict descendant

    int childCount() const { return static_cast<int>(children_.size()); }
    GameObject* GetChild(int i) const;  // none when out of range
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);  // clamped to the valid range
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // Creates an active child at the end of the children.
    GameObject* AddChild(std::string name);
    // By name (first match in sibling order), or a path "A/B/C"; inactive objects included.
    GameObject* FindChild(std::string_view path) const;

    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    // This object first, then descendants depth-first; inactive ones only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This object first, then its ancestors.
    template <class T>
    T* GetComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Keeps the object across scene loads. On a child, the child is moved to the roots when
    // the scene that holds its root is unloaded.
    void MarkDontDestroy() { dontDestroy_ = true; }
    bool dontDestroy() const { return dontDestroy_; }
    // True once Destroy() was called on it or an ancestor (it still exists until frame end).
    bool destroyPending() const;

    Ref<GameObject> ref() { return Ref<GameObject>(this); }

  private:
    friend class Engine;
    void AttachComponent(std::unique_ptr<Component> c);
    void NotifyChildrenChanged();
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;
    std::vector<std::unique_ptr<GameObject>>& Siblings();
    void* Cached(const std::type_info& type) const;
    void Remember(const std::type_info& type, void* found) const;

    // What GetComponent<T> found (or that it found none), by T's type_info address. The UI
    // asks each object for the same few types every frame, and dynamic_cast compares type
    // names with strcmp on every miss. Components are only ever added (they go with their
    // object), so adding one is the only thing that makes an answer stale.
    struct Lookup {
        const std::type_info* type;
        void* found;
    };
    mutable std::vector<Lookup> lookups_;

    Engine* engine_;
    std::string name_;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool dontDestroy_ = false;
    bool destroyMarked_ = false;  // Destroy() was called on this object
    bool destroying_ = false;     // inside the destroy pass
};

// Deferred destroy of an object and its subtree (end of this frame). Safe on none and twice.
void Destroy(GameObject* obj);
inline void Destroy(const Ref<GameObject>& obj) {
    Destroy(obj.get());
}
void DontDestroyOnLoad(GameObject* obj);
// An active object by name (or "Root/Child" path) across every loaded object; none if absent.
GameObject* FindObject(std::string_view name);
// A new root object in the current engine (a scene builder's starting point).
GameObject* CreateObject(std::string name);

// ---- templates

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* p = c.get();
    AttachComponent(std::move(c));
    return p;
}

template <class T>
T* GameObject::GetComponent() const {
    const std::type_info& type = typeid(T);
    if (void* hit = Cached(type)) return hit == this ? nullptr : static_cast<T*>(hit);
    T* found = nullptr;
    for (auto& c : components_)
        if ((found = dynamic_cast<T*>(c.get()))) break;
    // The object itself stands for "none": a component is never at its object's address.
    Remember(type, found ? static_cast<void*>(found) : const_cast<GameObject*>(this));
    return found;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
    return out;
}

template <class T>
void GameObject::CollectInChildren(std::vector<T*>& out, bool includeInactive,
                                   bool firstOnly) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_) {
        if (auto* p = dynamic_cast<T*>(c.get())) {
            out.push_back(p);
            if (firstOnly) return;
        }
    }
    for (auto& ch : children_) {
        ch->CollectInChildren(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, false);
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (auto* p = g->GetComponent<T>()) return p;
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return go_->GetComponent<T>();
}

}  // namespace ab::engine
