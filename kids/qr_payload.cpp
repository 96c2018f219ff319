#include "kids/qr_payload.hpp"

#include "protocol/json_record.hpp"

namespace ab::kids {

std::optional<QrPayload> ParseQrPayload(std::string_view text, const protocol::CodecKey& key) {
    if (text.find("lorvane") == std::string_view::npos) return std::nullopt;
    auto outer = protocol::FromJson<protocol::QRResult>(text);
    if (!outer || outer->lorvane.empty()) return std::nullopt;
    auto inner = protocol::Decode(outer->lorvane.str(), key);
    if (!inner) return std::nullopt;
    auto codes = protocol::FromJson<protocol::QRConnectionCodes>(*inner);
    // An empty device code would only start a lookup the service must refuse.
    if (!codes || codes->deviceConnCode.empty()) return std::nullopt;
    return QrPayload{std::move(*outer), std::move(*codes), std::move(*inner)};
}

}  // namespace ab::kids
