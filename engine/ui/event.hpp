#pragma once
// Event<Args...>: a listener list with add (returns an id), remove by id, remove all and
// invoke. Invoking works on a snapshot, so listeners may add or remove listeners.
#include <functional>
#include <utility>
#include <vector>

namespace ab::ui {

template <class... Args>
class Event {
  public:
    using Listener = std::function<void(Args...)>;
    int AddListener(Listener fn) {
        int id = ++nextId_;
        listeners_.push_back({id, std::move(fn)});
        return id;
    }
    void RemoveListener(int id) {
        std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }
    void Invoke(Args... args) const {
        auto snapshot = listeners_;
        for (auto& e : snapshot)
            if (e.fn) e.fn(args...);
    }

  private:
    struct Entry {
        int id;
        Listener fn;
    };
    std::vector<Entry> listeners_;
    int nextId_ = 0;
};

}  // namespace ab::ui
