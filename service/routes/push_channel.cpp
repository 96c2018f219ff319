// The push channel: recipients, their event streams, and the pushes of stored notifications.
#include <sodium.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <string>

#include "protocol/push_channel.hpp"
#include "service/admin.hpp"
#include "service/db.hpp"
#include "service/events.hpp"
#include "service/route_registry.hpp"
#include "service/routes/common.hpp"
#include "service/routes/connection.hpp"
#include "service/routes/push.hpp"

namespace ab::service::routes {

namespace {

namespace wire = protocol::push_channel;

// The limit counts bytes, and Register repeats the number in its error text, so the two change
// together.
constexpr size_t kMaxAppIdBytes = 100;
// Registrations from one address within an hour; a client registers once per installation.
constexpr int64_t kRegistrationsPerHour = 60;
// A stream that reconnects gets the pushes it missed from this long ago at most.
constexpr int64_t kReplaySeconds = 24 * 3600;
// Stream's query orders by id, so this limit keeps the oldest of the missed pushes.
constexpr int64_t kReplayMax = 100;

// Gives 2 * bytes lowercase hex digits of fresh random data. sodium_bin2hex also writes a closing
// NUL, so the buffer is one longer and pop_back drops it: 16 bytes need 33 characters and return
// 32. Call it only after sodium_init has succeeded.
std::string Hex(size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    std::string hex(2 * bytes + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                   raw.size());
    hex.pop_back();
    return hex;
}

// The loop variable is unsigned so that bytes from 0x80 up compare as large numbers, not negative
// ones. Space passes; an empty string passes too, which is why Register tests for it separately.
bool PrintableAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

// Titles of the desktop notification by kind.
std::string TitleOf(int kind) {
    switch (kind) {
        case 0:
            return "Yeni sürüm";
        case 3:
            return "Yeni ekran görüntüsü";
        default:
            return "Yeni bildirim";
    }
}

// What the app acts on when the push is opened: a screenshot opens the picture (type 4); the
// other kinds carry their own number.
std::string CustomOf(int kind, const std::string& arg) {
    // For kind 3 and arg "a.png" this gives {"type":4,"data":{"inst":"a.png"}}. It is returned as
    // text and StoreNotification puts it into the payload as a string, so the receiver has to
    // parse JSON a second time.
    nlohmann::json custom;
    if (kind == 3) {
        custom = {{"type", 4}, {"data", {{"inst", arg}}}};
    } else {
        custom = {{"type", kind}};
    }
    return custom.dump();
}

// The library must be initialised before Hex draws random bytes. sodium_init returns 1 when that
// has already happened, so only a negative result is a failure.
HttpResponse Register(HttpContext& ctx) {
    if (sodium_init() < 0) return HttpResponse::Text(500, "no random source");
    auto form = ctx.request.FormParams();
    auto app = form.find("app_id");
    if (app == form.end() || app->second.empty() || app->second.size() > kMaxAppIdBytes ||
        !PrintableAscii(app->second))
        return HttpResponse::Json(400, {{"error", "app_id (1 to 100 printable characters)"}});
    const std::string& address = ctx.request.remoteAddress;
    int64_t now = Now();
    int64_t recent =
        ctx.db
            .QueryInt("SELECT COUNT(*) FROM push_recipients WHERE address = ? AND created_at > ?",
                      address, now - 3600)
            .value_or(0);
    // With 60 rows younger than an hour the next request is refused. Refused requests insert
    // nothing and so do not lengthen the wait.
    if (recent >= kRegistrationsPerHour)
        return HttpResponse::Json(429, {{"error", "too many registrations; try later"}});
    std::string id = Hex(wire::kRecipientIdBytes);
    // The plain secret exists only here and in the answer; the table keeps its hash, so a client
    // that loses it has to register again.
    std::string secret = Hex(wire::kSecretBytes);
    ctx.db.Run(
        "INSERT INTO push_recipients(id, secret_hash, app_id, address, created_at, seen_at) "
        "VALUES(?, ?, ?, ?, ?, ?)",
        id, SecretHash(secret), app->second, address, now, now);
    return HttpResponse::Json(201, {{"id", id}, {"secret", secret}});
}

HttpResponse Stream(HttpContext& ctx) {
    std::string id = ctx.request.Header(wire::kRecipientHeader);
    std::string auth = ctx.request.Header("Authorization");
    const std::string bearer = "Bearer ";
    // rfind at position 0 is a starts-with test. Any other scheme leaves the secret empty, which
    // is refused below.
    std::string secret = auth.rfind(bearer, 0) == 0 ? auth.substr(bearer.size()) : std::string();
    auto stored =
        id.empty() || id.size() > 64
            ? std::nullopt
            : ctx.db.QueryText("SELECT secret_hash FROM push_recipients WHERE id = ?", id);
    std::string given = SecretHash(secret);
    // The sizes must be equal before sodium_memcmp, which reads given.size() bytes from both sides
    // in constant time. An unknown id and a wrong secret get the same answer.
    if (!stored || secret.empty() || stored->size() != given.size() ||
        sodium_memcmp(stored->data(), given.data(), given.size()) != 0) {
        HttpResponse refused = HttpResponse::Text(401, "unknown recipient");
        refused.headers.emplace_back("WWW-Authenticate", "Bearer");
        return refused;
    }
    int64_t now = Now();
    ctx.db.Run("UPDATE push_recipients SET seen_at = ? WHERE id = ?", now, id);
    // Subscribed first, then the missed ones read: a push in between comes twice at worst,
    // and the client knows each by its id.
    ctx.OpenEventStream(PushRecipientKey(id));
    HttpResponse res;
    res.body = ": open\n\n";
    std::string last = ctx.request.Header("Last-Event-ID");
    int64_t after = 0;
    // At most 18 digits always fit in 64 bits, so stoll cannot throw here. Any other header value
    // leaves `after` at 0, and the stream starts without a replay.
    if (!last.empty() && last.size() < 19 &&
        last.find_first_not_of("0123456789") == std::string::npos)
        after = std::stoll(last);
    if (after > 0) {
        auto st = ctx.db.Prepare(
            "SELECT id, payload FROM push_messages WHERE recipient = ? AND id > ? AND "
            "created_at > ? ORDER BY id LIMIT ?");
        st.BindAll(id, after, now - kReplaySeconds, kReplayMax);
        // The event id is the push_messages id, so the Last-Event-ID of the next reconnect
        // continues exactly after the last push received.
        while (st.Step())
            res.body +=
                FormatEvent({std::string(wire::kPushEvent), st.Text(1), std::to_string(st.Int(0))});
    }
    return res;
}

}  // namespace

// Stream subscribes and StoreNotification publishes under this key, so both have to build it here.
std::string PushRecipientKey(const std::string& recipientId) {
    return "push:" + recipientId;
}

int64_t StoreNotification(Db& db, EventHub* events, int64_t parentId, int kind,
                          const std::string& text, const std::string& arg) {
    int64_t now = Now();
    db.Run(
        "INSERT INTO notifications(parent_id, kind, text, arg, created_at) VALUES(?, ?, ?, ?, ?)",
        parentId, kind, text, arg, now);
    int64_t id = db.LastInsertId();
    // Without a hub no push_messages rows are written either, so such a notification is not
    // replayed later.
    if (!events) return id;
    // The parent's own event streams (GET /events, one per signed-in session) get it too.
    events->Publish(db, ParentEventKey(parentId),
                    {"notification",
                     nlohmann::json{{"id", id}, {"kind", kind}, {"text", text}}.dump(
                         -1, ' ', false, nlohmann::json::error_handler_t::replace),
                     std::to_string(id)});
    // Rows beyond the replay window could not be sent again by Stream, so each new notification
    // clears them out.
    db.Run("DELETE FROM push_messages WHERE created_at < ?", now - kReplaySeconds);
    // Only ids the channel issued reach a stream; anything else a parent uploaded is kept but
    // never pushed to.
    auto st = db.Prepare(
        "SELECT DISTINCT t.token FROM push_tokens t JOIN push_recipients r ON r.id = t.token "
        "WHERE t.parent_id = ?");
    st.BindAll(parentId);
    std::vector<std::string> recipients;
    while (st.Step()) recipients.push_back(st.Text(0));
    for (const std::string& r : recipients) {
        // The payload contains the row's own id, which is known only after the insert; the row
        // therefore starts with an empty payload and is filled in below.
        db.Run("INSERT INTO push_messages(recipient, payload, created_at) VALUES(?, '', ?)", r,
               now);
        int64_t message = db.LastInsertId();
        nlohmann::json payload{{"id", std::to_string(message)},
                               {"title", TitleOf(kind)},
                               {"body", text},
                               {"data", {{"custom", CustomOf(kind, arg)}}}};
        // Text that is not valid UTF-8 would make a plain dump throw; the replace handler
        // substitutes the bad bytes.
        std::string data = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        db.Run("UPDATE push_messages SET payload = ? WHERE id = ?", data, message);
        events->Publish(db, PushRecipientKey(r),
                        {std::string(wire::kPushEvent), data, std::to_string(message)});
    }
    return id;
}

AdminAnswer AdminNotify(Db& db, EventHub& events, const std::map<std::string, std::string>& q) {
    auto get = [&](const char* k) {
        auto it = q.find(k);
        return it == q.end() ? std::string() : it->second;
    };
    // The whole string has to be a number: "12x", an empty string and an overflowing value all
    // fail.
    auto number = [](const std::string& s, int64_t& out) {
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && end == s.data() + s.size();
    };
    int64_t parent = 0, kind = 1;
    std::string kindText = get("kind"), text = get("text"), arg = get("arg");
    if (!number(get("parent"), parent) || parent <= 0)
        return {400, {{"error", "parent is a parent's id"}}};
    if (!kindText.empty() && (!number(kindText, kind) || (kind != 0 && kind != 1 && kind != 3)))
        return {400, {{"error", "kind is 0, 1 or 3"}}};
    if (text.empty() || text.size() > 1000) return {400, {{"error", "text is 1 to 1000 bytes"}}};
    if (arg.size() > 300 || (kind == 3 && arg.empty()))
        return {400, {{"error", "arg is up to 300 bytes, and a screenshot's location for kind 3"}}};
    // The parent is looked up in the same transaction that stores the notification, and the 404
    // return leaves before anything is written.
    Transaction tx(db);
    if (!db.QueryInt("SELECT 1 FROM parents WHERE id = ?", parent))
        return {404, {{"error", "no such parent"}}};
    int64_t id = StoreNotification(db, &events, parent, static_cast<int>(kind), text, arg);
    tx.Commit();
    return {200, {{"id", id}}};
}

void RegisterPushChannelRoutes(RouteRegistry& registry) {
    const std::string base(wire::kBasePath);
    registry.AddHttpRoute("POST", base + std::string(wire::kRegisterPath), Register);
    registry.AddHttpRoute("GET", base + std::string(wire::kStreamPath), Stream);
}

}  // namespace ab::service::routes
