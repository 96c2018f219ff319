// The analytics file as found on disk: every well-formed line comes back as an event, in file
// order, with its values unchanged; every other line is skipped.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch_dir.hpp"
#include "platform/analytics.hpp"

using ab::platform::AnalyticsEvent;

namespace {

ab::fuzz::ScratchDir& Dir() {
    static ab::fuzz::ScratchDir dir;
    return dir;
}

// One line as the file's rules read it: an object with a number "t", texts "name" and
// "param", and a whole-number "value" that fits 64 signed bits.
std::optional<AnalyticsEvent> Expected(std::string_view line) {
    auto j = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto t = j.find("t"), n = j.find("name"), p = j.find("param"), v = j.find("value");
    if (t == j.end() || n == j.end() || p == j.end() || v == j.end()) return std::nullopt;
    if (!t->is_number() || !n->is_string() || !p->is_string() || !v->is_number_integer())
        return std::nullopt;
    if (v->is_number_unsigned() &&
        v->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return std::nullopt;
    return AnalyticsEvent{n->get<std::string>(), p->get<std::string>(), v->get<int64_t>(),
                          t->get<double>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto file = Dir().path() / "analytics.jsonl";
    ab::fuzz::ScratchDir::Write(file, input);

    std::vector<AnalyticsEvent> want;
    for (size_t start = 0; start < input.size();) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        if (auto e = Expected(input.substr(start, end - start))) want.push_back(*e);
        start = end + 1;
    }
    auto got = ab::platform::Analytics::ReadAll(file);
    if (got.size() != want.size()) std::abort();
    for (size_t i = 0; i < got.size(); ++i) {
        const auto &a = got[i], &b = want[i];
        bool sameTime = a.time == b.time || (a.time != a.time && b.time != b.time);
        if (a.name != b.name || a.parameter != b.parameter || a.value != b.value || !sameTime)
            std::abort();
    }
    return 0;
}
