#pragma once
// The app's side of the protocol scrambler: a repeating XOR with a three-element key, written as
// lowercase hexadecimal. It hides request parameters and answer bodies, reads the inner QR
// payload and credentials that older installations kept scrambled in the preferences store.
#include <optional>
#include <string>
#include <string_view>

#include "protocol/scrambler.hpp"

namespace ab {

class CodecScript {
  public:
    // The key shared with the service: the ANNEBABA_CODEC_KEY setting, read at every call so
    // the settings stay the one source (start-up code and tests replace them).
    static const protocol::CodecKey& keys();

    static std::string Encode(std::string_view text);
    static std::string Encode(const std::string& text) { return Encode(std::string_view(text)); }
    static std::string Encode(const char* text) { return Encode(std::string_view(text)); }
    // None gives none; the empty text gives the empty text.
    static std::optional<std::string> Encode(const std::optional<std::string>& text);

    // The result of a descrambling: the text, or why it failed.
    struct Decoded {
        std::optional<std::string> text;  // none on failure (or for a none input)
        std::string error;                // empty unless it failed
        bool ok() const { return error.empty(); }
    };
    // Fails on a text that is not an even-length hexadecimal string; the error names the
    // reason and a position, never the text itself (it may hold a credential).
    static Decoded Decode(std::string_view text);
    static Decoded Decode(const std::string& text) { return Decode(std::string_view(text)); }
    static Decoded Decode(const char* text) { return Decode(std::string_view(text)); }
    // None gives none without an error.
    static Decoded Decode(const std::optional<std::string>& text);
};

}  // namespace ab
