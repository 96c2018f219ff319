#pragma once
// Connecting a kid: game users of a device, connection results, the QR payload and the
// same-device code.
#include <cstdint>
#include <vector>

#include "protocol/json_record.hpp"

namespace ab::protocol {

struct DeviceUser {
    int32_t USERID = 0;
    Text NAME;
    Text CODE;
    int32_t ISCONNECTED = 0;  // 1: already connected, cannot be chosen
    AB_RECORD(DeviceUser, USERID, NAME, CODE, ISCONNECTED)
};

// Answer of the device-user lookup by connection code.
struct DeviceUserData {
    std::vector<DeviceUser> b;
    Text err;
    AB_RECORD(DeviceUserData, b, err)
};

// Answer of both connection requests; `i` is the id of the kid that was made or connected.
struct ConnectKidResult {
    Text err;
    int32_t i = 0;
    AB_RECORD(ConnectKidResult, err, i)
};

// The QR code's text: `lorvane` holds the scrambled QRConnectionCodes JSON.
struct QRResult {
    Text lorvane;
    AB_RECORD(QRResult, lorvane)
};

struct QRConnectionCodes {
    Text userConnCode;
    Text deviceConnCode;
    AB_RECORD(QRConnectionCodes, userConnCode, deviceConnCode)
};

// Answer of the same-device lookup: the game's connection code on this phone, or empty.
struct ParentDeviceCodeData {
    Text b;
    Text err;
    AB_RECORD(ParentDeviceCodeData, b, err)
};

}  // namespace ab::protocol
