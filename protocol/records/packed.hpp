#pragma once
// Packed list fields: items joined by "|", the halves of an item by ":". Shared by the records
// that unpack them and by the service that packs them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ab::protocol {

// Splits at every `sep`; empty items between separators stay (as empty texts). "" gives one
// empty item, as a plain split does; callers check for the empty text first.
std::vector<std::string> SplitPacked(std::string_view text, char sep = '|');
std::string JoinPacked(const std::vector<std::string>& items, char sep = '|');

// Decimal 32-bit integer: optional surrounding spaces and sign, then digits only; none
// otherwise (also on overflow).
std::optional<int32_t> ParseInt32(std::string_view text);

}  // namespace ab::protocol
