#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "platform/atomic_file.hpp"
#include "platform/prefs.hpp"
#include "platform/settings.hpp"
#include "tests/unit/platform/temp_dir.hpp"

using namespace ab::platform;

namespace {

TEST(Prefs, ValuesSurviveReopeningAndMissingKeysReadEmpty) {
    ab::testing::TempDir dir;
    auto file = dir / "sub" / "prefs.json";
    {
        Prefs p(file);
        EXPECT_EQ(p.GetString("authToken"), "");
        EXPECT_EQ(p.GetInt("loginType"), 0);
        EXPECT_FALSE(p.HasKey("loginType"));
        p.SetString("favorites", "ğüşiöç İ");
        p.SetInt("loginType", 6);
        p.SetInt("lastVersionInfo", -5);
        p.SetString("gone", "x");
        p.DeleteKey("gone");
    }
    Prefs p(file);
    EXPECT_EQ(p.GetString("favorites"), "ğüşiöç İ");
    EXPECT_EQ(p.GetInt("loginType"), 6);
    EXPECT_EQ(p.GetInt("lastVersionInfo"), -5);
    EXPECT_FALSE(p.HasKey("gone"));
    // A key of the other kind reads as missing for that kind.
    EXPECT_EQ(p.GetInt("favorites"), 0);
    EXPECT_EQ(p.GetString("loginType"), "");
    p.DeleteAll();
    p.Flush();
    EXPECT_FALSE(Prefs(file).HasKey("favorites"));
}

TEST(Prefs, CorruptFileIsMovedAsideAndStoreStartsEmpty) {
    ab::testing::TempDir dir;
    auto file = dir / "prefs.json";
    // The last one holds a number no 32-bit value can hold; it must not wrap round to -1.
    const char* bodies[] = {"{\"loginType\": 6, ", "[1,2]", "{\"a\": [1]}", "\x01\x02garbage",
                            "{\"a\": 18446744073709551615}"};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        { std::ofstream(file) << body; }
        std::filesystem::remove(dir / "prefs.json.corrupt");
        ab::log::Capture log;
        Prefs p(file);
        EXPECT_FALSE(p.HasKey("loginType"));
        EXPECT_TRUE(log.Contains("corrupt"));
        ASSERT_TRUE(std::filesystem::exists(dir / "prefs.json.corrupt"));
        std::ifstream aside(dir / "prefs.json.corrupt");
        std::string kept((std::istreambuf_iterator<char>(aside)), {});
        EXPECT_EQ(kept, body);
        p.SetInt("loginType", 4);
        p.Flush();
        EXPECT_EQ(Prefs(file).GetInt("loginType"), 4);
    }
}

TEST(Prefs, KilledWriterLeavesOldOrNewFileNeverABrokenOne) {
    ab::testing::TempDir dir;
    auto file = dir / "prefs.json";
    // Two complete versions of a large preferences file. The child writes them in turn with
    // the store's own writer; the bytes are made up front so the child spends its time inside
    // write() and fsync(), where a kill cuts a non-atomic write short.
    auto version = [](char c) {
        return "{\"blob\": \"" + std::string(8 * 1024 * 1024, c) + "\", \"v\": 1}";
    };
    const std::string a = version('a');
    const std::string b = version('b');
    ASSERT_FALSE(WriteFileAtomically(file, a));
    for (int round = 0; round < 16; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) WriteFileAtomically(file, i % 2 ? a : b);
        }
        ::usleep(static_cast<useconds_t>(10000 + round * 3000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        auto onDisk = ReadWholeFile(file);
        ASSERT_TRUE(onDisk);
        ASSERT_TRUE(*onDisk == a || *onDisk == b)
            << "round " << round << ": " << onDisk->size() << " bytes";
    }
    ab::log::Capture log;
    Prefs p(file);
    EXPECT_FALSE(log.Contains("corrupt"));
    EXPECT_EQ(p.GetString("blob").size(), 8u * 1024 * 1024);
}

TEST(Prefs, AppStoreLivesInTheConfiguredDataDirectory) {
    ab::testing::TempDir dir;
    Settings s;
    s.dataDir = (dir / "data").string();
    ScopedSettings scoped(s);
    Prefs::SetApp(nullptr);
    Prefs::App().SetInt("loginType", 7);
    Prefs::App().Flush();
    EXPECT_EQ(Prefs(dir / "data" / "prefs.json").GetInt("loginType"), 7);
    Prefs::SetApp(nullptr);
}

}  // namespace
