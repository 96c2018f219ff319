/*
 * Checks how command-line flags, environment variables and defaults combine into one settings
 * value, and what is refused on the way. Most tests go through Parse, which hands ParseSettings a
 * made-up command line and a map in place of the environment, then look at the settings, the error
 * text and the leftover arguments. The tests of the data directory and of ScopedSettings skip
 * Parse: they use a Settings object directly, and touch the process environment or the
 * process-wide settings.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/settings.hpp"
#include "tests/unit/platform/temp_dir.hpp"

using namespace ab::platform;

namespace {

// The argument list is taken by value because the program name is put in front of it, as a real
// argv has it. Callers therefore list only what follows the name, and can reuse their own vector.
SettingsParse Parse(std::vector<const char*> args, std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), "annebaba");
    return ParseSettings(static_cast<int>(args.size()), args.data(),
                         [env](std::string_view name) -> std::optional<std::string> {
                             auto it = env.find(std::string(name));
                             // Unset and set-to-empty reach the parser as different answers:
                             // nullopt here, an empty string below. The empty-variable check in
                             // the first test depends on that difference.
                             if (it == env.end()) return std::nullopt;
                             return it->second;
                         });
}

TEST(Settings, FlagBeatsEnvironmentBeatsDefault) {
    auto d = Parse({});
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(d.settings.hostUrl, "http://127.0.0.1:8420/api/");
    EXPECT_EQ(d.settings.codecKey, (ab::protocol::CodecKey{{23, 109, 181}}));

    // With no flags given, the variables alone must replace both defaults.
    auto e = Parse(
        {}, {{"ANNEBABA_HOST_URL", "https://env.test/api/"}, {"ANNEBABA_CODEC_KEY", "1,2,3"}});
    ASSERT_TRUE(e.ok()) << e.error;
    EXPECT_EQ(e.settings.hostUrl, "https://env.test/api/");
    EXPECT_EQ(e.settings.codecKey, (ab::protocol::CodecKey{{1, 2, 3}}));

    // All sources are present here, so the flags must win. The two flags also cover both
    // spellings, the value as the next argument and the value after '='.
    auto f =
        Parse({"--host-url", "https://flag.test/api/", "--codec-key=4,5,6", "--headless"},
              {{"ANNEBABA_HOST_URL", "https://env.test/api/"}, {"ANNEBABA_CODEC_KEY", "1,2,3"}});
    ASSERT_TRUE(f.ok()) << f.error;
    EXPECT_EQ(f.settings.hostUrl, "https://flag.test/api/");
    EXPECT_EQ(f.settings.codecKey, (ab::protocol::CodecKey{{4, 5, 6}}));
    // An argument the parser does not know is no error: it is handed back in rest, without the
    // program name.
    EXPECT_EQ(f.rest, std::vector<std::string>{"--headless"});

    // An empty variable counts as unset rather than as a malformed value.
    auto empty = Parse({}, {{"ANNEBABA_HOST_URL", ""}});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.settings.hostUrl, "http://127.0.0.1:8420/api/");
}

TEST(Settings, MalformedValueNamesTheSetting) {
    ab::testing::TempDir dir;
    struct Case {
        std::vector<const char*> args;
        std::map<std::string, std::string> env;
        // Text the error must contain: the flag when the value came from the command line, the
        // variable when it came from the environment.
        const char* named;
    };
    // Each row breaks one rule, so a failure points at one check. For example "1,2" has two
    // numbers where a key has three, and "--device-id" is the last argument with no value after
    // it.
    const Case cases[] = {
        {{"--codec-key", "1,2"}, {}, "--codec-key"},
        {{}, {{"ANNEBABA_CODEC_KEY", "a,b,c"}}, "ANNEBABA_CODEC_KEY"},
        {{"--host-url=ftp://x/api/"}, {}, "--host-url"},
        {{"--host-url", "https://x.test/api"}, {}, "--host-url"},  // no trailing slash
        {{}, {{"ANNEBABA_CA_FILE", "/nonexistent/ca.pem"}}, "ANNEBABA_CA_FILE"},
        {{"--package-id", "com.x;rm -rf"}, {}, "--package-id"},
        {{"--device-id"}, {}, "--device-id"},  // missing value
    };
    for (const auto& c : cases) {
        auto p = Parse(c.args, c.env);
        EXPECT_FALSE(p.ok()) << c.named;
        EXPECT_NE(p.error.find(c.named), std::string::npos) << p.error;
    }
}

TEST(Settings, HelpListsEverySettingWithItsDefault) {
    std::string help = SettingsHelp();
    // The expected names come from the table itself, so a setting added there is covered without a
    // change here.
    for (const auto& s : SettingsTable()) {
        EXPECT_NE(help.find(std::string(s.flag)), std::string::npos) << s.flag;
        EXPECT_NE(help.find(std::string(s.env)), std::string::npos) << s.env;
    }
    // The defaults must appear in the form a user would type them, the key as comma-separated
    // numbers.
    EXPECT_NE(help.find("23,109,181"), std::string::npos);
    EXPECT_NE(help.find("http://127.0.0.1:8420/api/"), std::string::npos);
    EXPECT_TRUE(Parse({"--help"}).helpRequested);
}

TEST(Settings, DataDirectoryFollowsTheSettingElseXdg) {
    Settings s;
    s.dataDir = "/tmp/somewhere";
    EXPECT_EQ(s.DataDirectory(), "/tmp/somewhere");
    // With the setting empty the directory comes from the process environment, which is why the
    // real variable is set here. The app's own folder name is added to it, whereas an explicit
    // setting is used as it stands.
    s.dataDir.clear();
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ(s.DataDirectory(), "/tmp/xdg-test/annebaba");
}

TEST(Settings, ScopedSettingsRestoresThePreviousOnes) {
    Settings changed;
    changed.hostUrl = "https://scoped.test/api/";
    {
        // The inner block matters: the old settings come back when this object is destroyed, so
        // the check after the block sees the default host again.
        ScopedSettings scoped(changed);
        EXPECT_EQ(Settings::Get().hostUrl, "https://scoped.test/api/");
    }
    EXPECT_EQ(Settings::Get().hostUrl, "http://127.0.0.1:8420/api/");
}

}  // namespace

namespace {

TEST(Settings, ProviderEndpointsDefaultToTheStandInsOfTheService) {
    using E = Settings::ProviderEndpoint;
    auto d = Parse({"--host-url", "https://svc.test:8443/api/"});
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(d.settings.Endpoint(E::GoogleAuth), "https://svc.test:8443/o/oauth2/v2/auth");
    EXPECT_EQ(d.settings.Endpoint(E::GoogleToken), "https://svc.test:8443/oauth2/v4/token");
    EXPECT_EQ(d.settings.Endpoint(E::FacebookGraph), "https://svc.test:8443/facebook/graph");
    EXPECT_EQ(d.settings.Endpoint(E::TwitterEmail),
              "https://svc.test:8443/twitter/2/users/me/email");

    auto set = Parse({"--google-token-endpoint", "https://oauth2.example/token",
                      "--facebook-graph-endpoint=https://graph.example/v1"});
    ASSERT_TRUE(set.ok()) << set.error;
    EXPECT_EQ(set.settings.Endpoint(E::GoogleToken), "https://oauth2.example/token");
    EXPECT_EQ(set.settings.Endpoint(E::FacebookGraph), "https://graph.example/v1");
    // Endpoints are overridden one by one. This one was not given, so it still follows the host
    // URL, here the default one.
    EXPECT_EQ(set.settings.Endpoint(E::GoogleUserInfo), "http://127.0.0.1:8420/oauth2/v3/userinfo");

    // An empty value goes back to the stand-in; a value that is no web address is refused.
    EXPECT_TRUE(Parse({}, {{"ANNEBABA_TWITTER_AUTH_ENDPOINT", ""}}).ok());
    auto bad = Parse({"--twitter-auth-endpoint", "javascript:alert(1)"});
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.error.find("--twitter-auth-endpoint"), std::string::npos);
    // An app id given as an empty flag value is an error, unlike the empty variables above, which
    // count as unset.
    EXPECT_FALSE(Parse({"--facebook-app-id", ""}).ok());
}

}  // namespace
