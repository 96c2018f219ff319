#pragma once
// The push channel of the reference service (protocol/push_channel.hpp) and the notifications
// it carries. A recipient registers without an account and gets an id and a secret; the app
// hands the id to the service as its push token (apiKey_SETPARENTDEVICENTFTOKEN); every
// notification stored for a parent is pushed to the recipients of the ids that parent uploaded.
#include <cstdint>
#include <map>
#include <string>

namespace ab::service {
class Db;
class EventHub;
class RouteRegistry;
struct AdminAnswer;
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

// The admin action notify?parent=ID&text=T[&kind=K][&arg=A]: stores a notification for the
// parent (kind 1 unless given; kind 3 needs the picture's location as arg) and pushes it, so
// tests and demos can make one arrive. Answers {"id": N}, 400 for a malformed query, 404 for
// an unknown parent.
AdminAnswer AdminNotify(Db& db, EventHub& events, const std::map<std::string, std::string>& q);

// POST /push/recipients and GET /push/stream.
void RegisterPushChannelRoutes(RouteRegistry& registry);

}  // namespace ab::service::routes
