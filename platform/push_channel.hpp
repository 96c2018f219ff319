#pragma once
// The push backend of the reference service's channel (protocol/push_channel.hpp): it
// registers this installation as a recipient once (id and secret kept in the secure store),
// then holds the recipient's event stream open on a thread of its own, over the same verified
// TLS as every other connection, and reconnects with a growing pause (resuming after the last
// push it received) when the stream ends or falls silent. Each push goes to the app and is shown
// as a desktop notification whose click opens it in the app.
#include <chrono>
#include <memory>
#include <string>

#include "platform/push.hpp"

namespace ab::platform {

struct PushChannelOptions {
    std::string baseUrl;       // ends in '/'
    std::string caFile;        // an extra trust anchor (PEM); empty: the system bundle only
    std::string systemBundle;  // empty: the usual Debian and Fedora locations
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds maxRetry{60000};
    // A stream that brings no byte this long (the service sends a keep-alive comment every
    // 15 s) is taken as dead and opened again.
    std::chrono::seconds silenceLimit{60};
    bool desktopNotifications = true;
    std::string appName = "annebaba";
    // The secure store's entry for the registration.
    std::string storeKey = "pushRecipient";
};

// From the settings: the channel (Settings::PushChannel()) and the extra trust anchor.
PushChannelOptions PushChannelOptionsFromSettings();

std::shared_ptr<PushBackend> MakePushChannel(PushChannelOptions options);

}  // namespace ab::platform
