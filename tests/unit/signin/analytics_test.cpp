/*
 * Checks an event log that appends one JSON line per event and is read back as a list. LogEvent
 * answers with an empty optional on success and an error text otherwise, so failures are tested
 * through its return value. The fixture points the settings at a temporary data directory of its
 * own for each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/analytics.hpp"
#include "platform/settings.hpp"

namespace ab::platform {
namespace {

namespace fs = std::filesystem;

class AnalyticsTest : public ::testing::Test {
  protected:
    AnalyticsTest() {
        dir = fs::temp_directory_path() /
              ("analytics-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers of an earlier run that had the same process id and test name. The data
        // directory is not created here, so LogEvent has to do that itself.
        fs::remove_all(dir);
        Settings s;
        s.dataDir = (dir / "data").string();
        settings.emplace(s);
    }
    ~AnalyticsTest() override {
        // The error_code overload is used because an exception leaving a destructor would end the
        // whole test program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::optional<ScopedSettings> settings;
};

TEST_F(AnalyticsTest, AppendsOneLinePerEventInOrder) {
    const double before =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_EQ(Analytics::LogEvent("login_done", "kid_count", 2), std::nullopt);
    EXPECT_EQ(Analytics::LogEvent("tutorial_step", "step", -7), std::nullopt);
    EXPECT_EQ(Analytics::FilePath(), dir / "data" / "analytics.jsonl");

    auto events = Analytics::ReadAll(Analytics::FilePath());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "login_done");
    EXPECT_EQ(events[0].parameter, "kid_count");
    EXPECT_EQ(events[0].value, 2);
    EXPECT_GE(events[0].time, before - 1);
    EXPECT_EQ(events[1].name, "tutorial_step");
    EXPECT_EQ(events[1].value, -7);

    // Earlier lines are never rewritten: a damaged line stays and is skipped on reading, as is
    // a value no 64-bit signed number can hold (it must not wrap round to -1).
    {
        // The temporary stream is closed at the end of this statement, so both lines are on disk
        // before the next LogEvent. The file then holds five lines, of which three are readable
        // events.
        std::ofstream(Analytics::FilePath(), std::ios::app)
            << "{broken\n"
            << R"({"t":1,"name":"x","param":"p","value":18446744073709551615})" << "\n";
    }
    EXPECT_EQ(Analytics::LogEvent("third", "n", 3), std::nullopt);
    events = Analytics::ReadAll(Analytics::FilePath());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].name, "third");
}

TEST_F(AnalyticsTest, RefusedEventsReturnAnErrorAndWriteNothing) {
    // The same names are tried as event and as parameter name. The last has 43 characters.
    for (const char* bad : {"", "1starts_with_digit", "has space", "tire-li",
                            "a_name_that_is_longer_than_forty_characters"}) {
        EXPECT_TRUE(Analytics::LogEvent(bad, "p", 1).has_value()) << bad;
        EXPECT_TRUE(Analytics::LogEvent("ok", bad, 1).has_value()) << bad;
    }
    EXPECT_FALSE(fs::exists(Analytics::FilePath()));
}

TEST_F(AnalyticsTest, FileErrorIsReturnedNotThrown) {
    // The data directory's place is taken by a plain file: nothing can be created below it.
    fs::create_directories(dir);
    std::ofstream(dir / "data") << "not a directory";
    auto err = Analytics::LogEvent("login_done", "n", 1);
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find("data"), std::string::npos);
}

}  // namespace
}  // namespace ab::platform
