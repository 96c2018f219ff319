#pragma once
// The one CA file that TLS clients taking a single trust file (libcurl, the video player) are
// given: the system bundle, plus the app's extra anchor when one is set. Those clients replace
// their default trust with the file they are given, so the extra anchor is combined with the
// system bundle into a private temporary file instead of being passed alone.
#include <string>

namespace ab::platform {

class TrustBundle {
  public:
    TrustBundle() = default;
    // Reads files: build it off the main thread. An empty systemBundle means the first of the
    // usual Debian and Fedora locations. When the combined file cannot be written the path
    // names a file that does not exist, so connections fail closed instead of trusting less.
    static TrustBundle Build(const std::string& extraCaFile, const std::string& systemBundle = {});

    ~TrustBundle();
    TrustBundle(TrustBundle&& o) noexcept;
    TrustBundle& operator=(TrustBundle&& o) noexcept;
    TrustBundle(const TrustBundle&) = delete;
    TrustBundle& operator=(const TrustBundle&) = delete;

    // Empty when there is no system bundle and no extra anchor.
    const std::string& path() const { return path_; }

  private:
    void Release();
    std::string path_;
    bool owned_ = false;  // a temporary file of ours, removed with this object
};

}  // namespace ab::platform
