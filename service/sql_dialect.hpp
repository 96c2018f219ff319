#pragma once
// SQL written once, in SQLite's dialect, made fit for PostgreSQL. Only what the service's own
// statements and migrations use is rewritten; anything else passes unchanged, so a statement
// that does not port fails loudly when PostgreSQL prepares it.
#include <string>
#include <string_view>

namespace ab::service {

// A statement: `?` placeholders become $1, $2 ...; "INSERT OR IGNORE INTO ..." becomes
// "INSERT INTO ... ON CONFLICT DO NOTHING"; strftime('%s','now') becomes the unix time. Text in
// quotes and comments is left alone. `placeholders` receives the number of parameters.
std::string PostgresStatement(std::string_view sql, int* placeholders = nullptr);

// A migration script: the same rewrites, and SQLite's column types as PostgreSQL's (INTEGER is
// 64-bit, REAL double precision, BLOB bytea; an INTEGER PRIMARY KEY, with or without
// AUTOINCREMENT, an identity column).
std::string PostgresSchema(std::string_view ddl);

}  // namespace ab::service
