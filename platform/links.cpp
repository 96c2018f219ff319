/*
 * Hands links to the desktop's opener program after checking their scheme and characters. OpenUrl
 * validates first, then gives the link to the registered LinkRecorder if there is one, and
 * otherwise spawns the opener and leaves a detached thread to wait for its exit. The recorder is
 * found through one process-wide pointer, which its constructor sets and its destructor clears.
 */
#include "platform/links.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "common/log.hpp"
#include "platform/settings.hpp"

extern char** environ;

namespace ab::platform {
namespace {

std::string SchemeOf(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return {};
    std::string s(url.substr(0, colon));
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

LinkRecorder*& Recorder() {
    static LinkRecorder* r = nullptr;
    return r;
}

}  // namespace

LinkRecorder::LinkRecorder() {
    Recorder() = this;
}

LinkRecorder::~LinkRecorder() {
    // Clears the pointer only if it still refers to this object, so a recorder registered later
    // stays in place.
    if (Recorder() == this) Recorder() = nullptr;
}

bool IsOpenableUrl(std::string_view url) {
    std::string scheme = SchemeOf(url);
    if (scheme != "http" && scheme != "https" && scheme != "market") return false;
    // Refuses a bare scheme: "https:" has 6 characters, which is exactly 5 + 1.
    if (url.size() <= scheme.size() + 1) return false;
    // No control characters: the opener gets the text as one argument, but a newline in a
    // link is never legitimate.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

bool OpenUrl(std::string_view url) {
    if (!IsOpenableUrl(url)) {
        log::Line("Refusing to open a link with scheme \"" + SchemeOf(url) + "\"");
        return false;
    }
    if (LinkRecorder* r = Recorder()) {
        r->opened_.emplace_back(url);
        return true;
    }
    std::string opener = Settings::Get().urlOpener;
    std::string arg(url);
    char* argv[] = {opener.data(), arg.data(), nullptr};
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        // posix_spawnp returns the error number instead of setting errno, so rc is what strerror
        // needs.
        log::Line("Could not start " + opener + ": " + std::strerror(rc));
        return false;
    }
    // Reap the opener without blocking the frame; report a failure it signals by its status.
    std::thread([pid, opener] {
        int status = 0;
        // A signal can interrupt the wait before the child has exited; only that case is retried.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            log::Line(opener + " failed to open a link (status " + std::to_string(status) + ")");
        }
    }).detach();
    return true;
}

}  // namespace ab::platform
