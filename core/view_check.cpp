/*
 * Collects scene construction faults in one process-wide list and logs each as it arrives;
 * ViewCheck feeds it the missing view parts.
 */
#include "core/view_check.hpp"

#include "common/log.hpp"

namespace ab {

namespace {
std::vector<std::string>& Errors() {
    static std::vector<std::string> errors;
    return errors;
}
}  // namespace

// Returns itself even after a miss, so one chain reports each absent part.
ViewCheck& ViewCheck::Check(std::string_view part, bool present) {
    if (!present) {
        ok_ = false;
        ReportSceneBuildError(controller_ + ": the view part \"" + std::string(part) +
                              "\" is missing");
    }
    return *this;
}

void ReportSceneBuildError(std::string text) {
    log::Line("Scene build error: " + text);
    Errors().push_back(std::move(text));
}

const std::vector<std::string>& SceneBuildErrors() {
    return Errors();
}

void ClearSceneBuildErrors() {
    Errors().clear();
}

}  // namespace ab
