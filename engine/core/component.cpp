/*
 * Connects a component to the engine that drives it: the switch and the task calls change little
 * here and pass on to the engine that owns the object's tree.
 */
#include "engine/core/component.hpp"

#include "common/log.hpp"
#include "engine/core/engine.hpp"

namespace ab::engine {

Component::~Component() = default;

const std::string& Component::name() const {
    return go_->name();
}

Engine& Component::engine() const {
    return go_->engine();
}

void Component::SetEnabled(bool on) {
    if (on == enabled_) return;
    // Stored before the engine is told, because UpdateComponentState reads it to choose between
    // OnEnable and OnDisable.
    enabled_ = on;
    if (go_) engine().UpdateComponentState(this);
}

TaskHandle Component::StartTask(Task task) {
    if (!go_) return {};
    return engine().StartTask(std::move(task), this);
}

void Component::StopTask(TaskHandle h) {
    if (!go_ || !h) return;
    Engine& e = engine();
    auto it = e.runById_.find(h.id);
    // Comparing the owner keeps one component from stopping another's task through a copied
    // handle.
    if (it == e.runById_.end() || it->second->owner != this) return;
    e.StopRun(it->second);
}

void Component::StopAllTasks() {
    if (go_) engine().StopTasksOf(this);
}

bool Component::IsTaskRunning(TaskHandle h) const {
    if (!go_ || !h) return false;
    auto& byId = engine().runById_;
    auto it = byId.find(h.id);
    return it != byId.end() && it->second->owner == this;
}

}  // namespace ab::engine
