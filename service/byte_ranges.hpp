#pragma once
// What a `Range` request header asks of a file of a known size.
#include <cstdint>
#include <string_view>

namespace ab::service {

struct RangeDecision {
    enum Kind {
        Whole,          // 200 with the whole file: no header, another unit, an invalid header,
                        // or several ranges apart (they are not sent as a multipart answer)
        Partial,        // 206 with `offset` and `length`
        Unsatisfiable,  // 416 with "Content-Range: bytes */size"
    };
    Kind kind = Whole;
    uint64_t offset = 0;
    uint64_t length = 0;
};

// More range-specs than this in one header are refused as a denial-of-service attempt (416).
constexpr int kMaxRangeSpecs = 32;

// Ranges that overlap or lie closer than a multipart part header would cost are sent as one.
RangeDecision DecideRange(std::string_view header, uint64_t size);

}  // namespace ab::service
