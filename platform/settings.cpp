/*
 * Keeps the process-wide settings and fills a Settings value from environment variables and
 * command-line flags. One table, Entries(), pairs each flag and variable with a setter that checks
 * and stores text and a getter that turns the value back into text; parsing, the help text and the
 * public table all walk it. ParseSettings works on its own copy, so nothing changes process-wide
 * until a caller hands the result to Settings::Set. Endpoint and PushChannel work out empty
 * addresses from hostUrl at each call.
 */
#include "platform/settings.hpp"

#include "protocol/provider_paths.hpp"
#include "protocol/push_channel.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace ab::platform {
namespace {

std::mutex& SettingsMutex() {
    static std::mutex m;
    return m;
}

Settings& Current() {
    static Settings s;
    return s;
}

// A URL the HTTP client can use: http:// or https://, a host, no spaces.
bool LooksLikeUrl(std::string_view v) {
    std::string_view rest;
    if (v.starts_with("https://")) {
        rest = v.substr(8);
    } else if (v.starts_with("http://")) {
        rest = v.substr(7);
    } else {
        return false;
    }
    if (rest.empty() || rest.front() == '/' || rest.front() == ':') return false;
    for (char c : v) {
        // The cast matters where char is signed: bytes of 0x80 and above would be negative there
        // and count as control characters.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    }
    return true;
}

using Setter = std::string (*)(Settings&, std::string_view);
using Getter = std::string (*)(const Settings&);

// Both functions are plain pointers, so the lambdas in the table must not capture. Each setter
// stores its value only after its checks passed; on an error the setting keeps what it had.
struct Entry {
    SettingInfo info;
    Setter set;  // returns an error text (without the setting's name) or empty
    Getter get;
};

// Expands to two lambdas split by a comma, which fill Entry's set and get in that order. An empty
// value fails LooksLikeUrl, so such a setting can be changed but not cleared.
#define AB_URL_SETTING(member, slashEnd)                                             \
    [](Settings& s, std::string_view v) -> std::string {                             \
        if (!LooksLikeUrl(v)) return "expected an http:// or https:// address";      \
        if ((slashEnd) && !v.ends_with('/')) return "the address must end with '/'"; \
        s.member = std::string(v);                                                   \
        return {};                                                                   \
    },                                                                               \
        [](const Settings& s) { return s.member; }

// An endpoint may be emptied again: empty means the stand-in on the service's origin.
#define AB_ENDPOINT_SETTING(member)                                                           \
    [](Settings& s, std::string_view v) -> std::string {                                      \
        if (!v.empty() && !LooksLikeUrl(v)) return "expected an http:// or https:// address"; \
        s.member = std::string(v);                                                            \
        return {};                                                                            \
    },                                                                                        \
        [](const Settings& s) { return s.member; }

// allowEmpty decides whether a flag such as "--camera=" may clear the setting. An empty
// environment variable does not get this far, because ParseSettings skips it.
#define AB_TEXT_SETTING(member, allowEmpty)                                   \
    [](Settings& s, std::string_view v) -> std::string {                      \
        if (!(allowEmpty) && v.empty()) return "the value must not be empty"; \
        s.member = std::string(v);                                            \
        return {};                                                            \
    },                                                                        \
        [](const Settings& s) { return s.member; }

// The order of the rows is the order of the help text and of the environment checks, so it decides
// which malformed variable is reported first. The names are string literals, so the views in
// SettingInfo stay valid for the whole run.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        {{"--host-url", "ANNEBABA_HOST_URL", "login base URL of the service (ends in /api/)"},
         AB_URL_SETTING(hostUrl, true)},
        {{"--codec-key", "ANNEBABA_CODEC_KEY", "scrambler key shared with the service: A,B,C"},
         [](Settings& s, std::string_view v) -> std::string {
             auto key = protocol::ParseCodecKey(v);
             if (!key) return "expected three integers separated by commas, such as 23,109,181";
             s.codecKey = *key;
             return {};
         },
         [](const Settings& s) { return protocol::FormatCodecKey(s.codecKey); }},
        {{"--ca-file", "ANNEBABA_CA_FILE", "extra trusted CA certificate (PEM) for TLS"},
         [](Settings& s, std::string_view v) -> std::string {
             // An empty value skips the file checks: "--ca-file=" drops a file that the
             // environment named.
             if (!v.empty()) {
                 std::error_code ec;
                 // The overload with an error code reports a failed lookup as false instead of
                 // throwing. Directories are refused too; a link to a regular file passes.
                 if (!std::filesystem::is_regular_file(std::string(v), ec)) {
                     return "no such file: " + std::string(v);
                 }
                 std::ifstream in{std::string(v)};
                 if (!in) return "cannot read " + std::string(v);
             }
             s.caFile = std::string(v);
             return {};
         },
         [](const Settings& s) { return s.caFile; }},
        {{"--data-dir", "ANNEBABA_DATA_DIR", "directory of the preferences and credential files"},
         AB_TEXT_SETTING(dataDir, false)},
        {{"--device-id", "ANNEBABA_DEVICE_ID", "pins the unique device identifier"},
         AB_TEXT_SETTING(deviceId, false)},
        {{"--package-id", "ANNEBABA_PACKAGE_ID", "the app's own package identifier"},
         [](Settings& s, std::string_view v) -> std::string {
             if (v.empty()) return "the value must not be empty";
             for (char c : v) {
                 bool okChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '.' || c == '_';
                 if (!okChar) return "only letters, digits, '.' and '_' are allowed";
             }
             s.packageId = std::string(v);
             return {};
         },
         [](const Settings& s) { return s.packageId; }},
        {{"--google-client-id", "ANNEBABA_GOOGLE_CLIENT_ID", "Google OAuth client id of the app"},
         AB_TEXT_SETTING(googleClientId, false)},
        {{"--google-auth-endpoint", "ANNEBABA_GOOGLE_AUTH_ENDPOINT",
          "Google OAuth authorization endpoint"},
         AB_ENDPOINT_SETTING(googleAuthEndpoint)},
        {{"--google-token-endpoint", "ANNEBABA_GOOGLE_TOKEN_ENDPOINT",
          "Google OAuth token endpoint"},
         AB_ENDPOINT_SETTING(googleTokenEndpoint)},
        {{"--google-userinfo-endpoint", "ANNEBABA_GOOGLE_USERINFO_ENDPOINT",
          "Google OpenID Connect user-info endpoint"},
         AB_ENDPOINT_SETTING(googleUserInfoEndpoint)},
        {{"--google-done-page", "ANNEBABA_GOOGLE_DONE_PAGE",
          "page the browser opens after a sign-in redirect"},
         AB_ENDPOINT_SETTING(googleDonePage)},
        {{"--facebook-app-id", "ANNEBABA_FACEBOOK_APP_ID", "Facebook app id"},
         AB_TEXT_SETTING(facebookAppId, false)},
        {{"--facebook-auth-endpoint", "ANNEBABA_FACEBOOK_AUTH_ENDPOINT",
          "Facebook OAuth dialog endpoint"},
         AB_ENDPOINT_SETTING(facebookAuthEndpoint)},
        {{"--facebook-token-endpoint", "ANNEBABA_FACEBOOK_TOKEN_ENDPOINT",
          "Facebook OAuth token endpoint"},
         AB_ENDPOINT_SETTING(facebookTokenEndpoint)},
        {{"--facebook-graph-endpoint", "ANNEBABA_FACEBOOK_GRAPH_ENDPOINT",
          "Facebook Graph API base address"},
         AB_ENDPOINT_SETTING(facebookGraphEndpoint)},
        {{"--twitter-client-id", "ANNEBABA_TWITTER_CLIENT_ID", "Twitter OAuth client id"},
         AB_TEXT_SETTING(twitterClientId, false)},
        {{"--twitter-auth-endpoint", "ANNEBABA_TWITTER_AUTH_ENDPOINT",
          "Twitter OAuth authorization endpoint"},
         AB_ENDPOINT_SETTING(twitterAuthEndpoint)},
        {{"--twitter-token-endpoint", "ANNEBABA_TWITTER_TOKEN_ENDPOINT",
          "Twitter OAuth token endpoint"},
         AB_ENDPOINT_SETTING(twitterTokenEndpoint)},
        {{"--twitter-user-endpoint", "ANNEBABA_TWITTER_USER_ENDPOINT",
          "Twitter signed-in user endpoint"},
         AB_ENDPOINT_SETTING(twitterUserEndpoint)},
        {{"--twitter-email-endpoint", "ANNEBABA_TWITTER_EMAIL_ENDPOINT",
          "Twitter e-mail address endpoint"},
         AB_ENDPOINT_SETTING(twitterEmailEndpoint)},
        {{"--push-app-id", "ANNEBABA_PUSH_APP_ID", "push notification application id"},
         AB_TEXT_SETTING(pushAppId, false)},
        {{"--push-channel", "ANNEBABA_PUSH_CHANNEL", "base URL of the push notification channel"},
         AB_ENDPOINT_SETTING(pushChannel)},
        {{"--camera", "ANNEBABA_CAMERA",
          "camera: /dev/videoN, a picture file or folder; empty = first camera"},
         AB_TEXT_SETTING(cameraSource, true)},
        {{"--url-opener", "ANNEBABA_URL_OPENER", "program that opens links"},
         AB_TEXT_SETTING(urlOpener, false)},
        {{"--window-present", "ANNEBABA_WINDOW_PRESENT",
          "how a window shows frames: surface (default) or texture (through the GPU)"},
         [](Settings& s, std::string_view v) -> std::string {
             if (v != "surface" && v != "texture") return "expected surface or texture";
             s.windowPresent = std::string(v);
             return {};
         },
         [](const Settings& s) { return s.windowPresent; }},
        {{"--touch-first", "ANNEBABA_TOUCH_FIRST",
          "1: every focused text field opens the on-screen keyboard; 0: only a finger's tap"},
         [](Settings& s, std::string_view v) -> std::string {
             // Several spellings are read, but the getter gives back "1" or "0", which this setter
             // accepts again.
             if (v == "1" || v == "true" || v == "yes") {
                 s.touchFirst = true;
             } else if (v == "0" || v == "false" || v == "no") {
                 s.touchFirst = false;
             } else {
                 return "use 1 or 0";
             }
             return {};
         },
         [](const Settings& s) { return std::string(s.touchFirst ? "1" : "0"); }},
    };
    return entries;
}

#undef AB_URL_SETTING
#undef AB_TEXT_SETTING
#undef AB_ENDPOINT_SETTING

// "https://host:port" of a URL (everything before the path).
std::string OriginOf(std::string_view url) {
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    size_t path = url.find_first_of("/?#", scheme + 3);
    return std::string(url.substr(0, path));
}

// The name is copied because a string_view need not end in a null byte, which std::getenv
// requires. A variable that is set but empty comes back as an empty string, not as nullopt.
std::optional<std::string> StdGetenv(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace

// Tries dataDir, then XDG_CONFIG_HOME, then HOME, and last a folder relative to the working
// directory. It reads the process environment directly at each call, not through the lookup given
// to ParseSettings.
std::filesystem::path Settings::DataDirectory() const {
    if (!dataDir.empty()) return dataDir;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path counts, as the XDG base directory rules demand; a relative one is
    // ignored and HOME is tried.
    if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "annebaba";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".config" / "annebaba";
    return std::filesystem::path(".annebaba");
}

std::string Settings::PushChannel() const {
    std::string base = pushChannel.empty()
                           ? OriginOf(hostUrl) + std::string(protocol::push_channel::kBasePath)
                           : pushChannel;
    if (!base.ends_with('/')) base += '/';
    return base;
}

std::string Settings::Endpoint(ProviderEndpoint which) const {
    namespace paths = protocol::provider_paths;
    using E = ProviderEndpoint;
    auto pick = [&](const std::string& configured, std::string_view standIn) {
        return configured.empty() ? OriginOf(hostUrl) + std::string(standIn) : configured;
    };
    switch (which) {
        case E::GoogleAuth:
            return pick(googleAuthEndpoint, paths::kGoogleAuth);
        case E::GoogleToken:
            return pick(googleTokenEndpoint, paths::kGoogleToken);
        case E::GoogleUserInfo:
            return pick(googleUserInfoEndpoint, paths::kGoogleUserInfo);
        case E::GoogleDone:
            return pick(googleDonePage, paths::kSignInDone);
        case E::FacebookAuth:
            return pick(facebookAuthEndpoint, paths::kFacebookAuth);
        case E::FacebookToken:
            return pick(facebookTokenEndpoint, paths::kFacebookToken);
        case E::FacebookGraph:
            return pick(facebookGraphEndpoint, paths::kFacebookGraph);
        case E::TwitterAuth:
            return pick(twitterAuthEndpoint, paths::kTwitterAuth);
        case E::TwitterToken:
            return pick(twitterTokenEndpoint, paths::kTwitterToken);
        case E::TwitterUser:
            return pick(twitterUserEndpoint, paths::kTwitterUser);
        case E::TwitterEmail:
            return pick(twitterEmailEndpoint, paths::kTwitterEmail);
    }
    return {};
}

const Settings& Settings::Get() {
    std::lock_guard lock(SettingsMutex());
    return Current();
}

void Settings::Set(Settings s) {
    std::lock_guard lock(SettingsMutex());
    Current() = std::move(s);
}

// previous_ is copied in the initializer list, before the body replaces the settings; the other
// order would save the new ones.
ScopedSettings::ScopedSettings(Settings s) : previous_(Settings::Get()) {
    Settings::Set(std::move(s));
}

// Nested scopes must end in reverse order: with A then B, B puts back A's settings and A the
// earlier ones.
ScopedSettings::~ScopedSettings() {
    Settings::Set(std::move(previous_));
}

const std::vector<SettingInfo>& SettingsTable() {
    static const std::vector<SettingInfo> table = [] {
        std::vector<SettingInfo> t;
        for (const auto& e : Entries()) t.push_back(e.info);
        return t;
    }();
    return table;
}

// Applies the environment and then the flags to out.settings through the same setters, so the
// later source wins. It stops at the first error and leaves the values accepted so far in
// out.settings, so callers must check ok() before using them. A malformed variable is an error
// even when a flag would override it.
SettingsParse ParseSettings(int argc, const char* const* argv, const EnvLookup& getenv) {
    SettingsParse out;
    // The conditional makes a temporary whichever side is taken; binding it to a const reference
    // keeps it alive until the function returns.
    const EnvLookup& env = getenv ? getenv : EnvLookup(StdGetenv);
    // Environment first, so a flag given later overrides it. An empty variable counts as unset.
    for (const auto& e : Entries()) {
        auto v = env(e.info.env);
        if (!v || v->empty()) continue;
        std::string err = e.set(out.settings, *v);
        if (!err.empty()) {
            out.error = "Malformed setting " + std::string(e.info.env) + ": " + err;
            return out;
        }
    }
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after this, so a malformed setting further on is still reported.
            out.helpRequested = true;
            continue;
        }
        const Entry* match = nullptr;
        // Tells "--camera=" (present but empty) from "--camera" (the value is the next argument).
        std::optional<std::string_view> inlineValue;
        for (const auto& e : Entries()) {
            if (arg == e.info.flag) {
                match = &e;
                break;
            }
            // For "--camera=/dev/video0" the flag has 8 characters, so '=' must be at index 8 and
            // the value starts at 9. Requiring '=' keeps a longer name such as "--cameras" from
            // matching, and the size test keeps the index in range.
            if (arg.size() > e.info.flag.size() && arg.starts_with(e.info.flag) &&
                arg[e.info.flag.size()] == '=') {
                match = &e;
                inlineValue = arg.substr(e.info.flag.size() + 1);
                break;
            }
        }
        // An unknown argument is not an error here; the program finds it in out.rest.
        if (!match) {
            out.rest.emplace_back(arg);
            continue;
        }
        std::string_view value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < argc && argv[i + 1]) {
            // Takes the next argument whatever it looks like and skips it in the loop: "--camera
            // --help" sets the camera to "--help" and asks for no help.
            value = argv[++i];
        } else {
            out.error = "Malformed setting " + std::string(match->info.flag) + ": missing value";
            return out;
        }
        std::string err = match->set(out.settings, value);
        if (!err.empty()) {
            out.error = "Malformed setting " + std::string(match->info.flag) + ": " + err;
            return out;
        }
    }
    return out;
}

std::string SettingsHelp() {
    std::ostringstream o;
    o << "Settings (flag, environment variable):\n";
    // A fresh Settings gives the built-in defaults; the environment and the process-wide settings
    // play no part.
    const Settings defaults;
    for (const auto& e : Entries()) {
        o << "  " << e.info.flag << " VALUE  (" << e.info.env << ")\n      " << e.info.help;
        std::string d = e.get(defaults);
        // An empty default is put into words by flag name. A new endpoint is covered by its
        // suffix; another setting with an empty default prints "(none)", as --ca-file does, unless
        // it gets a branch here.
        if (d.empty()) {
            if (e.info.flag == "--data-dir")
                d = "$XDG_CONFIG_HOME/annebaba";
            else if (e.info.flag == "--device-id")
                d = "derived from /etc/machine-id";
            else if (e.info.flag == "--camera")
                d = "first camera device";
            else if (e.info.flag.ends_with("-endpoint") || e.info.flag.ends_with("-done-page") ||
                     e.info.flag == "--push-channel")
                d = "the reference service's stand-in on the origin of --host-url";
            else
                d = "(none)";
        }
        o << "\n      default: " << d << "\n";
    }
    return o.str();
}

}  // namespace ab::platform
