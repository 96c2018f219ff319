#pragma once
// The parameter string of a service request: `name=value` pairs joined by "&". Values are
// percent-encoded in exactly three characters, `%` `&` `=`, so a value holding them (a password
// with "&") survives the trip; every other byte goes as it is.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ab::protocol {

// "%" -> "%25", "&" -> "%26", "=" -> "%3D"; nothing else changes.
std::string EncodeValue(std::string_view value);
// Decodes "%25", "%26", "%3D" (hex digits in either case); any other "%" sequence stays as it is.
std::string DecodeValue(std::string_view value);

// Builds a parameter string in the order the pairs are added.
class ParamBuilder {
  public:
    ParamBuilder& Add(std::string_view name, std::string_view value);
    ParamBuilder& Add(std::string_view name, const char* value) {
        return Add(name, std::string_view(value));
    }
    ParamBuilder& Add(std::string_view name, int64_t value);
    ParamBuilder& Add(std::string_view name, int value) {
        return Add(name, static_cast<int64_t>(value));
    }
    const std::string& Str() const { return text_; }

  private:
    std::string text_;
};

// A parsed parameter string. Names keep their order; a repeated name reads as its first pair.
class Params {
  public:
    // Split at "&", each pair at its first "="; values decoded. The empty text gives no pairs.
    // A piece without "=" or with an empty name makes the whole string malformed (none).
    static std::optional<Params> Parse(std::string_view text);

    bool Has(std::string_view name) const;
    std::optional<std::string> Get(std::string_view name) const;
    std::string GetOr(std::string_view name, std::string_view fallback = {}) const;
    // Decimal integer (optional leading "-"), the whole value; anything else: none.
    std::optional<int64_t> GetInt(std::string_view name) const;

    const std::vector<std::pair<std::string, std::string>>& Pairs() const { return pairs_; }
    void Set(std::string name, std::string value);  // appends or replaces; for tests and tools

  private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace ab::protocol
