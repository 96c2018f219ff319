/*
 * Registers a driver command that turns KEY=VALUE arguments into a push notification and opens it
 * through the push client; it returns an empty string when done, else an error text.
 */
#include "notifications/notification_commands.hpp"

#include <string>
#include <vector>

#include "engine/ui/driver.hpp"
#include "platform/push.hpp"

namespace ab {

void AddNotificationCommands(ui::UiDriver& driver) {
    driver.AddCommand("open-notification", [](const std::vector<std::string>& args) -> std::string {
        static int opened = 0;
        if (args.empty()) return "open-notification needs KEY=VALUE entries";
        platform::PushNotification n;
        n.payload.notificationID = "driver-" + std::to_string(++opened);
        for (const std::string& a : args) {
            size_t eq = a.find('=');
            if (eq == std::string::npos || eq == 0) return "not a KEY=VALUE entry: " + a;
            // The split is at the first '=', so a=b=c gives key a and value b=c, and a= gives an
            // empty value.
            std::string key = a.substr(0, eq), value = a.substr(eq + 1);
            if (key == "id") {
                n.payload.notificationID = value;
            } else {
                n.payload.additionalData[key] = value;
            }
        }
        platform::Push::Open(std::move(n));
        return {};
    });
}

}  // namespace ab
