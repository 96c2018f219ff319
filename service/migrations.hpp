#pragma once
// Schema migrations. Each has a unique version; they run once each, in version order, inside
// one transaction apiece, and the applied ones are recorded in `schema_migrations`.
// On SQLite, PRAGMA user_version also holds the highest applied version.
//
// One migration serves both databases: `sql` is written in SQLite's dialect and runs on
// PostgreSQL after the storage layer's rewrite (column types, identity columns; see
// service/sql_dialect.hpp). Where the dialects differ beyond that, `postgres` holds the
// PostgreSQL text and is used there instead. Several service processes starting at once on one
// PostgreSQL database apply each migration once (an advisory lock).
//
// Versions 1..999 belong to the core tables (parents, sign-in methods, sessions, ...);
// the domain tables use 1000 and up. Never edit a released migration: add a new one.
#include <string>
#include <vector>

namespace ab::service {

class Db;

struct Migration {
    int version;
    std::string name;
    std::string sql;            // fixed DDL; may hold several statements
    std::string postgres = {};  // empty: `sql`, rewritten
};

// The core tables.
std::vector<Migration> CoreMigrations();
// Core plus the domain tables (when that module is built in), sorted by version.
std::vector<Migration> AllMigrations();

// Applies the pending ones; throws DbError on a failure or on two migrations with one version.
// Returns the number applied.
int ApplyMigrations(Db& db, std::vector<Migration> migrations);
int SchemaVersion(Db& db);

}  // namespace ab::service
