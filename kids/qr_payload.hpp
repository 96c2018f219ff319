#pragma once
// The text of the game's connection QR code: a JSON object whose one key `lorvane` holds the
// scrambled JSON of the device's codes. Pure: depends only on the protocol records.
#include <optional>
#include <string>
#include <string_view>

#include "protocol/records/connection.hpp"
#include "protocol/scrambler.hpp"

namespace ab::kids {

struct QrPayload {
    protocol::QRResult outer;           // qr_result
    protocol::QRConnectionCodes codes;  // qr_Conn
    std::string innerText;              // the descrambled inner JSON
};

// The payload of `text`, or none for any other QR code (no "lorvane" in it), a text that is not
// a JSON object, a `lorvane` value that does not descramble into a JSON object, or a payload
// without a device code, so the scanner goes on to the next frame.
std::optional<QrPayload> ParseQrPayload(std::string_view text, const protocol::CodecKey& key);

}  // namespace ab::kids
