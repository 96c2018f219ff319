#pragma once
// The push channel of the reference service (protocol/push_channel.hpp) and the notifications
// it carries. A recipient registers without an account and gets an id and a secret; the app
// hands the id to the service as its push token (apiKey_SETPARENTDEVICENTFTOKEN); every
// notification stored for a parent is pushed to the recipients of the ids that parent uploaded.
#include <cstdint>
#include <string>

namespace ab::service {
class Db;
class EventHub;
class RouteRegistry;
}  // namespace ab::service

namespace ab::service::routes {

// The event stream key of one recipient.
std::string PushRecipientKey(const std::string& recipientId);

// Stores a notification of `kind` (0 update notice, 1 text message, 3 screenshot whose `arg` is
// the picture's location under /img/) for the parent and pushes it to the parent's recipients
// once the surrounding transaction commits (at once outside one). `events` may be none (no
// pushes, e.g. the seed). Returns the notification's id.
int64_t StoreNotification(Db& db, EventHub* events, int64_t parentId, int kind,
                          const std::string& text, const std::string& arg);

// POST /push/recipients and GET /push/stream.
void RegisterPushChannelRoutes(RouteRegistry& registry);

}  // namespace ab::service::routes
