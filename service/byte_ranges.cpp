/*
 * Turns a Range header and a file size into one decision: the whole file, one part of it, or a
 * refusal. DecideRange parses the header into spans cut to the file, sorts them and joins
 * neighbours; one remaining span is sent as a part. A malformed header falls back to the whole
 * file, while a well-formed one that touches no byte of the file is refused. The result depends on
 * the two arguments alone.
 */
#include "service/byte_ranges.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace ab::service {
namespace {

// About the size of one part's boundary and headers in a multipart answer.
constexpr uint64_t kCoalesceGap = 80;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Accepts plain digits only; an empty text, a sign or an inner blank gives nullopt, which
// DecideRange takes as a malformed header.
std::optional<uint64_t> Digits(std::string_view s) {
    if (s.empty()) return std::nullopt;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A position beyond 64 bits is past the end of any file here: treat it as the largest.
    if (ec == std::errc::result_out_of_range) return UINT64_MAX;
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Spans made below satisfy first <= last < size, so none is empty and last - first + 1 is the
// length.
struct Span {
    uint64_t first, last;  // inclusive
};

}  // namespace

RangeDecision DecideRange(std::string_view header, uint64_t size) {
    RangeDecision whole;
    header = Trim(header);
    if (header.empty()) return whole;
    size_t eq = header.find('=');
    if (eq == std::string_view::npos || !IEquals(Trim(header.substr(0, eq)), "bytes")) return whole;
    std::string_view rest = header.substr(eq + 1);

    std::vector<Span> satisfiable;
    int specs = 0;
    while (true) {
        size_t comma = rest.find(',');
        // Without a comma the count is npos and substr takes all that is left.
        std::string_view spec = Trim(rest.substr(0, comma));
        // Empty list elements are skipped and not counted: "bytes=0-1,,5-6" has two specs.
        if (!spec.empty()) {
            if (++specs > kMaxRangeSpecs) {
                return RangeDecision{RangeDecision::Unsatisfiable, 0, 0};
            }
            size_t dash = spec.find('-');
            // One malformed spec voids the whole header, even if the ones before it were good.
            if (dash == std::string_view::npos) return whole;
            std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
            if (a.empty()) {  // suffix: the last b bytes
                auto n = Digits(b);
                if (!n) return whole;
                // For 1000 bytes, "-200" gives 800 to 999 and "-5000" gives 0 to 999. "-0", or any
                // suffix of an empty file, is well-formed but adds no span.
                if (*n > 0 && size > 0) {
                    satisfiable.push_back({size - std::min(*n, size), size - 1});
                }
            } else {
                auto first = Digits(a);
                if (!first) return whole;
                std::optional<uint64_t> last;
                if (!b.empty()) {
                    last = Digits(b);
                    if (!last || *last < *first) return whole;  // an invalid range-spec
                }
                // A start beyond the end adds nothing, though other specs may still count. Being
                // past this test means size is at least 1, so size - 1 cannot wrap. For 1000
                // bytes, "900-" and "900-5000" both give 900 to 999.
                if (*first < size) {
                    satisfiable.push_back({*first, std::min(last.value_or(size - 1), size - 1)});
                }
            }
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (specs == 0) return whole;  // "bytes=" alone is not a valid ranges-specifier
    if (satisfiable.empty()) return RangeDecision{RangeDecision::Unsatisfiable, 0, 0};

    // Sorted by start, so that comparing each span with the last merged one is enough.
    std::sort(satisfiable.begin(), satisfiable.end(),
              [](const Span& x, const Span& y) { return x.first < y.first; });
    std::vector<Span> merged{satisfiable.front()};
    for (size_t i = 1; i < satisfiable.size(); ++i) {
        Span& cur = merged.back();
        const Span& next = satisfiable[i];
        // The subtraction runs only when next.first is greater than cur.last, so it cannot wrap.
        // 0-99 and 150-199 differ by 51 and become 0-199; 0-99 and 200-299 differ by 101 and stay
        // apart.
        if (next.first <= cur.last || next.first - cur.last <= kCoalesceGap) {
            // The maximum is needed because the next span may lie inside the current one, as
            // 100-199 does in 0-499.
            cur.last = std::max(cur.last, next.last);
        } else {
            merged.push_back(next);
        }
    }
    if (merged.size() > 1) return whole;
    return RangeDecision{RangeDecision::Partial, merged[0].first,
                         merged[0].last - merged[0].first + 1};
}

}  // namespace ab::service
