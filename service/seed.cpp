/*
 * Makes sure the demo parent exists with its sign-in methods, then prepares the media folders and
 * hands over to the domain seed if it is built in. The parent's id, found or newly created, links
 * the two stages through SeedContext.
 */
#include "service/seed.hpp"

#include <ctime>
#include <filesystem>

#include "common/log.hpp"
#include "service/auth.hpp"

#if __has_include("service/seed_domain.hpp")
#include "service/seed_domain.hpp"
// Set only when the header is present, so the core seed also builds without the domain module.
#define AB_HAVE_DOMAIN_SEED 1
#endif

namespace ab::service {

void SeedDemo(Db& db, const ServiceConfig& cfg) {
    int64_t parentId = 0;
    {
        // The enclosing block ends this transaction before SeedDomain opens its own on the same
        // database.
        Transaction tx(db);
        auto existing = db.QueryInt(
            "SELECT parent_id FROM sign_in_methods WHERE kind = ? AND identifier = ?",
            static_cast<int>(LoginKind::Email), NormalizeIdentifier(LoginKind::Email, kDemoEmail));
        if (existing) {
            parentId = *existing;
        } else {
            db.Run(
                "INSERT INTO parents(first_name, last_name, email, created_at) "
                "VALUES(?, ?, ?, ?)",
                "Ayşe", "Yılmaz", kDemoEmail, static_cast<int64_t>(std::time(nullptr)));
            parentId = db.LastInsertId();
            // Hashed once, so the e-mail and phone rows share the same hash and either identifier
            // opens the account with one password.
            std::string hash = HashPassword(kDemoPassword, cfg.fastHash);
            for (auto [kind, id] : {std::pair{LoginKind::Email, kDemoEmail},
                                    std::pair{LoginKind::Phone, kDemoPhone}}) {
                db.Run(
                    "INSERT INTO sign_in_methods(parent_id, kind, identifier, password_hash, "
                    "created_at) VALUES(?, ?, ?, ?, ?)",
                    parentId, static_cast<int>(kind), NormalizeIdentifier(kind, id), hash,
                    static_cast<int64_t>(std::time(nullptr)));
            }
            db.Run("INSERT INTO analytics_events(parent_id, name, param, value) VALUES(?, ?, ?, ?)",
                   parentId, "demo_login", "count", 1);
            ab::log::Line("demo parent created");
        }
        // Checked outside the branch above, so a demo parent that already existed without the
        // Google row gets it too. It has no password hash.
        if (!db.QueryInt("SELECT 1 FROM sign_in_methods WHERE kind = ? AND identifier = ?",
                         static_cast<int>(LoginKind::Google), kDemoGoogleSub)) {
            db.Run(
                "INSERT INTO sign_in_methods(parent_id, kind, identifier, password_hash, "
                "created_at) VALUES(?, ?, ?, NULL, ?)",
                parentId, static_cast<int>(LoginKind::Google), kDemoGoogleSub,
                static_cast<int64_t>(std::time(nullptr)));
        }
        tx.Commit();
    }
    std::string media = cfg.MediaDir();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(media) / "img", ec);
    std::filesystem::create_directories(std::filesystem::path(media) / "video", ec);
    if (ec) ab::log::Line("cannot create media folders: " + ec.message());
#ifdef AB_HAVE_DOMAIN_SEED
    SeedContext ctx{cfg, parentId, media};
    SeedDomain(db, ctx);
#endif
}

}  // namespace ab::service
