// Compiles each pattern twice with PCRE2, once as given and once wrapped to span the whole
// subject, and sends every kind of match through one function that picks between the two. The
// public methods differ in the options they pass and in how they read the return code. The code
// unit width has to be defined before pcre2.h is included.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/regex.hpp"

#include <pcre2.h>

namespace ab::platform {

// Owns both compiled forms; copies of a Regex share it, and the last one to go frees them. Either
// pointer may still be null when compilation fails halfway, which pcre2_code_free accepts.
struct Regex::Code {
    std::string pattern;
    pcre2_code* code = nullptr;
    // The same pattern wrapped as ^(?:...)\z for MatchWhole.
    pcre2_code* whole = nullptr;
    ~Code() {
        pcre2_code_free(code);
        pcre2_code_free(whole);
    }
};

namespace {

pcre2_code* CompileOne(std::string_view pattern, uint32_t flags, std::string* error) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  flags, &errorCode, &errorOffset, nullptr);
    if (!c) {
        if (error) {
            PCRE2_UCHAR buffer[256];
            pcre2_get_error_message(errorCode, buffer, sizeof buffer);
            *error = std::string(reinterpret_cast<char*>(buffer)) + " at offset " +
                     std::to_string(errorOffset);
        }
        return nullptr;
    }
    // JIT is an optimisation only: the interpreter takes over when it is unavailable.
    pcre2_jit_compile(c, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_SOFT);
    return c;
}

}  // namespace

std::optional<Regex> Regex::Compile(std::string_view pattern, RegexOptions options,
                                    std::string* error) {
    uint32_t flags = PCRE2_UTF | PCRE2_UCP;
    if (options.caseless) flags |= PCRE2_CASELESS;
    if (options.multiline) flags |= PCRE2_MULTILINE;
    if (options.dollarEndOnly) flags |= PCRE2_DOLLAR_ENDONLY;
    if (options.dotAll) flags |= PCRE2_DOTALL;
    auto code = std::make_shared<Code>();
    code->pattern = std::string(pattern);
    code->code = CompileOne(pattern, flags, error);
    if (!code->code) return std::nullopt;
    // The group keeps alternatives together: for a|ab on "ab", a fails at \z and the matcher
    // backtracks to ab. Ungrouped, \z would bind to the last alternative only and "ax" would pass
    // through a.
    std::string wrapped = "(?:" + code->pattern + ")\\z";
    code->whole = CompileOne(wrapped, flags | PCRE2_ANCHORED, error);
    if (!code->whole) return std::nullopt;
    return Regex(std::move(code));
}

const std::string& Regex::pattern() const {
    return code_->pattern;
}

// Here PCRE2_ANCHORED only selects the wrapped form, which was already compiled anchored, so it is
// stripped before matching. The raw PCRE2 code is returned: positive for a match, negative for no
// match, a partial match or an error.
int Regex::Run(std::string_view subject, size_t start, unsigned extraOptions,
               RegexMatch* out) const {
    pcre2_code* c = (extraOptions & PCRE2_ANCHORED) ? code_->whole : code_->code;
    extraOptions &= ~static_cast<unsigned>(PCRE2_ANCHORED);
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(c, nullptr);
    // Invalid UTF-8 in the subject is an error result (negative), which reads as no match.
    int rc = pcre2_match(c, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                         extraOptions, md, nullptr);
    if (rc > 0 && out) {
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        uint32_t pairs = pcre2_get_ovector_count(md);
        uint32_t groups = 0;
        // The return code counts only up to the highest group that took part. For (a)|(b) on "a"
        // it is 2, yet groups gets three entries, the last one none.
        pcre2_pattern_info(c, PCRE2_INFO_CAPTURECOUNT, &groups);
        out->groups.clear();
        for (uint32_t i = 0; i <= groups && i < pairs; ++i) {
            if (ov[2 * i] == PCRE2_UNSET) {
                out->groups.emplace_back(std::nullopt);
            } else {
                out->groups.emplace_back(
                    std::string(subject.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i])));
            }
        }
        out->offset = ov[0];
    }
    pcre2_match_data_free(md);
    return rc;
}

bool Regex::Search(std::string_view subject) const {
    return Run(subject, 0, 0, nullptr) > 0;
}

bool Regex::MatchWhole(std::string_view subject) const {
    return Run(subject, 0, PCRE2_ANCHORED, nullptr) > 0;
}

// The start is passed as an offset rather than by cutting the subject, so lookbehind and ^ still
// see the text before it and the resulting offset counts from the subject's beginning. A start
// equal to the size is allowed and can give an empty match.
std::optional<RegexMatch> Regex::Find(std::string_view subject, size_t start) const {
    if (start > subject.size()) return std::nullopt;
    RegexMatch m;
    if (Run(subject, start, 0, &m) > 0) return m;
    return std::nullopt;
}

// With \d{4}, "12" runs out of input mid-match and gives PCRE2_ERROR_PARTIAL, so the answer is
// true; "1x" gives false. The match is not anchored, so "x12" passes too.
bool Regex::MatchPartial(std::string_view subject) const {
    int rc = Run(subject, 0, PCRE2_PARTIAL_SOFT, nullptr);
    return rc > 0 || rc == PCRE2_ERROR_PARTIAL;
}

}  // namespace ab::platform
