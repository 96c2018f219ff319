#include "platform/settings.hpp"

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
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    }
    return true;
}

using Setter = std::string (*)(Settings&, std::string_view);
using Getter = std::string (*)(const Settings&);

struct Entry {
    SettingInfo info;
    Setter set;  // returns an error text (without the setting's name) or empty
    Getter get;
};

#define AB_URL_SETTING(member, slashEnd)                                             \
    [](Settings& s, std::string_view v) -> std::string {                             \
        if (!LooksLikeUrl(v)) return "expected an http:// or https:// address";      \
        if ((slashEnd) && !v.ends_with('/')) return "the address must end with '/'"; \
        s.member = std::string(v);                                                   \
        return {};                                                                   \
    },                                                                               \
        [](const Settings& s) { return s.member; }

#define AB_TEXT_SETTING(member, allowEmpty)                                   \
    [](Settings& s, std::string_view v) -> std::string {                      \
        if (!(allowEmpty) && v.empty()) return "the value must not be empty"; \
        s.member = std::string(v);                                            \
        return {};                                                            \
    },                                                                        \
        [](const Settings& s) { return s.member; }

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
             if (!v.empty()) {
                 std::error_code ec;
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
        {{"--google-client-id", "ANNEBABA_GOOGLE_CLIENT_ID", "OAuth client id of the app"},
         AB_TEXT_SETTING(googleClientId, false)},
        {{"--google-auth-endpoint", "ANNEBABA_GOOGLE_AUTH_ENDPOINT",
          "OAuth authorization endpoint"},
         AB_URL_SETTING(googleAuthEndpoint, false)},
        {{"--google-token-endpoint", "ANNEBABA_GOOGLE_TOKEN_ENDPOINT", "OAuth token endpoint"},
         AB_URL_SETTING(googleTokenEndpoint, false)},
        {{"--google-userinfo-endpoint", "ANNEBABA_GOOGLE_USERINFO_ENDPOINT",
          "OpenID Connect user-info endpoint"},
         AB_URL_SETTING(googleUserInfoEndpoint, false)},
        {{"--google-done-page", "ANNEBABA_GOOGLE_DONE_PAGE",
          "page the browser opens after the sign-in redirect"},
         AB_URL_SETTING(googleDonePage, false)},
        {{"--push-app-id", "ANNEBABA_PUSH_APP_ID", "push notification application id"},
         AB_TEXT_SETTING(pushAppId, false)},
        {{"--push-channel", "ANNEBABA_PUSH_CHANNEL", "base URL of the push notification channel"},
         AB_URL_SETTING(pushChannel, true)},
        {{"--camera", "ANNEBABA_CAMERA",
          "camera: /dev/videoN, a picture file or folder; empty = first camera"},
         AB_TEXT_SETTING(cameraSource, true)},
        {{"--url-opener", "ANNEBABA_URL_OPENER", "program that opens links"},
         AB_TEXT_SETTING(urlOpener, false)},
    };
    return entries;
}

#undef AB_URL_SETTING
#undef AB_TEXT_SETTING

std::optional<std::string> StdGetenv(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace

std::filesystem::path Settings::DataDirectory() const {
    if (!dataDir.empty()) return dataDir;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "annebaba";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".config" / "annebaba";
    return std::filesystem::path(".annebaba");
}

const Settings& Settings::Get() {
    std::lock_guard lock(SettingsMutex());
    return Current();
}

void Settings::Set(Settings s) {
    std::lock_guard lock(SettingsMutex());
    Current() = std::move(s);
}

ScopedSettings::ScopedSettings(Settings s) : previous_(Settings::Get()) {
    Settings::Set(std::move(s));
}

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

SettingsParse ParseSettings(int argc, const char* const* argv, const EnvLookup& getenv) {
    SettingsParse out;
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
            out.helpRequested = true;
            continue;
        }
        const Entry* match = nullptr;
        std::optional<std::string_view> inlineValue;
        for (const auto& e : Entries()) {
            if (arg == e.info.flag) {
                match = &e;
                break;
            }
            if (arg.size() > e.info.flag.size() && arg.starts_with(e.info.flag) &&
                arg[e.info.flag.size()] == '=') {
                match = &e;
                inlineValue = arg.substr(e.info.flag.size() + 1);
                break;
            }
        }
        if (!match) {
            out.rest.emplace_back(arg);
            continue;
        }
        std::string_view value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < argc && argv[i + 1]) {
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
    const Settings defaults;
    for (const auto& e : Entries()) {
        o << "  " << e.info.flag << " VALUE  (" << e.info.env << ")\n      " << e.info.help;
        std::string d = e.get(defaults);
        if (d.empty()) {
            if (e.info.flag == "--data-dir")
                d = "$XDG_CONFIG_HOME/annebaba";
            else if (e.info.flag == "--device-id")
                d = "derived from /etc/machine-id";
            else if (e.info.flag == "--camera")
                d = "first camera device";
            else
                d = "(none)";
        }
        o << "\n      default: " << d << "\n";
    }
    return o.str();
}

}  // namespace ab::platform
