#pragma once
// The push channel between the reference service and the app's push client: a recipient
// registers once and then holds one long-lived server-sent event stream.
//
//   POST <base>recipients   form body app_id=<application id>
//        201 {"id": "<recipient id>", "secret": "<recipient secret>"}
//   GET  <base>stream       headers X-Push-Recipient: <id>, Authorization: Bearer <secret>,
//                           optionally Last-Event-ID: <id of the last push received>
//        200 text/event-stream; each push is one event of type "push" whose id is the push's
//        id and whose data is one JSON object:
//          {"id": "17", "title": "...", "body": "...", "data": {"custom": "<JSON text>"}}
//        401: the recipient is unknown or the secret is wrong (the client registers again).
//
// <base> is the channel's base URL (it ends in '/'); the service serves it under kBasePath.
#include <string_view>

namespace ab::protocol::push_channel {

inline constexpr std::string_view kBasePath = "/push/";
inline constexpr std::string_view kRegisterPath = "recipients";
inline constexpr std::string_view kStreamPath = "stream";

inline constexpr std::string_view kRecipientHeader = "X-Push-Recipient";
inline constexpr std::string_view kPushEvent = "push";

// Recipient ids and secrets are this many random bytes, written as lowercase hex.
inline constexpr size_t kRecipientIdBytes = 16;
inline constexpr size_t kSecretBytes = 32;

}  // namespace ab::protocol::push_channel
