/*
 * Picks the CA bundle file for TLS and ties a temporary file's life to an object. Without an extra
 * CA the system bundle's own path is handed out; otherwise both are joined in a temporary file,
 * which the owning TrustBundle deletes. Moves pass that ownership on, so the file is not deleted
 * while the new owner needs it.
 */
#include "platform/trust_bundle.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "common/log.hpp"
#include "platform/atomic_file.hpp"

namespace ab::platform {
namespace {

const char* const kSystemBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/ssl/cert.pem",
};

}  // namespace

TrustBundle TrustBundle::Build(const std::string& extraCaFile, const std::string& systemBundle) {
    TrustBundle out;
    std::string system = systemBundle;
    if (system.empty()) {
        for (const char* path : kSystemBundles) {
            if (::access(path, R_OK) == 0) {
                system = path;
                break;
            }
        }
    }
    if (extraCaFile.empty()) {
        if (system.empty()) log::Line("TLS: no system CA bundle found");
        out.path_ = system;
        return out;
    }
    std::string bundle;
    if (!system.empty()) {
        if (auto b = ReadWholeFile(system)) bundle = std::move(*b);
    }
    if (bundle.empty()) log::Line("TLS: no system CA bundle found");
    if (auto extra = ReadWholeFile(extraCaFile)) {
        // Keeps the system bundle's last line from running into the extra certificate's first one.
        if (!bundle.empty() && bundle.back() != '\n') bundle.push_back('\n');
        bundle += *extra;
    } else {
        log::Line("TLS: cannot read the extra CA file " + extraCaFile);
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "annebaba-ca-XXXXXX").string();
    // mkstemp replaces the X characters in tmpl itself, so afterwards tmpl holds the file's real
    // path.
    int fd = ::mkstemp(tmpl.data());
    bool written =
        fd >= 0 && ::write(fd, bundle.data(), bundle.size()) == static_cast<ssize_t>(bundle.size());
    if (fd >= 0) ::close(fd);
    if (!written) {
        log::Line("TLS: cannot write the combined CA bundle; TLS connections will fail");
        if (fd >= 0) ::unlink(tmpl.c_str());
        out.path_ = "/nonexistent/annebaba-ca.pem";
        return out;
    }
    out.path_ = tmpl;
    out.owned_ = true;
    return out;
}

TrustBundle::~TrustBundle() {
    Release();
}

TrustBundle::TrustBundle(TrustBundle&& o) noexcept
    : path_(std::move(o.path_)), owned_(std::exchange(o.owned_, false)) {}

TrustBundle& TrustBundle::operator=(TrustBundle&& o) noexcept {
    // Without this test a self-move would delete the file the object still names.
    if (this != &o) {
        Release();
        path_ = std::move(o.path_);
        owned_ = std::exchange(o.owned_, false);
    }
    return *this;
}

void TrustBundle::Release() {
    // The flag protects the system bundle, whose path is kept in the same member.
    if (owned_) ::unlink(path_.c_str());
    owned_ = false;
}

}  // namespace ab::platform
