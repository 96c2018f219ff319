#pragma once
// The analytics client: each event the service asks the app to log (a name with one integer
// parameter) is appended as one JSON line {"t","name","param","value"} to analytics.jsonl in
// the data directory. Nothing is sent anywhere; delivery is a later concern of whoever reads
// the file. Appending never rewrites earlier lines.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ab::platform {

struct AnalyticsEvent {
    std::string name;
    std::string parameter;
    int64_t value = 0;
    double time = 0;  // seconds since the Unix epoch
};

class Analytics {
  public:
    // Records one event. Returns none on success, else why it was not recorded (an event or
    // parameter name outside the client's rules, or a file error); nothing is written then.
    static std::optional<std::string> LogEvent(std::string_view name, std::string_view parameter,
                                               int64_t value);
    // <data directory>/analytics.jsonl
    static std::filesystem::path FilePath();
    // Every well-formed line of the file, oldest first; damaged lines are skipped.
    static std::vector<AnalyticsEvent> ReadAll(const std::filesystem::path& file);

    // Names: 1 to 40 characters, ASCII letters, digits and '_', starting with a letter.
    static bool IsValidName(std::string_view name);
};

}  // namespace ab::platform
