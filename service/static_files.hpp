#pragma once
// Screenshot pictures and video clips under /img/ and /video/, from the media folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ab::service {

struct StaticFile {
    std::string path;  // on disk
    std::string contentType;
    uint64_t size;
};

// Maps a request path ("/img/kid1/shot3.png", already percent-decoded) to a regular file below
// `<mediaRoot>/img/` or `<mediaRoot>/video/`. Refuses (none) other prefixes, empty or hidden
// segments ("..", ".x"), characters outside [A-Za-z0-9._-], links that lead outside the folder,
// folders and missing files.
std::optional<StaticFile> ResolveStaticFile(const std::string& mediaRoot, std::string_view urlPath);

std::string ContentTypeFor(std::string_view fileName);

}  // namespace ab::service
