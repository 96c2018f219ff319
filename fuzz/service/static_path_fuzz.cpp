// Request paths under /img/ and /video/ (already percent-decoded). A media folder holds a few
// files, a link that stays inside and links that lead out; whatever the path, an answer is a
// regular file inside the folder the prefix names, with its true size, never anything else.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/scratch_dir.hpp"
#include "service/static_files.hpp"

namespace fs = std::filesystem;

namespace {

struct Media {
    ab::fuzz::ScratchDir dir;
    fs::path root;
    Media() : root(dir.path() / "media") {
        fs::create_directories(root / "img" / "kid1");
        fs::create_directories(root / "video");
        ab::fuzz::ScratchDir::Write(root / "img" / "kid1" / "shot1.png", "png");
        ab::fuzz::ScratchDir::Write(root / "img" / "a.jpg", "jpeg!");
        ab::fuzz::ScratchDir::Write(root / "img" / "kid1" / "Ayşe ekran 1.png", "png");
        ab::fuzz::ScratchDir::Write(root / "video" / "clip.mp4", "mp4 bytes");
        ab::fuzz::ScratchDir::Write(dir.path() / "secret.txt", "not for the web");
        fs::create_directory_symlink("kid1", root / "img" / "inside");
        fs::create_directory_symlink("../..", root / "img" / "out");
        fs::create_symlink("../secret.txt", root / "video" / "leak.mp4");
        fs::create_directory_symlink("../video", root / "img" / "other");
        root = fs::canonical(root);
    }
};

Media& TheMedia() {
    static Media m;
    return m;
}

bool Below(const fs::path& base, const fs::path& p) {
    auto [b, q] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
    return b == base.end() && q != p.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view url(reinterpret_cast<const char*>(data), size);
    Media& m = TheMedia();
    auto file = ab::service::ResolveStaticFile(m.root.string(), url);
    if (!file) return 0;
    fs::path top = url.starts_with("/img/") ? m.root / "img" : m.root / "video";
    if (!url.starts_with("/img/") && !url.starts_with("/video/")) std::abort();
    fs::path real = fs::canonical(file->path);
    if (!Below(top, real) || !fs::is_regular_file(real) || fs::file_size(real) != file->size)
        std::abort();
    return 0;
}
