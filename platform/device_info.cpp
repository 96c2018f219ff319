/*
 * Describes the machine from system files and kernel calls, with a fallback where a source gives
 * nothing. FirstLine turns an unreadable file into an empty string, and the callers test for
 * emptiness to move on to the next source. Values are worked out anew on each call.
 */
#include "platform/device_info.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include "platform/atomic_file.hpp"
#include "platform/crypto.hpp"
#include "platform/settings.hpp"

namespace ab::platform {
namespace {

std::string FirstLine(const char* path) {
    auto text = ReadWholeFile(path);
    if (!text) return {};
    std::string s = text->substr(0, text->find('\n'));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.pop_back();
    return s;
}

// Texts that board makers leave in the firmware instead of a name; the comparison is exact.
bool Placeholder(const std::string& s) {
    return s.empty() || s == "To Be Filled By O.E.M." || s == "System Product Name" ||
           s == "Default string" || s == "None";
}

}  // namespace

std::string UniqueDeviceId() {
    const Settings& s = Settings::Get();
    if (!s.deviceId.empty()) return s.deviceId;
    std::string machine = FirstLine("/etc/machine-id");
    if (machine.empty()) machine = FirstLine("/var/lib/dbus/machine-id");
    if (machine.empty()) {
        // One byte is held back from gethostname, so a name that is cut short still ends in a
        // zero.
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        machine = host;
    }
    // Hashed so the raw machine id (a system secret of sorts) never leaves the machine.
    std::string material = machine + "|" + std::to_string(::getuid()) + "|" + s.packageId;
    // The 32-byte digest gives 64 hex digits, of which the first 32 are kept. Any change to the
    // material, even to its separators, gives existing installations a new id.
    return HexLower(DigestBytes(Sha256(material))).substr(0, 32);
}

std::string DeviceModel() {
    std::string vendor = FirstLine("/sys/devices/virtual/dmi/id/sys_vendor");
    std::string product = FirstLine("/sys/devices/virtual/dmi/id/product_name");
    if (Placeholder(product)) product.clear();
    if (Placeholder(vendor)) vendor.clear();
    if (product.empty()) return "Linux PC";
    // Avoids a doubled vendor: "LENOVO" with "LENOVO ThinkPad" returns the product alone.
    if (vendor.empty() || product.starts_with(vendor)) return product;
    return vendor + " " + product;
}

std::string OperatingSystem() {
    std::string pretty;
    if (auto text = ReadWholeFile("/etc/os-release")) {
        size_t pos = 0;
        while (pos < text->size()) {
            size_t end = text->find('\n', pos);
            // A last line without a newline runs to the end of the text, and pos then moves to the
            // size, which ends the loop.
            std::string line = text->substr(pos, end == std::string::npos ? end : end - pos);
            pos = end == std::string::npos ? text->size() : end + 1;
            if (line.starts_with("PRETTY_NAME=")) {
                // Skips the 12 characters of "PRETTY_NAME="; if the key occurs twice, the later
                // line wins.
                pretty = line.substr(12);
                if (pretty.size() >= 2 && (pretty.front() == '"' || pretty.front() == '\'')) {
                    pretty = pretty.substr(1, pretty.size() - 2);
                }
            }
        }
    }
    struct utsname u {};
    std::string kernel;
    if (::uname(&u) == 0) {
        kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
    }
    // Either half may be missing; both are joined when present, and "Linux" stands in when neither
    // is known.
    if (pretty.empty()) return kernel.empty() ? "Linux" : kernel;
    if (kernel.empty()) return pretty;
    return pretty + ", " + kernel;
}

std::string AppVersion() {
    return ANNEBABA_VERSION;
}

std::string PackageId() {
    return Settings::Get().packageId;
}

}  // namespace ab::platform
