/*
 * Runs the protocol scrambler with the configured key and, when descrambling fails, works out a
 * reason to report. The optional overloads pass none through and hand other input to the
 * string_view ones.
 */
#include "core/codec_script.hpp"

#include <cctype>

#include "platform/settings.hpp"

namespace ab {

const protocol::CodecKey& CodecScript::keys() {
    return platform::Settings::Get().codecKey;
}

std::string CodecScript::Encode(std::string_view text) {
    return protocol::Encode(text, keys());
}

std::optional<std::string> CodecScript::Encode(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return Encode(std::string_view(*text));
}

CodecScript::Decoded CodecScript::Decode(std::string_view text) {
    Decoded out;
    out.text = protocol::Decode(text, keys());
    if (out.text) return out;
    // Decoding has already failed here; these checks only choose the message. "abc" reports its
    // length of 3, "12g4" reports character 2, counted from zero.
    if (text.size() % 2 != 0) {
        out.error = "the text has an odd length (" + std::to_string(text.size()) + " characters)";
        return out;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
            out.error = "character " + std::to_string(i) + " is not a hexadecimal digit";
            return out;
        }
    }
    out.error = "the text is not hexadecimal";
    return out;
}

CodecScript::Decoded CodecScript::Decode(const std::optional<std::string>& text) {
    // Neither text nor error is set, so ok() is true: check text before reading it.
    if (!text) return {};
    return Decode(std::string_view(*text));
}

}  // namespace ab
