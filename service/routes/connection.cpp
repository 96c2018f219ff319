// The connection wizard: device users by connection code, a new kid on a device, connecting an
// existing device user, the same-device code and adding a device to a kid; and the game's side,
// which registers its device and asks for fresh codes.
//
// A connection code is a proof that the parent holds the kid's device: the game makes it, it is
// accepted only for the code lifetime, a session that tries too many unknown codes is stopped,
// and connecting an existing game user needs this session's lookup of that device's live code.
// docs/security.md has the threat model.
#include <sodium.h>

#include <string>

#include "common/log.hpp"
#include "protocol/records/connection.hpp"
#include "protocol/records/error_checker.hpp"
#include "protocol/routes.hpp"
#include "service/routes/common.hpp"
#include "service/routes/connection.hpp"
#include "service/routes/groups.hpp"

namespace ab::service::routes {

namespace {

constexpr size_t kMaxNameBytes = 120;
constexpr size_t kCodeLength = 10;  // 32 symbols: 50 bits
constexpr size_t kSecretBytes = 32;
constexpr const char* kCodeExpired =
    "Eşleme kodunun süresi doldu! Lütfen oyunda görünen yeni kodu kullanınız.";
constexpr const char* kTooManyTries =
    "Çok fazla hatalı eşleme kodu denendi. Lütfen bir süre sonra tekrar deneyiniz.";
constexpr const char* kNotLookedUp =
    "Bu kullanıcı bulunamadı. Lütfen eşleme kodunu tekrar giriniz.";
constexpr const char* kUnknownDevice = "Cihaz tanınmadı.";

// A code typed by hand often arrives in lower case or with spaces around it; the codes handed
// out are upper case.
std::string Normalized(const std::string& code) {
    auto first = code.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    std::string typed = code.substr(first, code.find_last_not_of(' ') - first + 1);
    for (char& ch : typed)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return typed;
}

struct LiveDevice {
    int64_t id = 0;
    int64_t issuedAt = 0;
};

std::optional<LiveDevice> FindByCode(Db& db, const std::string& code) {
    auto st = db.Prepare("SELECT id, code_issued_at FROM devices WHERE connection_code = ?");
    st.BindAll(code);
    if (!st.Step()) return std::nullopt;
    return LiveDevice{st.Int(0), st.Int(1)};
}

// The device whose live code this is, or none with the refusal in `refusal`.
std::optional<LiveDevice> CheckCode(RouteContext& ctx, const std::string& code,
                                    nlohmann::json& refusal) {
    const int64_t now = Now();
    const int64_t since = now - ctx.cfg.codeLifetimeSeconds;
    ctx.db.Run("DELETE FROM code_failures WHERE failed_at <= ?", since);
    auto failures =
        ctx.db
            .QueryInt("SELECT COUNT(*) FROM code_failures WHERE session_id = ? AND failed_at > ?",
                      ctx.sessionId, since)
            .value_or(0);
    // Checked before the code, so a right guess after the limit gains nothing.
    if (failures >= ctx.cfg.codeWrongTries) {
        refusal = Err(kTooManyTries);
        return std::nullopt;
    }
    const std::string typed = Normalized(code);
    // Nothing but spaces is a malformed request, not a guess.
    if (typed.empty()) {
        refusal = Err(kBadRequest);
        return std::nullopt;
    }
    std::optional<LiveDevice> device = FindByCode(ctx.db, code);
    if (!device && typed != code) device = FindByCode(ctx.db, typed);
    if (!device) {
        ctx.db.Run("INSERT INTO code_failures(session_id, failed_at) VALUES(?, ?)", ctx.sessionId,
                   now);
        refusal = Err(kUnknownCode);
        return std::nullopt;
    }
    // A real code past its lifetime is no guess, so it does not count as a wrong try.
    if (device->issuedAt <= since) {
        refusal = Err(kCodeExpired);
        return std::nullopt;
    }
    return device;
}

nlohmann::json DeviceUsers(RouteContext& ctx) {
    nlohmann::json refusal;
    auto device = CheckCode(ctx, ctx.params.GetOr("a"), refusal);
    if (!device) return refusal;
    int64_t now = Now();
    ctx.db.Run("DELETE FROM code_lookups WHERE looked_up_at <= ?",
               now - ctx.cfg.codeLifetimeSeconds);
    ctx.db.Run(
        "INSERT INTO code_lookups(session_id, device_id, code_issued_at, looked_up_at) "
        "VALUES(?, ?, ?, ?) ON CONFLICT(session_id, device_id) DO UPDATE SET "
        "code_issued_at = excluded.code_issued_at, looked_up_at = excluded.looked_up_at",
        ctx.sessionId, device->id, device->issuedAt, now);
    protocol::DeviceUserData out;
    auto st = ctx.db.Prepare(
        "SELECT k.id, k.name, k.user_code, EXISTS(SELECT 1 FROM parent_kids pk WHERE "
        "pk.kid_id = k.id AND pk.parent_id = ?) FROM kid_devices kd JOIN kids k ON k.id = "
        "kd.kid_id WHERE kd.device_id = ? ORDER BY k.id");
    st.BindAll(ctx.parentId, device->id);
    while (st.Step()) {
        protocol::DeviceUser u;
        u.USERID = static_cast<int32_t>(st.Int(0));
        u.NAME = protocol::Text(st.Text(1));
        u.CODE = protocol::Text(st.Text(2));
        u.ISCONNECTED = st.Int(3) ? 1 : 0;
        out.b.push_back(std::move(u));
    }
    return protocol::ToJsonValue(out);
}

nlohmann::json Connected(int64_t kidId) {
    protocol::ConnectKidResult out;
    out.i = static_cast<int32_t>(kidId);
    return protocol::ToJsonValue(out);
}

nlohmann::json NewKidForDevice(RouteContext& ctx) {
    std::string name = ctx.params.GetOr("c");
    auto relation = IntParam(ctx, "b", 1, 99);
    auto gender = IntParam(ctx, "e", 1, 9);
    auto age = IntParam(ctx, "f", 1, 99);
    auto avatar = IntParam(ctx, "g", 1, 99);
    bool blankName = name.find_first_not_of(" \t") == std::string::npos;
    if (blankName || !relation || !gender || !age || !avatar)
        return Err("Doldurulması gerekli alanlar boş bırakılamaz!");
    if (name.size() > kMaxNameBytes) return Err("Çocuk adı çok uzun.");
    nlohmann::json refusal;
    auto device = CheckCode(ctx, ctx.params.GetOr("a"), refusal);
    if (!device) return refusal;

    Transaction tx(ctx.db);
    int64_t now = Now();
    ctx.db.Run(
        "INSERT INTO kids(name, age, gender, avatar, user_code, created_at) "
        "VALUES(?, ?, ?, ?, ?, ?)",
        name, *age, *gender, *avatar, NewCode(8), now);
    int64_t kid = ctx.db.LastInsertId();
    ctx.db.Run("INSERT INTO kid_devices(kid_id, device_id, added_at) VALUES(?, ?, ?)", kid,
               device->id, now);
    ctx.db.Run(
        "INSERT INTO parent_kids(parent_id, kid_id, relation, created_at) VALUES(?, ?, ?, ?)",
        ctx.parentId, kid, *relation, now);
    tx.Commit();
    log::Line("new kid " + std::to_string(kid) + " made for parent " +
              std::to_string(ctx.parentId));
    return Connected(kid);
}

nlohmann::json ConnectDeviceUser(RouteContext& ctx) {
    auto kid = ctx.params.GetInt("a");
    auto relation = ctx.params.GetInt("b");
    if (!kid || !relation || *relation < 0 || *relation > 99) return Err(kBadRequest);
    // User ids are guessable: only users of a device whose live code this session looked up,
    // and only while that code is still the device's live code.
    bool granted = ctx.db
                       .QueryInt(
                           "SELECT 1 FROM kid_devices kd JOIN code_lookups cl ON cl.device_id = "
                           "kd.device_id JOIN devices d ON d.id = kd.device_id WHERE kd.kid_id "
                           "= ? AND cl.session_id = ? AND cl.code_issued_at = d.code_issued_at "
                           "AND d.code_issued_at > ?",
                           *kid, ctx.sessionId, Now() - ctx.cfg.codeLifetimeSeconds)
                       .has_value();
    if (!granted) return Err(kNotLookedUp);
    // One statement, so two taps at once cannot both link the kid.
    int added = ctx.db.Run(
        "INSERT INTO parent_kids(parent_id, kid_id, relation, created_at) VALUES(?, ?, ?, ?) "
        "ON CONFLICT(parent_id, kid_id) DO NOTHING",
        ctx.parentId, *kid, *relation, Now());
    if (added == 0) return Err("Bu çocuk zaten hesabınıza bağlı.");
    log::Line("kid " + std::to_string(*kid) + " connected to parent " +
              std::to_string(ctx.parentId));
    return Connected(*kid);
}

nlohmann::json SameDeviceCode(RouteContext& ctx) {
    std::string uid = ctx.params.GetOr("a");
    if (uid.empty()) return Err(kBadRequest);
    protocol::ParentDeviceCodeData out;
    out.b = protocol::Text("");
    // Only the phone this session signed in on, and only a code its game made lately; anything
    // else reads as "no game on this phone" and the app offers the typed code.
    auto signedInOn =
        ctx.db.QueryText("SELECT device_id FROM sessions WHERE id = ?", ctx.sessionId);
    if (!signedInOn || *signedInOn != uid) return protocol::ToJsonValue(out);
    out.b = protocol::Text(
        ctx.db
            .QueryText(
                "SELECT connection_code FROM devices WHERE device_uid = ? AND secret_hash <> '' "
                "AND code_issued_at > ? ORDER BY code_issued_at DESC, id DESC LIMIT 1",
                uid, Now() - ctx.cfg.codeLifetimeSeconds)
            .value_or(""));
    return protocol::ToJsonValue(out);
}

nlohmann::json AddDeviceForKid(RouteContext& ctx) {
    nlohmann::json answer;
    auto kid = RequireOwnKid(ctx, "a", answer);
    if (!kid) return answer;
    auto device = CheckCode(ctx, ctx.params.GetOr("b"), answer);
    if (!device) return answer;
    // Adding a device the kid already has changes nothing and is not an error.
    ctx.db.Run(
        "INSERT INTO kid_devices(kid_id, device_id, added_at) VALUES(?, ?, ?) "
        "ON CONFLICT(kid_id, device_id) DO NOTHING",
        *kid, device->id, Now());
    return protocol::ToJsonValue(protocol::ErrorChecker{});
}

std::string FreshCode(Db& db) {
    for (;;) {
        std::string code = NewCode(kCodeLength);
        if (!db.QueryInt("SELECT 1 FROM devices WHERE connection_code = ?", code)) return code;
    }
}

// The game's side: a=<the phone's identifier>&b=<device description>&c=<device secret>.
// Without a secret it registers a new device and hands out its secret once; with one it gives
// that device a fresh code. Either way the answer holds the code and its lifetime.
nlohmann::json RegisterGameDevice(RouteContext& ctx) {
    std::string uid = ctx.params.GetOr("a");
    std::string description = ctx.params.GetOr("b");
    std::string secret = ctx.params.GetOr("c");
    if (uid.size() > kMaxNameBytes || description.size() > kMaxNameBytes ||
        secret.size() > 2 * kSecretBytes)
        return Err(kBadRequest);
    nlohmann::json out = Err("");
    Transaction tx(ctx.db);
    int64_t now = Now();
    std::string code = FreshCode(ctx.db);
    if (secret.empty()) {
        secret = NewSecret();
        ctx.db.Run(
            "INSERT INTO devices(device_uid, description, connection_code, created_at, "
            "code_issued_at, secret_hash) VALUES(?, ?, ?, ?, ?, ?)",
            uid, description.empty() ? std::string("Oyun cihazı") : description, code, now, now,
            SecretHash(secret));
        out["secret"] = secret;
        log::Line("game device " + std::to_string(ctx.db.LastInsertId()) + " registered");
    } else {
        auto device =
            ctx.db.QueryInt("SELECT id FROM devices WHERE secret_hash = ?", SecretHash(secret));
        if (!device) return Err(kUnknownDevice);
        ctx.db.Run(
            "UPDATE devices SET connection_code = ?, code_issued_at = ?, device_uid = CASE WHEN "
            "? = '' THEN device_uid ELSE ? END, description = CASE WHEN ? = '' THEN description "
            "ELSE ? END WHERE id = ?",
            code, now, uid, uid, description, description, *device);
    }
    tx.Commit();
    out["code"] = code;
    out["expiresIn"] = ctx.cfg.codeLifetimeSeconds;
    return out;
}

}  // namespace

std::string NewSecret() {
    unsigned char raw[kSecretBytes];
    if (sodium_init() < 0) return {};
    randombytes_buf(raw, sizeof raw);
    char hex[2 * kSecretBytes + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    return hex;
}

std::string SecretHash(const std::string& secret) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(secret.data()),
                       secret.size());
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

void RegisterConnectionRoutes(RouteRegistry& registry) {
    registry.Register(std::string(protocol::apiKey_GETKIDDEVICEUSERS), DeviceUsers);
    registry.Register(std::string(protocol::apiKey_ADDBRANDNEWKIDFORDEVICE), NewKidForDevice);
    registry.Register(std::string(protocol::apiKey_ADDCONNECTION), ConnectDeviceUser);
    registry.Register(std::string(protocol::apiKey_GETKIDDEVICECONNECTIONCODE), SameDeviceCode);
    registry.Register(std::string(protocol::apiKey_ADDDEVICEFORKID), AddDeviceForKid);
    registry.Register(std::string(kGameRegisterDevice), RegisterGameDevice, false);
}

}  // namespace ab::service::routes
