#pragma once
// A controller's view is one struct of the widgets it reads (and a struct of hooks for what it
// calls in other subsystems), given once by the scene builder through its SetView. SetView
// names each part it cannot do without; a missing one is reported when the scene is built, with
// the controller's and the part's name: a log line, and an entry in SceneBuildErrors(), which
// every scene test checks is empty. A forgotten wiring is never a silent no-op later.
//
//   void KidManager::SetView(View v) {
//       ViewCheck("KidManager").Require("loading", v.loading).Require("hsMenu", v.hsMenu);
//       view_ = std::move(v);
//   }
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ref.hpp"

namespace ab {

class ViewCheck {
  public:
    explicit ViewCheck(std::string_view controller) : controller_(controller) {}

    template <class T>
    ViewCheck& Require(std::string_view part, const engine::Ref<T>& value) {
        return Check(part, static_cast<bool>(value));
    }
    template <class T>
    ViewCheck& Require(std::string_view part, T* value) {
        return Check(part, value != nullptr);
    }
    template <class R, class... A>
    ViewCheck& Require(std::string_view part, const std::function<R(A...)>& value) {
        return Check(part, static_cast<bool>(value));
    }
    // A list part: at least one entry, every entry present.
    template <class T>
    ViewCheck& Require(std::string_view part, const std::vector<engine::Ref<T>>& value) {
        bool all = !value.empty();
        for (const auto& v : value) all = all && static_cast<bool>(v);
        return Check(part, all);
    }
    template <class T>
    ViewCheck& RequireNonEmpty(std::string_view part, const std::vector<T>& value) {
        return Check(part, !value.empty());
    }

    bool ok() const { return ok_; }

  private:
    ViewCheck& Check(std::string_view part, bool present);
    std::string controller_;
    bool ok_ = true;
};

// Reports a fault of a scene's construction that ViewCheck does not cover (a builder that got
// no host, a part that could not be made): logged, and kept for the tests.
void ReportSceneBuildError(std::string text);
// Everything reported since the process started or the last clear, oldest first.
const std::vector<std::string>& SceneBuildErrors();
void ClearSceneBuildErrors();

}  // namespace ab
