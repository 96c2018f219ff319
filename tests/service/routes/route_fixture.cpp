/*
 * Sets up a migrated database with two parents and runs route handlers on it without a server.
 * Call encodes its parameters and passes them to CallRaw, which parses them again, finds the
 * handler and runs it with the parent's current session. The Add helpers insert rows directly, and
 * SignIn records in session_ which session later calls use. SetUp must apply the migrations before
 * it adds the parents.
 */
#include "tests/service/routes/route_fixture.hpp"

#include <ctime>

#include "service/migrations.hpp"
#include "service/routes/register.hpp"

namespace ab::service::testing {

void RouteTest::SetUp() {
    // In the PostgreSQL run a fresh database of the cluster; else SQLite in memory.
    if (TestsUsePostgres()) {
        // database_ has to outlive db_, which is a connection into it.
        database_.emplace(std::filesystem::path());
        db_ = database_->Open();
    } else {
        db_ = Db::Open(":memory:");
    }
    ApplyMigrations(*db_, AllMigrations());
    cfg_.publicUrl = "https://svc.test:8443";
    cfg_.fastHash = true;
    cfg_.askRating = true;
    RegisterDomainRoutes(registry_);
    mine_ = AddParent("Ada");
    other_ = AddParent("Başka");
}

nlohmann::json RouteTest::Call(std::string_view route, const protocol::ParamBuilder& params,
                               std::optional<int64_t> parent) {
    return CallRaw(route, params.Str(), parent);
}

nlohmann::json RouteTest::CallRaw(std::string_view route, std::string_view params,
                                  std::optional<int64_t> parent) {
    const auto* entry = registry_.Find(route);
    EXPECT_NE(entry, nullptr) << route;
    // EXPECT_NE only records the failure, so this return is what prevents the null dereference
    // below.
    if (!entry) return {};
    auto parsed = protocol::Params::Parse(params);
    EXPECT_TRUE(parsed) << params;
    if (!parsed) return {};
    int64_t who = parent.value_or(mine_);
    // For a parent who never signed in, operator[] inserts and passes session 0.
    RouteContext ctx{*parsed, who, *db_, cfg_, session_[who]};
    return entry->handler(ctx);
}

int64_t RouteTest::AddParent(const std::string& name) {
    db_->Run("INSERT INTO parents(first_name, created_at) VALUES(?, ?)", name,
             static_cast<int64_t>(std::time(nullptr)));
    int64_t parent = db_->LastInsertId();
    SignIn(parent, "phone-" + std::to_string(parent));
    return parent;
}

int64_t RouteTest::SignIn(int64_t parent, const std::string& deviceUid) {
    // Counts across all tests of the process, so no two sessions share a key.
    static int serial = 0;
    std::string key = "key-" + std::to_string(++serial);
    int64_t now = std::time(nullptr);
    Stmt s = db_->Prepare(
        "INSERT INTO sessions(parent_id, key_hash, login_kind, device_id, created_at, last_seen, "
        "expires_at) VALUES(?, ?, 6, ?, ?, ?, ?)");
    s.Bind(1, parent).BindBlob(2, key.data(), key.size()).Bind(3, deviceUid);
    s.Bind(4, now).Bind(5, now).Bind(6, now + 3600);
    s.Run();
    return session_[parent] = db_->LastInsertId();
}

// A larger ageSeconds moves the issue time into the past, which makes an old code without waiting.
int64_t RouteTest::AddDevice(const std::string& description, const std::string& code,
                             const std::string& uid, int64_t ageSeconds) {
    db_->Run(
        "INSERT INTO devices(device_uid, description, connection_code, created_at, "
        "code_issued_at, secret_hash) VALUES(?, ?, ?, 0, ?, 'game')",
        uid, description, code, static_cast<int64_t>(std::time(nullptr)) - ageSeconds);
    return db_->LastInsertId();
}

int64_t RouteTest::AddKid(const std::string& name, int64_t device, int64_t parent, int relation) {
    // The counter makes user codes distinct ("U1", "U2") and doubles as the link time, so kids
    // added later also sort later.
    static int serial = 0;
    std::string code = std::to_string(++serial);
    code.insert(code.begin(), 'U');
    db_->Run(
        "INSERT INTO kids(name, age, gender, avatar, user_code, created_at) VALUES(?, 7, 1, "
        "2, ?, 0)",
        name, code);
    int64_t kid = db_->LastInsertId();
    db_->Run("INSERT INTO kid_devices(kid_id, device_id, added_at) VALUES(?, ?, ?)", kid, device,
             serial);
    if (parent)
        db_->Run(
            "INSERT INTO parent_kids(parent_id, kid_id, relation, created_at) VALUES(?, ?, "
            "?, ?)",
            parent, kid, relation, serial);
    return kid;
}

}  // namespace ab::service::testing
