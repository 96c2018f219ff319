#pragma once
// A private folder for targets whose parser reads a file: made once under $TMPDIR (or /tmp),
// removed at exit. scripts/fuzz.sh points TMPDIR at a memory-backed folder of its own.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace ab::fuzz {

class ScratchDir {
  public:
    ScratchDir() {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/annebaba-fuzz.XXXXXX";
        if (!::mkdtemp(templ.data())) std::abort();
        path_ = templ;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Replaces the file's content. A full or read-only disk stops the run with a message
    // saying so, since every later result would be meaningless.
    static void Write(const std::filesystem::path& file, std::string_view bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "fuzz: cannot write %s (disk full?)\n", file.c_str());
            std::abort();
        }
    }

  private:
    std::filesystem::path path_;
};

}  // namespace ab::fuzz
