/*
 * Checks the device identifier and texts, and how links are filtered and handed to an outside
 * program. Each test puts its own Settings in place through ScopedSettings, which restores the
 * earlier ones at the end of its scope. The link tests go from the plain URL check to a real
 * opener script, and then to a recorder that takes the opener's place.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/log.hpp"
#include "platform/device_info.hpp"
#include "platform/links.hpp"
#include "platform/settings.hpp"
#include "tests/unit/platform/temp_dir.hpp"

using namespace ab::platform;
using namespace std::chrono_literals;

namespace {

TEST(DeviceInfo, IdentifierIsStableDerivedOrPinned) {
    std::string id = UniqueDeviceId();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(UniqueDeviceId(), id);

    // The package id goes into the identifier, so changing it alone must change the result.
    Settings other;
    other.packageId = "com.other.app";
    {
        ScopedSettings s(other);
        EXPECT_NE(UniqueDeviceId(), id);  // another app gets another identifier
    }
    Settings pinned;
    pinned.deviceId = "test-device-1";
    ScopedSettings s(pinned);
    // A configured identifier comes back as written, without the 32-digit hexadecimal form.
    EXPECT_EQ(UniqueDeviceId(), "test-device-1");
}

TEST(DeviceInfo, TextsAreFilled) {
    EXPECT_EQ(AppVersion(), ANNEBABA_VERSION);
    EXPECT_FALSE(DeviceModel().empty());
    EXPECT_NE(OperatingSystem().find("Linux"), std::string::npos);
    EXPECT_EQ(PackageId(), Settings::Get().packageId);
}

TEST(Links, OnlyWebAndStoreLinksAreOpened) {
    struct Case {
        const char* url;
        bool openable;
    };
    // The scheme is compared without regard to case, a bare "https:" is not enough, and a line
    // break inside the URL rules it out.
    const Case cases[] = {
        {"https://example.com/a?b=c", true},
        {"http://127.0.0.1:1/", true},
        {"market://details?id=com.x", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https:", false},
        {"https://x\n--help", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsOpenableUrl(c.url), c.openable) << c.url;
}

TEST(Links, OpenerGetsTheUrlAsOneArgumentWithoutAShell) {
    ab::testing::TempDir dir;
    auto out = dir / "args";
    auto script = dir / "opener.sh";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string()
          << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    Settings settings;
    settings.urlOpener = script.string();
    ScopedSettings scoped(settings);

    // Shell metacharacters stay inert: they reach the opener as text.
    const std::string url = "https://example.com/a b?x=1&y=$(touch pwned);z";
    ASSERT_TRUE(OpenUrl(url));
    std::string got;
    // The opener runs as a separate process and may finish after OpenUrl returns, so its output is
    // awaited for up to 2 s.
    for (int i = 0; i < 200 && got.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        std::ifstream in(out);
        std::getline(in, got);
    }
    EXPECT_EQ(got, url);
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    ab::log::Capture log;
    EXPECT_FALSE(OpenUrl("file:///etc/passwd"));
    EXPECT_TRUE(log.Contains("Refusing to open"));

    settings.urlOpener = (dir / "missing-opener").string();
    ScopedSettings missing(settings);
    EXPECT_FALSE(OpenUrl("https://example.com/"));
    EXPECT_TRUE(log.Contains("Could not start"));
}

TEST(Links, RecorderCapturesInsteadOfOpening) {
    Settings settings;
    settings.urlOpener = "/nonexistent/opener";  // would fail if it were started
    ScopedSettings scoped(settings);
    LinkRecorder recorder;
    EXPECT_TRUE(OpenUrl("market://details?id=com.annebaba.parents"));
    // The URL check still applies with a recorder, so this link is refused and is missing from the
    // list below.
    EXPECT_FALSE(OpenUrl("file:///etc/passwd"));
    EXPECT_EQ(recorder.opened(),
              std::vector<std::string>{"market://details?id=com.annebaba.parents"});
}

}  // namespace
