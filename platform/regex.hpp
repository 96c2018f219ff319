#pragma once
// Regular expressions on PCRE2 (8-bit, UTF and Unicode classes always on, JIT when available).
// A Regex is compiled once and can be matched many times; copies share the compiled code.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ab::platform {

struct RegexOptions {
    bool caseless = false;
    bool multiline = false;
    // '$' matches only at the very end, not before a final newline.
    bool dollarEndOnly = false;
    bool dotAll = false;
};

struct RegexMatch {
    // groups[0] is the whole match; a group that did not take part is none.
    std::vector<std::optional<std::string>> groups;
    size_t offset = 0;  // byte offset of the whole match
};

class Regex {
  public:
    // None (with `error` filled) when the pattern does not compile.
    static std::optional<Regex> Compile(std::string_view pattern, RegexOptions options = {},
                                        std::string* error = nullptr);

    // The pattern matches somewhere in `subject`.
    bool Search(std::string_view subject) const;
    // The pattern matches all of `subject` (anchored at both ends, whatever the pattern says).
    bool MatchWhole(std::string_view subject) const;
    // The first match at or after `start`, with its groups.
    std::optional<RegexMatch> Find(std::string_view subject, size_t start = 0) const;
    // `subject` is a prefix of something the pattern could match (PCRE2 partial matching:
    // a full match counts too).
    bool MatchPartial(std::string_view subject) const;

    const std::string& pattern() const;

  private:
    struct Code;
    explicit Regex(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
    int Run(std::string_view subject, size_t start, unsigned extraOptions, RegexMatch* out) const;
    std::shared_ptr<const Code> code_;
};

}  // namespace ab::platform
