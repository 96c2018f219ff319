// What arrives on the push channel's event stream: the stream read in two pieces split where the
// input says, each event's data read as a push, and a push's "custom" record as the app reads it.
// A push that is accepted must be written back and read again to the same notification; no event
// may carry more data than the reader's limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/event_stream.hpp"
#include "platform/push.hpp"
#include "protocol/json_record.hpp"
#include "protocol/records/notifications.hpp"

using namespace ab::platform;

namespace {

constexpr size_t kMaxLine = 4096;
constexpr size_t kMaxData = 16384;

void CheckPush(const std::string& data) {
    std::optional<PushNotification> n = ParsePushPayload(data);
    if (!n) return;
    if (n->payload.notificationID.empty()) std::abort();
    std::optional<PushNotification> again = ParsePushPayload(FormatPushPayload(n->payload));
    if (!again || again->payload.notificationID != n->payload.notificationID ||
        again->payload.title != n->payload.title || again->payload.body != n->payload.body ||
        again->payload.additionalData != n->payload.additionalData)
        std::abort();
    auto custom = n->payload.additionalData.find("custom");
    if (custom != n->payload.additionalData.end())
        (void)ab::protocol::FromJson<ab::protocol::NotificationInfo>(custom->second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t cut = all.empty() ? 0 : data[0] % (all.size() + 1);
    EventStreamReader reader(
        [](const StreamEvent& ev) {
            if (ev.data.size() > kMaxData) std::abort();
            CheckPush(ev.data);
        },
        kMaxLine, kMaxData);
    reader.Feed(all.substr(0, cut));
    reader.Feed(all.substr(cut));
    reader.Reset();
    // The whole input as one event's data, as a channel that sends one line would.
    CheckPush(std::string(all));
    return 0;
}
