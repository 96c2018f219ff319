// The connection wizard: device users by connection code, a new kid on a device, connecting an
// existing device user, the same-device code and adding a device to a kid.
#include <string>

#include "common/log.hpp"
#include "protocol/records/connection.hpp"
#include "protocol/records/error_checker.hpp"
#include "protocol/routes.hpp"
#include "service/routes/common.hpp"
#include "service/routes/groups.hpp"

namespace ab::service::routes {

namespace {

// How long a device lookup lets the parent connect that device's users.
constexpr int64_t kLookupGrantSeconds = 3600;
constexpr size_t kMaxNameBytes = 120;

std::optional<int64_t> DeviceByCode(Db& db, const std::string& code) {
    if (code.empty()) return std::nullopt;
    if (auto exact = db.QueryInt("SELECT id FROM devices WHERE connection_code = ?", code))
        return exact;
    // A code typed by hand often arrives in lower case or with spaces around it; the codes
    // handed out are upper case.
    auto first = code.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    std::string typed = code.substr(first, code.find_last_not_of(' ') - first + 1);
    for (char& ch : typed)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (typed == code) return std::nullopt;
    return db.QueryInt("SELECT id FROM devices WHERE connection_code = ?", typed);
}

nlohmann::json DeviceUsers(RouteContext& ctx) {
    auto device = DeviceByCode(ctx.db, ctx.params.GetOr("a"));
    if (!device) return Err(kUnknownCode);
    ctx.db.Run(
        "INSERT INTO device_lookups(parent_id, device_id, looked_up_at) VALUES(?, ?, ?) "
        "ON CONFLICT(parent_id, device_id) DO UPDATE SET looked_up_at = excluded.looked_up_at",
        ctx.parentId, *device, Now());
    protocol::DeviceUserData out;
    auto st = ctx.db.Prepare(
        "SELECT k.id, k.name, k.user_code, EXISTS(SELECT 1 FROM parent_kids pk WHERE "
        "pk.kid_id = k.id AND pk.parent_id = ?) FROM kid_devices kd JOIN kids k ON k.id = "
        "kd.kid_id WHERE kd.device_id = ? ORDER BY k.id");
    st.BindAll(ctx.parentId, *device);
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
    auto device = DeviceByCode(ctx.db, ctx.params.GetOr("a"));
    if (!device) return Err(kUnknownCode);
    std::string name = ctx.params.GetOr("c");
    auto relation = IntParam(ctx, "b", 1, 99);
    auto gender = IntParam(ctx, "e", 1, 9);
    auto age = IntParam(ctx, "f", 1, 99);
    auto avatar = IntParam(ctx, "g", 1, 99);
    bool blankName = name.find_first_not_of(" \t") == std::string::npos;
    if (blankName || !relation || !gender || !age || !avatar)
        return Err("Doldurulması gerekli alanlar boş bırakılamaz!");
    if (name.size() > kMaxNameBytes) return Err("Çocuk adı çok uzun.");

    Transaction tx(ctx.db);
    int64_t now = Now();
    ctx.db.Run(
        "INSERT INTO kids(name, age, gender, avatar, user_code, created_at) "
        "VALUES(?, ?, ?, ?, ?, ?)",
        name, *age, *gender, *avatar, NewCode(8), now);
    int64_t kid = ctx.db.LastInsertId();
    ctx.db.Run("INSERT INTO kid_devices(kid_id, device_id, added_at) VALUES(?, ?, ?)", kid, *device,
               now);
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
    // Only users of a device this parent looked up by its code lately; ids alone are guessable.
    bool granted =
        ctx.db
            .QueryInt(
                "SELECT 1 FROM kid_devices kd JOIN device_lookups dl ON dl.device_id = "
                "kd.device_id WHERE kd.kid_id = ? AND dl.parent_id = ? AND dl.looked_up_at >= ?",
                *kid, ctx.parentId, Now() - kLookupGrantSeconds)
            .has_value();
    if (!granted) return Err("Bu kullanıcı bulunamadı. Lütfen eşleme kodunu tekrar giriniz.");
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
    out.b = protocol::Text(
        ctx.db
            .QueryText("SELECT connection_code FROM devices WHERE device_uid = ? ORDER BY id "
                       "DESC LIMIT 1",
                       uid)
            .value_or(""));
    return protocol::ToJsonValue(out);
}

nlohmann::json AddDeviceForKid(RouteContext& ctx) {
    nlohmann::json answer;
    auto kid = RequireOwnKid(ctx, "a", answer);
    if (!kid) return answer;
    auto device = DeviceByCode(ctx.db, ctx.params.GetOr("b"));
    if (!device) return Err(kUnknownCode);
    // Adding a device the kid already has changes nothing and is not an error.
    ctx.db.Run("INSERT OR IGNORE INTO kid_devices(kid_id, device_id, added_at) VALUES(?, ?, ?)",
               *kid, *device, Now());
    return protocol::ToJsonValue(protocol::ErrorChecker{});
}

}  // namespace

void RegisterConnectionRoutes(RouteRegistry& registry) {
    registry.Register(std::string(protocol::apiKey_GETKIDDEVICEUSERS), DeviceUsers);
    registry.Register(std::string(protocol::apiKey_ADDBRANDNEWKIDFORDEVICE), NewKidForDevice);
    registry.Register(std::string(protocol::apiKey_ADDCONNECTION), ConnectDeviceUser);
    registry.Register(std::string(protocol::apiKey_GETKIDDEVICECONNECTIONCODE), SameDeviceCode);
    registry.Register(std::string(protocol::apiKey_ADDDEVICEFORKID), AddDeviceForKid);
}

}  // namespace ab::service::routes
