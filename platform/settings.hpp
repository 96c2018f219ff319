#pragma once
// App settings: build-time defaults, each overridable by an environment variable and by a
// command-line flag of the same meaning (the flag wins). There is no configuration file.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/scrambler.hpp"

namespace ab::platform {

struct Settings {
    // Login base URL of the service; ends in "/api/" so routes are appended directly.
    std::string hostUrl = "http://127.0.0.1:8420/api/";
    protocol::CodecKey codecKey = protocol::kDefaultCodecKey;
    // An extra trust anchor (PEM) added to the system's CA bundle. Empty: system bundle only.
    std::string caFile;
    // Where prefs.json and the encrypted credential file live. Empty: $XDG_CONFIG_HOME/annebaba
    // (or ~/.config/annebaba).
    std::string dataDir;
    // Pins the unique device identifier (tests). Empty: derived from /etc/machine-id.
    std::string deviceId;
    // The app's own package identifier (store links, device identifier derivation).
    std::string packageId = "com.annebaba.parents";
    // Sign-in providers: OAuth 2.0 for installed apps with PKCE and a loopback redirect. An
    // empty endpoint means the reference service's stand-in on the origin of hostUrl (see
    // Endpoint()), so the whole flow runs locally; a deployment sets the providers' addresses.
    std::string googleClientId = "annebaba-desktop.apps.local";
    std::string googleAuthEndpoint;
    std::string googleTokenEndpoint;
    std::string googleUserInfoEndpoint;
    // The page the browser is sent to 10 seconds after a sign-in redirect was answered.
    std::string googleDonePage;
    std::string facebookAppId = "annebaba-facebook-app";
    std::string facebookAuthEndpoint;
    std::string facebookTokenEndpoint;
    std::string facebookGraphEndpoint;  // Graph API base, without a trailing '/'
    std::string twitterClientId = "annebaba-twitter-app";
    std::string twitterAuthEndpoint;
    std::string twitterTokenEndpoint;
    std::string twitterUserEndpoint;
    std::string twitterEmailEndpoint;
    // Push notifications: the application id and the channel (base URL of the push service).
    // An empty channel is the reference service's on the origin of hostUrl (PushChannel()).
    std::string pushAppId = "annebaba-push-app";
    std::string pushChannel;
    // Camera: empty = first V4L2 device; a /dev/videoN path; or a picture file or folder of
    // pictures (file-backed camera for tests and demos).
    std::string cameraSource;
    // The program that opens links (started with an argument vector, never a shell).
    std::string urlOpener = "xdg-open";
    // How a window shows frames: "surface" (copies changed rectangles to the display, no GPU
    // needed) or "texture" (uploads them to a GPU texture).
    std::string windowPresent = "surface";
    // The device is used by touch only: every focused text field opens the on-screen keyboard
    // (otherwise only a field tapped by a finger does).
    bool touchFirst = false;

    enum class ProviderEndpoint {
        GoogleAuth,
        GoogleToken,
        GoogleUserInfo,
        GoogleDone,
        FacebookAuth,
        FacebookToken,
        FacebookGraph,
        TwitterAuth,
        TwitterToken,
        TwitterUser,
        TwitterEmail,
    };
    // The configured address, or the stand-in's path on the origin (scheme, host and port) of
    // hostUrl when it is empty.
    std::string Endpoint(ProviderEndpoint which) const;

    // The push channel's base URL, ending in '/': pushChannel, or the service's channel on the
    // origin of hostUrl when it is empty.
    std::string PushChannel() const;

    // The resolved data directory (dataDir, else the XDG default). Not created here.
    std::filesystem::path DataDirectory() const;

    // The process-wide settings. Until Set() is called these are the built-in defaults.
    static const Settings& Get();
    // Replaces the process-wide settings (app start-up, tests).
    static void Set(Settings s);
};

// Replaces the settings while it lives and restores the previous ones afterwards (tests).
class ScopedSettings {
  public:
    explicit ScopedSettings(Settings s);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

  private:
    Settings previous_;
};

// One entry of the settings table (for --help and for parsing).
struct SettingInfo {
    std::string_view flag;  // "--host-url"
    std::string_view env;   // "ANNEBABA_HOST_URL"
    std::string_view help;  // one line
};
const std::vector<SettingInfo>& SettingsTable();

struct SettingsParse {
    Settings settings;
    // Arguments that are not settings flags (for example --headless), in their order; argv[0]
    // is not included.
    std::vector<std::string> rest;
    bool helpRequested = false;  // --help or -h
    // Non-empty when a value is malformed or a flag lacks its value; names the setting.
    std::string error;
    bool ok() const { return error.empty(); }
};

// Reads the environment through `getenv` (defaults to std::getenv) and the flags of argv
// ("--flag value" or "--flag=value"). Precedence: flag > environment > built-in default.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
SettingsParse ParseSettings(int argc, const char* const* argv, const EnvLookup& getenv = {});

// The settings part of --help: every setting with its flag, environment variable and default.
// The program prints its own usage line above it.
std::string SettingsHelp();

}  // namespace ab::platform
