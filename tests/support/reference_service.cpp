/*
 * Runs the service as a child process and learns its address from what it prints. The constructor
 * settles the folder, spawns the program with its standard output on a pipe and blocks until the
 * first line or end of file, so the URL is final once the object exists. The destructor stops the
 * child first and only then removes a folder it made itself.
 */
#include "tests/support/reference_service.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

extern char** environ;

namespace ab::e2e {

ReferenceService::ReferenceService(std::filesystem::path dir, std::vector<std::string> extraArgs)
    : dir_(std::move(dir)) {
    if (dir_.empty()) {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("annebaba-e2e-" + std::to_string(rd()) + std::to_string(rd()));
        ownDir_ = true;
    }
    std::filesystem::create_directories(dir_ / "media");
    setenv("ANNEBABA_SEED_VIDEOS", "0", 1);  // seeding never runs ffmpeg in tests

    std::vector<std::string> args = {ANNEBABA_SERVICE_BIN,
                                     "--port",
                                     "0",
                                     "--db",
                                     (dir_ / "db.sqlite").string(),
                                     "--media-dir",
                                     (dir_ / "media").string(),
                                     "--seed",
                                     "demo",
                                     "--fast-hash",
                                     "--quiet"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    if (posix_spawn(&pid_, args[0].c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    // While this process held the write end open, read could not report end of file after the
    // child's death, and the loop below would hang.
    close(fds[1]);
    // The first line is "listening on URL" once it accepts connections; EOF if it stopped.
    std::string line;
    char ch;
    while (pid_ > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n') line += ch;
    close(fds[0]);
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) == 0) url_ = line.substr(prefix.size());
}

ReferenceService::~ReferenceService() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Reaps the child and makes sure it has ended before its folder goes.
        waitpid(pid_, &status, 0);
    }
    if (ownDir_) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

}  // namespace ab::e2e
