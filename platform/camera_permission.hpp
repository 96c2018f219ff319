#pragma once
// The phones' camera-permission hooks. On this platform a camera needs no runtime permission
// (access to /dev/video* is the system's own file permission, reported by the camera's Error()),
// so both hooks are inert: they only count the requests, which tests read.
#include <string_view>

namespace ab::platform {

// Android's runtime request for the camera permission; no answer is given.
void RequestCameraPermission();
int CameraPermissionRequests();

namespace iOSCameraPermission {
// On iOS: asks for the permission and reports "true" or "false" to the named operation of the
// named object. Does nothing here.
void VerifyPermission(std::string_view objectName, std::string_view callbackName);
}  // namespace iOSCameraPermission

}  // namespace ab::platform
