#pragma once
// A small scrambling client and a fixture that runs the real service in-process on a free
// loopback port with a fresh database.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "service/server.hpp"
#include "tests/service/core/test_database.hpp"

namespace ab::service::testing {

struct Reply {
    bool transportOk = false;            // false: the connection broke
    std::optional<std::string> status;   // the STATUS header
    std::string body;                    // raw body
    std::optional<nlohmann::json> json;  // descrambled and parsed, when that worked
    std::string Err() const;             // json["err"] or ""
    bool HasErr() const { return json && json->contains("err"); }
};

class ServiceTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the server with `cfg` (tests adjust it first).
    void StartServer();
    void RestartServer();

    Reply Get(const std::string& route, const std::string& params,
              const std::optional<std::string>& key = std::nullopt);
    Reply GetRaw(const std::string& pathAndQuery,
                 const std::optional<std::string>& key = std::nullopt);
    // Admin call; returns the HTTP status.
    int Admin(const std::string& pathAndQuery, const std::string& token = "admin-secret");
    // E-mail sign-in of the given account; returns the session key or "" (test fails).
    std::string SignIn(const std::string& email, const std::string& password);
    std::string SignUp(const std::string& email, const std::string& password,
                       const std::string& name = "Ada", const std::string& surname = "Nur");

    std::filesystem::path dir_;
    std::optional<TestDatabase> database_;
    ServiceConfig cfg_;
    std::unique_ptr<Server> server_;
    int readTimeoutSeconds_ = 10;  // how long Get waits for an answer
};

}  // namespace ab::service::testing
