#include "service/static_files.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace ab::service {
namespace fs = std::filesystem;

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates), so a name is one text, not raw bytes.
bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n;  // continuation bytes
        if (c < 0x80)
            n = 0;
        else if ((c >> 5) == 0x6)
            n = 1;
        else if ((c >> 4) == 0xE)
            n = 2;
        else if ((c >> 3) == 0x1E)
            n = 3;
        else
            return false;
        if (s.size() - i <= n) return false;
        uint32_t cp = n == 0 ? c : c & (0x3Fu >> n);
        for (size_t k = 1; k <= n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// One decoded path segment: a file or folder name of the media folder. Names may hold spaces
// and Turkish letters (screenshot names are the game's); what could leave the folder or name
// something hidden cannot: no empty or dot-first segment, no separators, no control characters.
bool SafeSegment(std::string_view s) {
    if (s.empty() || s.front() == '.') return false;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/') return false;
    }
    return ValidUtf8(s);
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
