#pragma once
// Demo data of the domain for the demo parent: three kids with limits, devices, favourites,
// skills and two weeks of history and activities, screenshots and video clips made at seed
// time, notifications of every kind, a device with two game users (one connected), a device
// with none, the QR payload PNG of the first one's connection code and a same-device code for a
// pinned id.
#include <cstdint>
#include <string>
#include <vector>

#include "service/seed.hpp"

namespace ab::service {

// Run the app with ANNEBABA_DEVICE_ID set to this to find the same-device code.
inline constexpr const char* kDemoDeviceUid = "annebaba-demo-device";
// The connection code of the pinned device (two game users, one connected), which the QR
// payload carries too ...
inline constexpr const char* kDemoSameDeviceCode = "ECE5QR";
// ... and of the device without game users.
inline constexpr const char* kDemoEmptyDeviceCode = "BOS8XW";
// Every demo device's code: public and short, so for demos only. Each start of the service
// with the demo seed issues them again, so they live one code lifetime from then.
inline constexpr const char* kDemoDeviceCodes[] = {"AYSE7K", "MALI3T", "MALI9P",
                                                   kDemoSameDeviceCode, kDemoEmptyDeviceCode};
// Written by the seed into the media folder.
inline constexpr const char* kDemoQrFile = "qr-connect.png";
// Also there: a folder for the file camera (ANNEBABA_CAMERA), a desk and then the same code.
inline constexpr const char* kDemoCameraDir = "camera";

struct SeedOptions {
    // Needs ffmpeg on PATH (skipped with a log line otherwise); also skipped when the
    // environment holds ANNEBABA_SEED_VIDEOS=0, which test fixtures set.
    bool makeVideos = true;
};

// Idempotent: the database part runs once; missing media files are made again.
void SeedDomain(Db& db, const SeedContext& ctx);
void SeedDomain(Db& db, const SeedContext& ctx, const SeedOptions& options);

// An 8-bit RGB PNG (uncompressed deflate blocks); `rgb` holds width * height * 3 bytes.
std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgb);
// The QR code of `text` as a black-on-white PNG, `scale` pixels per module, with a quiet zone.
// Empty when the text cannot be encoded.
std::string QrPng(const std::string& text, int scale = 8);
// The text of the demo QR code: {"lorvane": <scrambled {"userConnCode","deviceConnCode"}>}.
std::string DemoQrPayload(const ServiceConfig& cfg);

}  // namespace ab::service
