#pragma once
// Calls route handlers directly on a fresh in-memory database with two parents: `mine` (the
// caller) and `other`. Parameter strings go through the same encoding and parsing as on the
// wire, so values holding "&", "=" and "%" arrive as they were typed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "protocol/json_record.hpp"
#include "protocol/params.hpp"
#include "service/db.hpp"
#include "service/route_registry.hpp"
#include "tests/service/core/test_database.hpp"

namespace ab::service::testing {

class RouteTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // The answer of `route` for `params` as the parent `parent` (default: mine).
    nlohmann::json Call(std::string_view route, const protocol::ParamBuilder& params,
                        std::optional<int64_t> parent = std::nullopt);
    nlohmann::json Call(std::string_view route, std::optional<int64_t> parent = std::nullopt) {
        return Call(route, protocol::ParamBuilder{}, parent);
    }
    // The same for a parameter string written out as the app sends it.
    nlohmann::json CallRaw(std::string_view route, std::string_view params,
                           std::optional<int64_t> parent = std::nullopt);
    template <class R>
    R As(const nlohmann::json& answer) {
        R rec{};
        EXPECT_TRUE(protocol::FromJsonValue(answer, rec)) << answer.dump();
        return rec;
    }
    static std::string Err(const nlohmann::json& answer) {
        auto it = answer.find("err");
        return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
    }

    // Each parent gets a session signed in on "phone-<parent id>"; calls run in the parent's
    // newest session.
    int64_t AddParent(const std::string& name);
    // A new session of `parent`, signed in on the phone `deviceUid`; later calls use it.
    int64_t SignIn(int64_t parent, const std::string& deviceUid);
    // A device registered by its game, its code issued `ageSeconds` ago.
    int64_t AddDevice(const std::string& description, const std::string& code,
                      const std::string& uid = "", int64_t ageSeconds = 0);
    // A kid on `device`, linked to `parent` (0: to nobody).
    int64_t AddKid(const std::string& name, int64_t device, int64_t parent, int relation = 2);

    std::optional<TestDatabase> database_;  // declared first: dropped after the connection
    std::unique_ptr<Db> db_;
    ServiceConfig cfg_;
    RouteRegistry registry_;
    int64_t mine_ = 0, other_ = 0;
    std::map<int64_t, int64_t> session_;  // parent -> session the calls use
};

}  // namespace ab::service::testing
