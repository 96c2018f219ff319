// Scrambled hex and parameter strings come straight from the network on both sides.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/params.hpp"
#include "protocol/scrambler.hpp"

using namespace ab::protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // Anything that decodes must encode back to the same text, case aside.
    if (auto text = Decode(input)) {
        if (Decode(Encode(*text)) != text) std::abort();
    } else if (DecodeFailureReason(input).empty()) {
        std::abort();  // a failure must always say why
    }
    if (Decode(Encode(input)) != std::string(input)) std::abort();

    // A parsed string rebuilt from its pairs must parse to the same pairs.
    if (auto params = Params::Parse(input)) {
        ParamBuilder builder;
        for (const auto& [name, value] : params->Pairs()) builder.Add(name, value);
        auto again = Params::Parse(builder.Str());
        if (!again || again->Pairs() != params->Pairs()) std::abort();
    }
    if (DecodeValue(EncodeValue(input)) != input) std::abort();
    return 0;
}
