// The annebaba-service program itself: the "listening on" line, signals, the encode and decode
// commands and refusal of bad settings.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "protocol/scrambler.hpp"

// Handed to posix_spawn so that the child gets the test's own environment; POSIX leaves this
// declaration to the program.
extern char** environ;

namespace {

// A pid of -1 means that nothing was started. Whoever receives a Child closes out and waits for
// pid.
struct Child {
    pid_t pid = -1;
    int out = -1;  // read end of its standard output
};

Child Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string bin = ANNEBABA_SERVICE_BIN;
    // The argument array holds pointers into bin and copy, so both must stay alive and unchanged
    // until posix_spawn has returned.
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    Child c;
    if (posix_spawn(&c.pid, bin.c_str(), &fa, nullptr, argv.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    // The parent has to drop its write end, or a read would never see the end of the output after
    // the child exits.
    close(fds[1]);
    c.out = fds[0];
    return c;
}

// Reads single bytes so that nothing after the line break is consumed. It blocks until a line or
// the end of output arrives; a program that prints nothing gives an empty string.
std::string ReadLine(int fd) {
    std::string line;
    char ch;
    while (read(fd, &ch, 1) == 1 && ch != '\n') line += ch;
    return line;
}

// Death by a signal is reported as 128 plus its number, as shells do: an unhandled SIGTERM (15)
// gives 143, so a 0 after SIGTERM means that the program handled it and exited normally.
int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs to completion; returns exit code and first output line.
std::pair<int, std::string> RunToEnd(const std::vector<std::string>& args) {
    Child c = Spawn(args);
    std::string line = ReadLine(c.out);
    close(c.out);
    return {Wait(c.pid), line};
}

TEST(ServiceExecutable, AnnouncesItsUrlServesAndStopsOnSigterm) {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("svc-exe-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    // Port 0 lets the system pick a free port; the test learns the number from the announced line.
    Child c = Spawn({"--port", "0", "--db", (dir / "s.db").string(), "--fast-hash", "--quiet"});
    ASSERT_GT(c.pid, 0);
    std::string line = ReadLine(c.out);
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(line, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/api/)")))
        << line;
    httplib::Client cli("127.0.0.1", std::stoi(m[1]));
    auto res = cli.Get("/api/heartbeat?ed=");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("STATUS"), "403");
    kill(c.pid, SIGTERM);
    EXPECT_EQ(Wait(c.pid), 0);
    close(c.out);
    std::filesystem::remove_all(dir);
}

TEST(ServiceExecutable, EncodeAndDecodeWithTheGivenKey) {
    const std::string text = "a=12&b=Çağla";
    auto [rc, hex] = RunToEnd({"--codec-key", "1,2,3", "encode", text});
    EXPECT_EQ(rc, 0);
    // Compares against the library's own Encode, so the command line and the protocol code must
    // read the key list in the same way.
    EXPECT_EQ(hex, ab::protocol::Encode(text, ab::protocol::CodecKey{{1, 2, 3}}));
    auto [rc2, back] = RunToEnd({"--codec-key", "1,2,3", "decode", hex});
    EXPECT_EQ(rc2, 0);
    EXPECT_EQ(back, text);
    EXPECT_NE(RunToEnd({"decode", "abc"}).first, 0);
}

TEST(ServiceExecutable, RefusesBadSettings) {
    const std::string db =
        (std::filesystem::temp_directory_path() / ("svc-bad-" + std::to_string(getpid()) + ".db"))
            .string();
    // Each entry must make the program exit by itself: if one were accepted, the program would
    // keep serving and RunToEnd would block in Wait.
    for (std::vector<std::string> args : {std::vector<std::string>{"--codec-key", "1,2"},
                                          {"--port", "70000"},
                                          {"--port", "x"},
                                          {"--no-such-flag"},
                                          {"--public-url", "ftp://x"},
                                          {"--port", "0"},  // no database
                                          {"--db", "/nonexistent-dir/x.db", "--port", "0"},
                                          {"--db", ":memory:", "--port", "0"},
                                          {"--db", db, "--seed", "everything"}}) {
        auto [rc, line] = RunToEnd(args);
        EXPECT_NE(rc, 0) << args[0];
        EXPECT_EQ(line.find("listening"), std::string::npos) << args[0];
    }
    // SQLite may leave these two side files next to the database; remove only returns false for a
    // file that does not exist.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
}

}  // namespace
