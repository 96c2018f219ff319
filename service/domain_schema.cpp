/*
 * Supplies the SQL for the domain tables as an ordered list of migrations, each a version number,
 * a short description and a script of statements. The first script creates the base tables, and
 * the later two build on it by altering, indexing or dropping what it made. Nothing runs here: the
 * caller receives plain data and has to apply it in version order. Rows hang off kids, devices and
 * parents through foreign keys with cascading deletes, so removing one of those clears its
 * dependent rows, provided SQLite's foreign key enforcement is on for the connection.
 */
#include "service/domain_schema.hpp"

namespace ab::service {

// Builds a fresh list on each call and keeps no state. The order 1000, 1700, 1800 matters: 1700
// adds columns to devices and drops device_lookups, both created by 1000, and 1800 puts an index
// on push_tokens, also from 1000. A schema change belongs in a new entry with a higher number, the
// way 1700 alters devices instead of rewriting its CREATE statement. The foreign keys to parents
// name a table that none of these scripts creates, so it has to come from another migration.
std::vector<Migration> DomainMigrations() {
    // Composite primary keys carry the uniqueness rules: a second plain insert for the same kid,
    // day and category in play_times fails, so adding minutes means updating the row. Day columns
    // count whole days, so second 172,800 of Unix time falls on day 2. Columns added with ALTER
    // TABLE need a non-null default because they are NOT NULL and existing rows must get a value.
    // The session_id columns and push_messages.recipient have no foreign key, so deleting a
    // session or a recipient leaves those rows behind until something removes them explicitly.
    return {
        {1000,
         "devices, kids, parent links, limits, favourites, skills, activities, media, "
         "notifications, messages, ratings, push tokens",
         R"sql(
-- A device on which the game runs. device_uid is the identifier the phone reports ('' when the
-- game never reported one); connection_code pairs the device with a parent.
CREATE TABLE devices(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  device_uid TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL,
  connection_code TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL
);
CREATE INDEX devices_uid ON devices(device_uid);

-- A game user (kid). Hour limits: start 0 = none, end and totals 24 = none.
CREATE TABLE kids(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  age INTEGER NOT NULL DEFAULT 0,
  gender INTEGER NOT NULL DEFAULT 0,
  avatar INTEGER NOT NULL DEFAULT 1,
  user_code TEXT NOT NULL UNIQUE,
  hour_start INTEGER NOT NULL DEFAULT 0,
  hour_end INTEGER NOT NULL DEFAULT 24,
  hour_limit INTEGER NOT NULL DEFAULT 24,
  weekend_hour_start INTEGER NOT NULL DEFAULT 0,
  weekend_hour_end INTEGER NOT NULL DEFAULT 24,
  weekend_hour_limit INTEGER NOT NULL DEFAULT 24,
  online INTEGER NOT NULL DEFAULT 0,
  last_seen INTEGER NOT NULL DEFAULT 0,
  last_device TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);

-- The devices a kid plays on (the game users of a device are the kids linked here).
CREATE TABLE kid_devices(
  kid_id INTEGER NOT NULL REFERENCES kids(id) ON DELETE CASCADE,
  device_id INTEGER NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  added_at INTEGER NOT NULL,
  PRIMARY KEY(kid_id, device_id)
);
CREATE INDEX kid_devices_device ON kid_devices(device_id);

-- relation: 1 father, 2 mother, other values other.
CREATE TABLE parent_kids(
  parent_id INTEGER NOT NULL REFERENCES parents(id) ON DELETE CASCADE,
  kid_id INTEGER NOT NULL REFERENCES kids(id) ON DELETE CASCADE,
  relation INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  PRIMARY KEY(parent_id, kid_id)
);
CREATE INDEX parent_kids_kid ON parent_kids(kid_id);

-- A parent who looked up a device by its connection code may connect that device's users for
-- a while; connecting takes only a user id, so this is what stops guessing ids.
CREATE TABLE device_lookups(
  parent_id INTEGER NOT NULL REFERENCES parents(id) ON DELETE CASCADE,
  device_id INTEGER NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  looked_up_at INTEGER NOT NULL,
  PRIMARY KEY(parent_id, device_id)
);

-- Favourites per content category 1..6, in rank order.
CREATE TABLE kid_favorites(
  kid_id INTEGER NOT NULL REFERENCES kids(id) ON DELETE CASCADE,
  category INTEGER NOT NULL,
  rank INTEGER NOT NULL,
  item_key TEXT NOT NULL,
  description TEXT NOT NULL,
  PRIMARY KEY(kid_id, category, rank)
);

-- Minutes played per day (days since 1970-01-01) and content category.
CREATE TABLE play_times(
  kid_id INTEGER NOT NULL REFERENCES kids(id) ON DELETE CASCADE,
  day INTEGER NOT NULL,
  category INTEGER NOT NULL,
  minutes INTEGER NOT NULL,
  PRIMARY KEY(kid_id, day, category)
);

-- Skill categories 1..5.
CREATE TABLE skill_details(
  kid_id INTEGER NOT NULL REFERENCES kids(id) ON DELETE CASCADE,
  category INTEGER NOT NULL,
  global_rank TEXT NOT NULL,
  accuracy INTEGER NOT NULL,
  competitiveness INTEGER NOT NULL,
  criteria TEXT NOT NULL,
  PRIMARY KEY(kid_id, category)
);
CREATE TABLE skill_games(
  kid_id INTEGER NOT NULL REFERENCES kids(id) ON DELETE CASCADE,
  category INTEGER NOT NULL,
  position INTEGER NOT NULL,
  game_desc TEXT NOT NULL,
  game_count INTEGER NOT NULL,
  PRIMARY KEY(kid_id, category, position)
);
CREATE TABLE skill_history(
  kid_id INTEGER NOT NULL REFERENCES kids(id) ON DELETE CASCADE,
  category INTEGER NOT NULL,
  day INTEGER NOT NULL,
  value INTEGER NOT NULL,
  PRIMARY KEY(kid_id, category, day)
);

-- The activity feed cards.
CREATE TABLE activities(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kid_id INTEGER NOT NULL REFERENCES kids(id) ON DELETE CASCADE,
  category INTEGER NOT NULL,
  text TEXT NOT NULL,
  minutes INTEGER NOT NULL DEFAULT 0,
  happened_at INTEGER NOT NULL
);
CREATE INDEX activities_kid ON activities(kid_id, happened_at);

-- The dated rows of a kid's activity detail.
CREATE TABLE activity_details(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kid_id INTEGER NOT NULL REFERENCES kids(id) ON DELETE CASCADE,
  category INTEGER NOT NULL,
  item_key TEXT NOT NULL,
  description TEXT NOT NULL,
  minutes INTEGER NOT NULL,
  happened_at INTEGER NOT NULL
);
CREATE INDEX activity_details_kid ON activity_details(kid_id, happened_at);

-- Clips of the video categories (3, 4, 5): a file under /video/ and the window inside it.
CREATE TABLE videos(
  category INTEGER NOT NULL,
  item_key TEXT NOT NULL,
  file TEXT NOT NULL,
  p_start REAL NOT NULL,
  p_end REAL NOT NULL,
  PRIMARY KEY(category, item_key)
);
-- A row means the item is blocked for the kid.
CREATE TABLE video_blocks(
  kid_id INTEGER NOT NULL REFERENCES kids(id) ON DELETE CASCADE,
  item_key TEXT NOT NULL,
  blocked_at INTEGER NOT NULL,
  PRIMARY KEY(kid_id, item_key)
);

-- kind: 0 update notice, 1 text message, 3 screenshot (arg = picture location under /img/).
CREATE TABLE notifications(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent_id INTEGER NOT NULL REFERENCES parents(id) ON DELETE CASCADE,
  kind INTEGER NOT NULL,
  text TEXT NOT NULL,
  arg TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  read_at INTEGER
);
CREATE INDEX notifications_parent ON notifications(parent_id, id);

CREATE TABLE contact_messages(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent_id INTEGER NOT NULL REFERENCES parents(id) ON DELETE CASCADE,
  message TEXT NOT NULL,
  created_at INTEGER NOT NULL
);

-- value: 1 chose to rate, 0 declined.
CREATE TABLE ratings(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent_id INTEGER NOT NULL REFERENCES parents(id) ON DELETE CASCADE,
  value INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);

CREATE TABLE push_tokens(
  parent_id INTEGER NOT NULL REFERENCES parents(id) ON DELETE CASCADE,
  device_uid TEXT NOT NULL,
  client_id INTEGER NOT NULL,
  model TEXT NOT NULL,
  token TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY(parent_id, device_uid)
);
)sql"},
        {1700,
         "connection codes as proof of possession: code age, device secrets, lookups, failures",
         R"sql(
-- When the game issued the device's current connection_code (unix seconds). A code is valid for
-- the service's code lifetime after this; 0 (rows from before) means never issued, so refused.
ALTER TABLE devices ADD COLUMN code_issued_at INTEGER NOT NULL DEFAULT 0;
-- SHA-256 (hex) of the secret the game received when it registered the device; later code
-- requests must present it. '' for devices the game never registered.
ALTER TABLE devices ADD COLUMN secret_hash TEXT NOT NULL DEFAULT '';
CREATE INDEX devices_secret ON devices(secret_hash);

-- A session that looked a device up by its live code may connect that device's game users,
-- as long as that same code is still the device's live code.
CREATE TABLE code_lookups(
  session_id INTEGER NOT NULL,
  device_id INTEGER NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  code_issued_at INTEGER NOT NULL,
  looked_up_at INTEGER NOT NULL,
  PRIMARY KEY(session_id, device_id)
);

-- Unknown codes tried by a session; too many within the code lifetime stop its code requests.
CREATE TABLE code_failures(
  session_id INTEGER NOT NULL,
  failed_at INTEGER NOT NULL
);
CREATE INDEX code_failures_session ON code_failures(session_id, failed_at);

-- Replaced by code_lookups (per session, tied to one issued code).
DROP TABLE device_lookups;
)sql"},
        {1800, "push channel: recipients and the pushes a reconnecting stream may have missed",
         R"sql(
-- A recipient of the push channel (one app installation). The id is what the app uploads as its
-- push token; the secret, kept as its SHA-256 in hex, opens the recipient's stream.
CREATE TABLE push_recipients(
  id TEXT PRIMARY KEY,
  secret_hash TEXT NOT NULL,
  app_id TEXT NOT NULL,
  address TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  seen_at INTEGER NOT NULL
);
CREATE INDEX push_recipients_address ON push_recipients(address, created_at);

-- Pushes sent, kept a day: a stream that comes back resumes after the last one it got.
CREATE TABLE push_messages(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  recipient TEXT NOT NULL,
  payload TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX push_messages_recipient ON push_messages(recipient, id);
CREATE INDEX push_messages_age ON push_messages(created_at);
CREATE INDEX push_tokens_token ON push_tokens(token);
)sql"},
    };
}

}  // namespace ab::service
