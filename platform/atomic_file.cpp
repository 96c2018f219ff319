/*
 * Puts whole files on disk in one step and reads them back, and runs a background queue that does
 * the same writes off the caller's thread. WriteFileAtomically fills and syncs a hidden temporary
 * file, and only a complete one is renamed over the target. AsyncFileWriter::Write adds a job or
 * updates a waiting one under mutex_, and Run takes the whole queue at once and writes it with the
 * mutex released. wake_ tells Run about work or shutdown, while idle_ tells Flush that nothing is
 * queued or being written.
 */
#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ab::platform {
namespace {

std::string Errno(const char* what) {
    // Reads errno, so it must come straight after the failed call, before another call can change
    // the value.
    return std::string(what) + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write() may take only part of the bytes, so the loop drops what was written and goes on
        // with the rest. A signal that interrupts it before any byte is written only means another
        // try.
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

std::optional<std::string> WriteFileAtomically(const std::filesystem::path& file,
                                               std::string_view bytes, mode_t mode) {
    std::error_code ec;
    auto dir = file.parent_path();
    // A bare file name such as "a.txt" has an empty parent path, which could not be opened for the
    // sync below.
    if (dir.empty()) dir = ".";
    if (!std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (ec) return "cannot create " + dir.string() + ": " + ec.message();
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    }
    // Built piece by piece: GCC 12 at -O3 warns (falsely) about chained string concatenation.
    std::string name = ".";
    name += file.filename().string();
    name += ".XXXXXX";
    // The temporary file sits beside the target because rename() is only atomic within one file
    // system. mkstemp overwrites the X's in tmpl, so tmpl holds the real name for the rename and
    // unlink below.
    std::string tmpl = (dir / name).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return Errno("cannot create a temporary file");
    std::optional<std::string> error;
    if (::fchmod(fd, mode) != 0) {
        error = Errno("fchmod");
    } else if (!WriteAll(fd, bytes)) {
        error = Errno("write");
    } else if (::fsync(fd) != 0) {
        error = Errno("fsync");
    }
    // The descriptor is closed on every path, and a close failure is reported only if no earlier
    // step failed, so the first cause is kept.
    if (::close(fd) != 0 && !error) error = Errno("close");
    if (!error && ::rename(tmpl.c_str(), file.c_str()) != 0) error = Errno("rename");
    if (error) {
        ::unlink(tmpl.c_str());
        return error;
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return std::nullopt;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return s.str();
}

}  // namespace ab::platform

namespace ab::platform {

AsyncFileWriter::~AsyncFileWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void AsyncFileWriter::Write(std::filesystem::path file, std::string bytes, mode_t mode, Done done) {
    {
        std::lock_guard lock(mutex_);
        bool replaced = false;
        for (auto& job : queue_) {
            // Only waiting jobs can be replaced; one that Run has already taken is written first
            // and this version after it. The older version's callback goes with its bytes and is
            // not called.
            if (job.file == file) {
                job.bytes = std::move(bytes);
                job.mode = mode;
                job.done = std::move(done);
                replaced = true;
                break;
            }
        }
        if (!replaced) queue_.push_back({std::move(file), std::move(bytes), mode, std::move(done)});
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
}

void AsyncFileWriter::Flush() {
    std::unique_lock lock(mutex_);
    // busy_ covers jobs that Run has taken out of the queue but not finished. A done callback must
    // not call this, since busy_ stays true until that callback returns.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void AsyncFileWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        // An empty queue is required before stopping, so jobs queued before the destructor ran are
        // still written.
        if (queue_.empty()) {
            if (stop_) return;
            continue;
        }
        std::vector<Job> jobs;
        jobs.swap(queue_);
        busy_ = true;
        // Released during the disk work so that Write does not wait for it, and so that a callback
        // may itself call Write.
        lock.unlock();
        for (auto& job : jobs) {
            auto error = WriteFileAtomically(job.file, job.bytes, job.mode);
            if (job.done) job.done(error);
        }
        lock.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
}

}  // namespace ab::platform
