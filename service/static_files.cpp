#include "service/static_files.hpp"

#include <algorithm>
#include <filesystem>

namespace ab::service {
namespace fs = std::filesystem;

namespace {

bool SafeSegment(std::string_view s) {
    if (s.empty() || s.front() == '.') return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string ContentTypeFor(std::string_view name) {
    if (EndsWith(name, ".png")) return "image/png";
    if (EndsWith(name, ".jpg") || EndsWith(name, ".jpeg")) return "image/jpeg";
    if (EndsWith(name, ".svg")) return "image/svg+xml";
    if (EndsWith(name, ".mp4")) return "video/mp4";
    if (EndsWith(name, ".webm")) return "video/webm";
    return "application/octet-stream";
}

std::optional<StaticFile> ResolveStaticFile(const std::string& mediaRoot, std::string_view url) {
    std::string_view top;
    for (std::string_view prefix : {"/img/", "/video/"}) {
        if (url.substr(0, prefix.size()) == prefix) {
            top = prefix.substr(1, prefix.size() - 2);
            url.remove_prefix(prefix.size());
            break;
        }
    }
    if (top.empty() || url.empty()) return std::nullopt;
    fs::path rel;
    while (!url.empty()) {
        size_t slash = url.find('/');
        std::string_view seg = url.substr(0, slash);
        if (!SafeSegment(seg)) return std::nullopt;
        rel /= std::string(seg);
        if (slash == std::string_view::npos) break;
        url.remove_prefix(slash + 1);
        if (url.empty()) return std::nullopt;  // trailing slash: a folder
    }
    std::error_code ec;
    fs::path base = fs::weakly_canonical(fs::path(mediaRoot) / std::string(top), ec);
    if (ec) return std::nullopt;
    fs::path full = fs::weakly_canonical(base / rel, ec);
    if (ec) return std::nullopt;
    auto [baseEnd, fullIt] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (baseEnd != base.end()) return std::nullopt;  // a link led outside the folder
    if (!fs::is_regular_file(full, ec) || ec) return std::nullopt;
    uint64_t size = fs::file_size(full, ec);
    if (ec) return std::nullopt;
    return StaticFile{full.string(), ContentTypeFor(full.filename().string()), size};
}

}  // namespace ab::service
