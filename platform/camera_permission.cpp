/*
 * Each request raises one atomic counter, so concurrent calls are not lost; VerifyPermission
 * leaves it unchanged.
 */
#include "platform/camera_permission.hpp"

#include <atomic>

namespace ab::platform {

namespace {
std::atomic<int> requests{0};
}

void RequestCameraPermission() {
    ++requests;
}

int CameraPermissionRequests() {
    return requests.load();
}

void iOSCameraPermission::VerifyPermission(std::string_view, std::string_view) {}

}  // namespace ab::platform
