// The connection wizard reads every QR code the camera sees. The first byte picks what the rest
// is: the code's whole text, or the inner codes JSON that is scrambled into a `lorvane` payload
// first, so the fuzzer also reaches what lies behind the scrambling. A payload that is accepted
// carries a device code and its inner text is what the outer field descrambles to.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kids/qr_payload.hpp"
#include "protocol/json_record.hpp"
#include "protocol/scrambler.hpp"

using namespace ab;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string text(rest);
    if (data[0] & 1) {
        protocol::QRResult outer;
        outer.lorvane = protocol::Encode(rest);
        text = protocol::ToJson(outer);
    }
    auto p = kids::ParseQrPayload(text, protocol::kDefaultCodecKey);
    if (!p) return 0;
    if (p->codes.deviceConnCode.empty()) std::abort();
    if (protocol::Decode(p->outer.lorvane.str()) != p->innerText) std::abort();
    if ((data[0] & 1) && p->innerText != rest) std::abort();
    return 0;
}
