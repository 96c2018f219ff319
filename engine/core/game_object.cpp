/*
 * Moves nodes around an ownership tree and keeps component callbacks, cached lookups and destroy
 * flags in step. Siblings() picks the list that owns a node, the parent's children_ or the
 * engine's roots, and both reparenting and reordering edit that list. Changes to the tree's shape
 * are made first, then components are notified, then a redraw is requested. Once destroying_ is
 * set, moves are refused and new components stay unregistered. Destroy goes through the object's
 * own engine, while FindObject and CreateObject need Engine::Current().
 */
#include "engine/core/game_object.hpp"

#include <algorithm>

#include "common/log.hpp"
#include "engine/core/engine.hpp"

namespace ab::engine {

GameObject::GameObject(Key, Engine& engine, std::string name)
    : engine_(&engine), name_(std::move(name)) {}

GameObject::~GameObject() {
    MarkDead();
    // Children first, then own components, mirroring the destroy pass.
    children_.clear();
    // Explicit, because members are destroyed in reverse order of declaration: components_ would
    // otherwise go before children_.
    components_.clear();
}

std::string GameObject::Path() const {
    std::string p = name_;
    for (const GameObject* g = parent_; g; g = g->parent_) p = g->name_ + "/" + p;
    return p;
}

void GameObject::SetActive(bool on) {
    if (on == activeSelf_) return;
    activeSelf_ = on;
    // The flag is still recorded, but an object in the destroy pass gets no state refresh or
    // redraw.
    if (destroying_) return;
    engine_->RefreshActive(this);
    engine_->RequestRedraw();
}

GameObject* GameObject::root() {
    GameObject* g = this;
    while (g->parent_) g = g->parent_;
    return g;
}

bool GameObject::IsChildOf(const GameObject* ancestor) const {
    if (!ancestor) return false;
    for (const GameObject* g = parent_; g; g = g->parent_)
        if (g == ancestor) return true;
    return false;
}

std::vector<std::unique_ptr<GameObject>>& GameObject::Siblings() {
    return parent_ ? parent_->children_ : engine_->roots();
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (destroying_) {
        log::Line("Cannot move " + Path() + " while it is being destroyed");
        return;
    }
    if (parent == this || (parent && parent->IsChildOf(this))) {
        log::Line("Cannot move " + Path() + " under its own subtree");
        return;
    }
    if (parent && parent->engine_ != engine_) {
        log::Line("Cannot move " + Path() + " to an object of another engine");
        return;
    }
    // The list must be looked up before parent_ changes, since Siblings() answers from parent_;
    // the call further down then yields the new parent's list.
    auto& from = Siblings();
    auto it = std::find_if(from.begin(), from.end(), [this](auto& p) { return p.get() == this; });
    if (it == from.end()) return;  // not in the tree (cannot happen for a live object)
    std::unique_ptr<GameObject> self = std::move(*it);
    from.erase(it);
    GameObject* old = parent_;
    parent_ = parent;
    Siblings().push_back(std::move(self));

    // The count is taken first, so components added by a callback are not called for this move.
    // Indexing instead of iterating survives a reallocation of components_ when a callback adds
    // one.
    auto comps = components_.size();
    for (size_t i = 0; i < comps && i < components_.size(); ++i) {
        Component* c = components_[i].get();
        engine_->Guard("OnParentChanged", c, [&] { c->OnParentChanged(old, worldPositionStays); });
    }
    if (old && !old->destroying_) old->NotifyChildrenChanged();
    if (parent_) parent_->NotifyChildrenChanged();
    if (parent_ && parent_->destroying_) {
        // Moved under an object that is going away: it goes with it.
        std::vector<GameObject*> stack{this};
        // The flag is pushed down to the whole subtree, because SetActive, SetParent and
        // AttachComponent test only the object's own destroying_.
        while (!stack.empty()) {
            GameObject* g = stack.back();
            stack.pop_back();
            g->destroying_ = true;
            for (auto& ch : g->children_) stack.push_back(ch.get());
        }
    }
    engine_->RefreshActive(this);
    engine_->RequestRedraw();
}

void GameObject::NotifyChildrenChanged() {
    auto comps = components_.size();
    for (size_t i = 0; i < comps && i < components_.size(); ++i) {
        Component* c = components_[i].get();
        engine_->Guard("OnChildrenChanged", c, [&] { c->OnChildrenChanged(); });
    }
}

GameObject* GameObject::GetChild(int i) const {
    if (i < 0 || i >= childCount()) return nullptr;
    return children_[static_cast<size_t>(i)].get();
}

int GameObject::GetSiblingIndex() const {
    auto& sibs = const_cast<GameObject*>(this)->Siblings();
    for (size_t i = 0; i < sibs.size(); ++i)
        if (sibs[i].get() == this) return static_cast<int>(i);
    return -1;
}

void GameObject::SetSiblingIndex(int index) {
    auto& sibs = Siblings();
    int cur = GetSiblingIndex();
    if (cur < 0) return;
    // The index counts positions after the removal. Moving A from 0 to 2 in A B C D leaves B C D,
    // and inserting at 2 gives B C A D.
    index = std::clamp(index, 0, static_cast<int>(sibs.size()) - 1);
    if (index == cur) return;
    auto self = std::move(sibs[static_cast<size_t>(cur)]);
    sibs.erase(sibs.begin() + cur);
    sibs.insert(sibs.begin() + index, std::move(self));
    if (parent_) parent_->NotifyChildrenChanged();
    engine_->RequestRedraw();
}

void GameObject::SetAsLastSibling() {
    SetSiblingIndex(static_cast<int>(Siblings().size()) - 1);
}

GameObject* GameObject::AddChild(std::string name) {
    auto child = std::make_unique<GameObject>(Key{}, *engine_, std::move(name));
    GameObject* c = child.get();
    c->parent_ = this;
    // A child under an inactive parent must start inactive in the hierarchy although its own
    // activeSelf_ is true, and one added during the destroy pass must share that state.
    c->activeInHierarchy_ = activeInHierarchy_;
    c->destroying_ = destroying_;
    children_.push_back(std::move(child));
    NotifyChildrenChanged();
    engine_->RequestRedraw();
    return c;
}

// Walks one path part per level and commits to the first match: with two children named A, "A/B"
// fails if only the second has a B. An empty path gives none, and a trailing slash is ignored, so
// "A/" finds A.
GameObject* GameObject::FindChild(std::string_view path) const {
    const GameObject* g = this;
    while (!path.empty() && g) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const GameObject* next = nullptr;
        for (auto& ch : g->children_)
            if (ch->name_ == part) {
                next = ch.get();
                break;
            }
        g = next;
    }
    return const_cast<GameObject*>(g == this ? nullptr : g);
}

bool GameObject::destroyPending() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (g->destroyMarked_ || g->destroying_) return true;
    return false;
}

void GameObject::AttachComponent(std::unique_ptr<Component> c) {
    Component* p = c.get();
    p->go_ = this;
    components_.push_back(std::move(c));
    lookups_.clear();
    if (destroying_) {
        log::Line("Added a component to " + Path() + " while it is being destroyed");
        // The component is still owned here and AddComponent still returns it, but it is not
        // registered with the engine.
        p->destroyed_ = true;
        return;
    }
    engine_->RegisterComponent(p);
    engine_->UpdateComponentState(p);
}

void Destroy(GameObject* obj) {
    if (obj) obj->engine().Destroy(obj);
}

void DontDestroyOnLoad(GameObject* obj) {
    if (obj) obj->MarkDontDestroy();
}

GameObject* FindObject(std::string_view name) {
    Engine* e = Engine::Current();
    return e ? e->Find(name) : nullptr;
}

GameObject* CreateObject(std::string name) {
    Engine* e = Engine::Current();
    if (!e) {
        log::Line("CreateObject(" + name + ") without an engine");
        return nullptr;
    }
    return e->CreateObject(std::move(name));
}

void* GameObject::Cached(const std::type_info& type) const {
    // Null means the type was not asked for since the last component was added. A remembered miss
    // comes back as the object's own address, which GetComponent turns into none.
    for (const Lookup& l : lookups_)
        if (l.type == &type) return l.found;
    return nullptr;
}

void GameObject::Remember(const std::type_info& type, void* found) const {
    if (lookups_.capacity() == 0) lookups_.reserve(6);
    lookups_.push_back({&type, found});
}

}  // namespace ab::engine
