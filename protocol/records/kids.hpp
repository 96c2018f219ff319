#pragma once
// The parent's connected kids, their devices and online status.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/json_record.hpp"

namespace ab::protocol {

struct ConnectedKid {
    int32_t I = 0;  // the kid's user id, sent as "a=" in kid requests
    Text N;         // name, possibly several words
    Text H;         // "avatar|wd start|wd end|wd total|we start|we end|we total"
    Text D;         // device descriptions, "|"-separated
    Text F;         // favourites, "|"-separated
    Text S;         // rank texts, "|"-separated
    Text A;         // "average play time|percent|percent..."
    int32_t WEEKENDHOURSTART = 0;
    int32_t HOUREND = 0;
    int32_t HOURLIMIT = 0;
    int32_t WEEKENDHOUREND = 0;
    int32_t AVATAR = 0;  // counted from 1
    int32_t HOURSTART = 0;
    int32_t WEEKENDHOURLIMIT = 0;
    Text PLAYTIMEAVG;
    std::vector<std::string> DEVICES;
    std::vector<std::string> FAVORITES;
    std::vector<std::string> RANKS;
    std::vector<std::string> TIMEPERCENT;
    Text err;
    AB_RECORD(ConnectedKid, I, N, H, D, F, S, A, WEEKENDHOURSTART, HOUREND, HOURLIMIT,
              WEEKENDHOUREND, AVATAR, HOURSTART, WEEKENDHOURLIMIT, PLAYTIMEAVG, DEVICES, FAVORITES,
              RANKS, TIMEPERCENT, err)

    // Unpacks H, D, F, S and A into the typed fields. A malformed H (fewer than seven items or
    // a non-number) returns false with the reason in `error`; the hour fields assigned before
    // the bad item keep their new values and D, F, S, A are then not unpacked.
    bool PrepareObject(std::string* error = nullptr);
};

// The kid list answer.
struct ConnectedKids {
    std::vector<ConnectedKid> a;
    Text ex;
    Text err;
    AB_RECORD(ConnectedKids, a, ex, err)
};

// The device list answer: descriptions, "|"-separated.
struct ConnectedDevices {
    Text b;
    Text err;
    AB_RECORD(ConnectedDevices, b, err)
};

struct KidOnlineStatus {
    int32_t b = 0;  // 1 online, anything else offline
    Text c;         // status lines, "|"-separated
    Text err;
    AB_RECORD(KidOnlineStatus, b, c, err)
};

}  // namespace ab::protocol
