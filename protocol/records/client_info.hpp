#pragma once
// The signed-in parent, as the login answer gives it.
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/json_record.hpp"

namespace ab::protocol {

// One analytics event to record right after a login.
struct FirebaseEventLogs {
    Text m;         // event name
    Text s;         // name of the event's one parameter
    int32_t v = 0;  // that parameter's value
    AB_RECORD(FirebaseEventLogs, m, s, v)
};

struct ClientInfo {
    Text apiUri;     // base URL of every later request
    Text staticUri;  // base URL of static content
    Text velKey;     // the session key
    int32_t segment = 0;
    int32_t id = 0;
    int32_t curVer = 0;  // newest app version: the version text's digits without dots
    bool hasKid = false;
    Text imageUri;     // base URL of activity screenshots
    int32_t feed = 0;  // new notification-feed items
    bool aR = false;   // ask the parent to rate the app
    Text cv;
    std::optional<std::vector<FirebaseEventLogs>> fbe;
    AB_RECORD(ClientInfo, apiUri, staticUri, velKey, segment, id, curVer, hasKid, imageUri, feed,
              aR, cv, fbe)

    // Integers 0, booleans false, texts empty, no events.
    void ResetInformation() {
        *this = ClientInfo{};
        apiUri = staticUri = velKey = imageUri = cv = Text("");
    }
};

}  // namespace ab::protocol
