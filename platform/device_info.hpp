#pragma once
// What the app tells the service about this device.
#include <string>

namespace ab::platform {

// Stable for this machine, user and app: derived from /etc/machine-id, the user id and the
// package identifier (32 lowercase hex digits), unless Settings::Get().deviceId pins it.
std::string UniqueDeviceId();
// For example "LENOVO ThinkPad T14"; "Linux PC" when the firmware does not say.
std::string DeviceModel();
// For example "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 x86_64".
std::string OperatingSystem();
// The app's version text from the build, for example "1.2.10".
std::string AppVersion();
// Settings::Get().packageId.
std::string PackageId();

}  // namespace ab::platform
