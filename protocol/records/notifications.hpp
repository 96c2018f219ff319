#pragma once
// Push notification payload, the notification feed and the new-notification count.
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/json_record.hpp"

namespace ab::protocol {

struct NotificationDetail {
    Text inst;  // screenshot location, relative to imageUri
    AB_RECORD(NotificationDetail, inst)
};

// The JSON text under "custom" of a push notification's additional data.
struct NotificationInfo {
    int32_t type = 0;  // -1 reload, 4 screenshot
    std::optional<NotificationDetail> data;
    AB_RECORD(NotificationInfo, type, data)
};

struct NotificationActivityInfo {
    int32_t F = 0;  // 0 update notice, 1 text message, 3 screenshot
    int32_t O = 0;  // paging key: the last one of a page is sent as "a=" for the next page
    Text T;
    Text A;  // kind 3: screenshot location, relative to imageUri
    Text D;  // date text
    AB_RECORD(NotificationActivityInfo, F, O, T, A, D)
};

struct NotificationActivityData {
    std::vector<NotificationActivityInfo> c;
    Text err;
    AB_RECORD(NotificationActivityData, c, err)
};

struct NTFFeedInfo {
    Text err;
    int32_t a = 0;  // new notifications
    AB_RECORD(NTFFeedInfo, err, a)
};

}  // namespace ab::protocol
