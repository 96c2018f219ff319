#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go to a temporary
// file in the same directory, are flushed to disk, and replace the target with rename().
#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ab::platform {

// Creates the parent directory (mode 0700) when needed. On failure returns an error text and
// leaves the previous file untouched.
std::optional<std::string> WriteFileAtomically(const std::filesystem::path& file,
                                               std::string_view bytes, mode_t mode = 0600);

// The whole file; none when it does not exist or cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace ab::platform

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ab::platform {

// Writes files atomically on its own thread, so the fsync (about 10 ms on a disk) never
// stalls a frame. Each write replaces the whole file; when several versions of one file are
// queued, only the newest is written. Every version that reaches the disk is complete.
class AsyncFileWriter {
  public:
    using Done = std::function<void(const std::optional<std::string>& error)>;
    AsyncFileWriter() = default;
    // Writes what is still queued, then stops.
    ~AsyncFileWriter();
    AsyncFileWriter(const AsyncFileWriter&) = delete;
    AsyncFileWriter& operator=(const AsyncFileWriter&) = delete;

    // `done` runs on the writer thread after the write (or its failure).
    void Write(std::filesystem::path file, std::string bytes, mode_t mode, Done done = {});
    // Returns once everything queued before the call is on disk.
    void Flush();

  private:
    struct Job {
        std::filesystem::path file;
        std::string bytes;
        mode_t mode;
        Done done;
    };
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<Job> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace ab::platform
