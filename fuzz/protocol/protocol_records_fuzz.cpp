// Answer texts are mapped into records and their packed fields unpacked; neither may crash.
#include <cstdint>
#include <string_view>

#include "protocol/json_record.hpp"
#include "protocol/records/client_info.hpp"
#include "protocol/records/error_checker.hpp"
#include "protocol/records/kids.hpp"

using namespace ab::protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)FromJson<ErrorChecker>(input);
    (void)FromJson<ClientInfo>(input);
    if (auto kids = FromJson<ConnectedKids>(input)) {
        for (auto& kid : kids->a) (void)kid.PrepareObject();
    }
    return 0;
}
