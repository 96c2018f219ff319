// The service's protocol as the app meets it: login forms, session key, STATUS semantics,
// fault switches, rate limit, malformed requests.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "common/log.hpp"
#include "protocol/params.hpp"
#include "protocol/scrambler.hpp"
#include "service/db.hpp"
#include "service/providers/standins.hpp"
#include "service/seed.hpp"
#include "tests/service/core/service_client.hpp"

namespace ab::service::testing {
namespace {

using protocol::ParamBuilder;

// A live token of the provider stand-in for that user, as the app sends it beside the id.
std::string ProviderToken(int kind, const std::string& userId) {
    using providers::Provider;
    // Kind 3 selects Facebook and 4 Google; every other number falls through to Twitter, so the
    // tests' kind 5 lands there without being named.
    Provider p = kind == 3 ? Provider::Facebook : kind == 4 ? Provider::Google : Provider::Twitter;
    return providers::ProviderStandIns::Shared().IssueToken(p, userId);
}

// Builds the parameter string of a provider sign-in. It holds a token just issued for the same
// user id and kind but no password field c, so a test can call it repeatedly for one user.
std::string ProviderLogin(int kind, const std::string& userId, bool withProfile) {
    ParamBuilder b;
    b.Add("a", kind).Add("b", userId).Add("e", "dev-2").Add("f", "Phone").Add("g", "OS");
    b.Add("t", ProviderToken(kind, userId));
    b.Add("h", 1).Add("i", "1210");
    // The profile is optional because a returning user is recognised without it; the tests use
    // both forms against the same id.
    if (withProfile) b.Add("j", "x@y.example").Add("k", "Zeynep").Add("l", "Kaya");
    b.Add("n", "dev-2");
    return b.Str();
}

// Signs up once, checks the client-info record field by field, then signs in again and shows that
// the second key joins the first instead of replacing it.
TEST_F(ServiceTest, SignUpAnswersClientInfoAndSignInGivesAFreshKey) {
    // These two settings come back in the login answer as curVer and aR, so they have to be in
    // place before the server starts.
    cfg_.curVer = 1300;
    cfg_.askRating = true;
    StartServer();
    const std::string api = server_->ApiUrl();
    // The port is matched as a pattern because it can differ from run to run; the remaining
    // address checks are derived from this one string.
    ASSERT_TRUE(std::regex_match(api, std::regex(R"(http://127\.0\.0\.1:\d+/api/)"))) << api;

    ParamBuilder b;
    // The address is registered with capitals on purpose: the sign-in further down uses it in
    // lower case and has to find the same account.
    b.Add("a", 6).Add("b", "Veli@Example.com").Add("c", "gizli-123").Add("e", "d").Add("f", "m");
    b.Add("g", "o").Add("h", 1).Add("i", "1210").Add("j", "Veli@Example.com").Add("k", "Ayşe");
    b.Add("l", "").Add("n", "d");
    Reply up = Get("yrdqr", b.Str());
    ASSERT_EQ(up.status, "200");
    ASSERT_TRUE(up.json) << up.body;
    const auto& j = *up.json;
    EXPECT_FALSE(j.contains("err"));
    EXPECT_EQ(j["apiUri"], api);
    EXPECT_EQ(j["staticUri"], api.substr(0, api.size() - 4));
    EXPECT_EQ(j["imageUri"], api.substr(0, api.size() - 4) + "img/");
    EXPECT_TRUE(std::regex_match(j["velKey"].get<std::string>(), std::regex("[0-9a-f]{64}")));
    EXPECT_EQ(j["curVer"], 1300);
    EXPECT_EQ(j["aR"], true);
    EXPECT_EQ(j["hasKid"], false);
    EXPECT_EQ(j["feed"], 0);
    EXPECT_GT(j["id"].get<int>(), 0);
    EXPECT_FALSE(j.contains("fbe"));  // no analytics events for a new parent

    // E-mail addresses match without regard to letter case.
    std::string key2 = SignIn("veli@example.com", "gizli-123");
    ASSERT_FALSE(key2.empty());
    EXPECT_NE(key2, j["velKey"].get<std::string>());
    // The earlier key must go on working after a second sign-in, as a parent may be signed in on
    // several devices.
    EXPECT_EQ(Get("heartbeat", "", j["velKey"].get<std::string>()).status, "200");
    EXPECT_EQ(Get("heartbeat", "", key2).status, "200");
}

// Runs a table of bad logins against a single existing account, then reads the database to prove
// that none of them left a session or a parent behind.
TEST_F(ServiceTest, RefusedLoginsAnswer200WithTurkishErr) {
    StartServer();
    // The only successful login in this test. The counts of one session and one parent at the end
    // depend on it staying that way.
    ASSERT_FALSE(SignUp("ada@example.com", "dogru-sifre").empty());
    auto signIn = [](int kind, const std::string& id, const std::string& pw) {
        return ParamBuilder().Add("a", kind).Add("b", id).Add("c", pw).Add("e", "d").Str();
    };
    // Unlike signIn, this also sends j, k and l. The default password is long enough to pass the
    // length rule, so a case fails for the reason it names unless it passes its own password.
    auto signUp = [](int kind, const std::string& id, const std::string& name,
                     const std::string& pw = "yeni-sifre") {
        return ParamBuilder()
            .Add("a", kind)
            .Add("b", id)
            .Add("c", pw)
            .Add("j", id)
            .Add("k", name)
            .Add("l", "")
            .Str();
    };
    // Each case pairs the parameters with a fragment of the expected message. A wrong password and
    // an unknown account expect the same fragment, so the answer does not tell whether an address
    // is registered.
    struct Case {
        const char* what;
        std::string params;
        const char* errPart;
    } cases[] = {
        {"wrong password", signIn(6, "ada@example.com", "yanlis"), "hatalı"},
        {"unknown account", signIn(6, "kimse@example.com", "dogru-sifre"), "hatalı"},
        {"phone kind for an e-mail account", signIn(7, "ada@example.com", "dogru-sifre"), "hatalı"},
        {"sign-up of an existing e-mail", signUp(6, "ADA@example.com", "Ada"), "zaten"},
        {"empty password", signIn(6, "ada@example.com", ""), "boş"},
        {"sign-up without a name", signUp(6, "yeni@example.com", ""), "boş"},
        {"sign-up with seven characters", signUp(6, "yeni@example.com", "Ada", "1234567"),
         "Şifre en az 8 karakter olmalıdır."},
        // Seven letters in fourteen bytes: characters count, not bytes.
        {"phone sign-up with seven Turkish letters", signUp(7, "05551112233", "Ada", "şğüçöıİ"),
         "Şifre en az 8 karakter olmalıdır."},
        {"unassigned method number", signIn(2, "ada@example.com", "dogru-sifre"), "Geçersiz"},
        {"no method", "b=ada@example.com&c=dogru-sifre", "Geçersiz"},
    };
    for (const auto& c : cases) {
        Reply r = Get("yrdqr", c.params);
        // A refusal is an application answer, not a transport or session failure: STATUS stays 200
        // and the reason travels in err.
        EXPECT_EQ(r.status, "200") << c.what;
        EXPECT_NE(r.Err().find(c.errPart), std::string::npos) << c.what << ": " << r.Err();
        EXPECT_FALSE(r.json && r.json->contains("velKey")) << c.what;
    }
    // A second connection to the server's own database file, so the checks see what was really
    // stored and not what the service reports.
    auto db = Db::Open(cfg_.dbPath);
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sessions"), 1);  // only the sign-up's
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM parents"), 1);
}

// Signs in through three providers and compares the parent ids. An account is identified by kind
// and user id together, so the same id under two kinds gives two parents.
TEST_F(ServiceTest, ProviderSignInCreatesTheParentOnceAndKindsStaySeparate) {
    StartServer();
    auto idOf = [&](const std::string& params) {
        Reply r = Get("yrdqr", params);
        EXPECT_FALSE(r.HasErr()) << r.Err();
        // A missing record or id becomes -1, which can never pass for a real parent id.
        return r.json ? (*r.json).value("id", -1) : -1;
    };
    int google = idOf(ProviderLogin(4, "108234", false));
    // Needed before the comparison below: two failed logins would both yield -1 and look like the
    // same parent.
    EXPECT_GT(google, 0);
    EXPECT_EQ(idOf(ProviderLogin(4, "108234", false)), google);
    // The automatic sign-in later sends an empty password; it is not checked for providers.
    EXPECT_EQ(idOf(ParamBuilder()
                       .Add("a", 4)
                       .Add("b", "108234")
                       .Add("c", "")
                       .Add("t", ProviderToken(4, "108234"))
                       .Str()),
              google);
    int facebook = idOf(ProviderLogin(3, "108234", true));
    EXPECT_GT(facebook, 0);
    // Both logins used the id 108234; only the kind, 4 against 3, keeps them apart.
    EXPECT_NE(facebook, google);
    EXPECT_EQ(idOf(ProviderLogin(3, "108234", false)), facebook);
    int twitter = idOf(ProviderLogin(5, "tw-9", true));
    EXPECT_NE(twitter, facebook);
    auto db = Db::Open(cfg_.dbPath);
    // The second Facebook login carried no names, so this also shows that a login without a
    // profile does not blank the stored one.
    EXPECT_EQ(db->QueryText("SELECT first_name FROM parents WHERE id = ?", facebook), "Zeynep");
}

// Sends text full of characters that mean something to the parameter string, to percent-encoding
// or to SQL, and expects it back unchanged from sign-in and from the database.
TEST_F(ServiceTest, AwkwardPasswordAndNameRoundTripExactly) {
    StartServer();
    // The literal %26 is the important part. Decoding once keeps it as three characters; decoding
    // twice would turn it into "&".
    const std::string password = "p&ss=w%rd%26'\"; DROP TABLE parents;--";
    const std::string name = "O'Brien & \"Ş=Ğ\" 100% ; DELETE FROM sessions; --";
    ASSERT_FALSE(SignUp("tuhaf@example.com", password, name, "a=b&c").empty());
    ASSERT_FALSE(SignIn("tuhaf@example.com", password).empty());
    // A password that differs only in the encoded characters is a different password.
    Reply near = Get("yrdqr", ParamBuilder()
                                  .Add("a", 6)
                                  .Add("b", "tuhaf@example.com")
                                  .Add("c", "p&ss=w%rd&'\"; DROP TABLE parents;--")
                                  .Str());
    // The near password has "&" where the real one has "%26". If the service decoded twice, both
    // would become the same text and this sign-in would succeed.
    EXPECT_NE(near.Err(), "");
    auto db = Db::Open(cfg_.dbPath);
    EXPECT_EQ(db->QueryText("SELECT first_name FROM parents"), name);
    // Sent without encoding, this last name would break up at "&" and lose its tail.
    EXPECT_EQ(db->QueryText("SELECT last_name FROM parents"), "a=b&c");
}

// Starts twice with the demo seed on one database, then checks that e-mail, phone and Google
// sign-in all belong to a single parent.
TEST_F(ServiceTest, DemoParentIsReachableByEmailAndPhoneAndSeedIsIdempotent) {
    cfg_.seed = "demo";
    StartServer();
    std::string byMail = SignIn(kDemoEmail, kDemoPassword);
    EXPECT_FALSE(byMail.empty());
    ParamBuilder phone;
    // Kind 7 is the phone method; it takes the same password as the e-mail method.
    phone.Add("a", 7).Add("b", kDemoPhone).Add("c", kDemoPassword).Add("e", "d");
    Reply r = Get("yrdqr", phone.Str());
    ASSERT_TRUE(r.json);
    EXPECT_FALSE(r.HasErr()) << r.Err();
    RestartServer();  // seeds again on the same database
    auto db = Db::Open(cfg_.dbPath);
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM parents WHERE email = ?", kDemoEmail), 1);
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sign_in_methods WHERE parent_id = "
                           "(SELECT id FROM parents WHERE email = ?)",
                           kDemoEmail),
              3);  // e-mail, phone and the Google stand-in's first account
    // This login has to find the seeded Google method. If it created a parent instead, the id
    // would differ from the demo parent's below.
    Reply google = Get("yrdqr", ProviderLogin(4, kDemoGoogleSub, false));
    ASSERT_TRUE(google.json);
    EXPECT_EQ(google.json->value("id", -1),
              db->QueryInt("SELECT id FROM parents WHERE email = ?", kDemoEmail));
}

// The seeded demo parent has events waiting. The first login delivers them in fbe and the second
// must not repeat them.
TEST_F(ServiceTest, AnalyticsEventsGoOutWithTheNextLoginOnly) {
    cfg_.seed = "demo";
    StartServer();
    auto login = [&] {
        return Get("yrdqr",
                   ParamBuilder().Add("a", 6).Add("b", kDemoEmail).Add("c", kDemoPassword).Str());
    };
    Reply first = login();
    ASSERT_TRUE(first.json && first.json->contains("fbe")) << first.body;
    // This refers into the first reply, so that reply has to stay alive while the entries are
    // checked.
    const auto& fbe = (*first.json)["fbe"];
    ASSERT_TRUE(fbe.is_array());
    ASSERT_FALSE(fbe.empty());
    EXPECT_TRUE(fbe[0]["m"].is_string());
    EXPECT_TRUE(fbe[0]["s"].is_string());
    EXPECT_TRUE(fbe[0]["v"].is_number_integer());
    Reply second = login();
    ASSERT_TRUE(second.json);
    EXPECT_FALSE(second.json->contains("fbe"));
}

// Walks a session through its ways of ending: a key that never matched, expiry, logout, and being
// pushed out by newer sessions.
TEST_F(ServiceTest, SessionKeyIsRequiredChecksAndEnds) {
    cfg_.sessionTtlSeconds = 3600;
    StartServer();
    std::string key = SignUp("oturum@example.com", "parola-123");
    ASSERT_FALSE(key.empty());
    std::string other = key;
    // Changes one character to a different hex digit, so a leading 7 becomes a and a leading a
    // becomes b. The key keeps its proper form and is refused for being unknown, not for being
    // malformed.
    other[0] = other[0] == 'a' ? 'b' : 'a';
    struct Case {
        const char* what;
        // An empty optional stands for sending no key header, which is a different case from a
        // header with an empty value.
        std::optional<std::string> key;
    } refused[] = {{"no header", std::nullopt},
                   {"empty", ""},
                   {"unknown", other},
                   {"too long", std::string(5000, 'a')}};
    for (const auto& c : refused) {
        Reply r = Get("heartbeat", "", c.key);
        EXPECT_EQ(r.status, "403") << c.what;
        EXPECT_NE(r.Err(), "") << c.what;  // the body is still a scrambled record
    }
    EXPECT_EQ(Get("heartbeat", "", key).status, "200");

    // Expired: the idle time has passed.
    auto db = Db::Open(cfg_.dbPath);
    // Moves the expiry one second into the past instead of waiting out the hour. It touches every
    // row, so sessions used later in the test must come from a fresh sign-in.
    db->Run("UPDATE sessions SET expires_at = strftime('%s','now') - 1");
    EXPECT_EQ(Get("heartbeat", "", key).status, "403");

    // Logout ends the session for good; the key is only ever stored as a digest.
    std::string fresh = SignIn("oturum@example.com", "parola-123");
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sessions WHERE key_hash = ?", fresh), 0);
    EXPECT_EQ(Get("zjiet", "", fresh).status, "200");
    EXPECT_EQ(Get("heartbeat", "", fresh).status, "403");

    // Sessions do not pile up: the oldest beyond twenty go, the newest stay good.
    std::string first = SignIn("oturum@example.com", "parola-123"), last;
    // With the sign-in just before, these make 25 new sessions. Keeping the newest 20 drops at
    // least the first five, the one held in first among them.
    for (int i = 0; i < 24; ++i) last = SignIn("oturum@example.com", "parola-123");
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sessions"), 20);
    EXPECT_EQ(Get("heartbeat", "", first).status, "403");
    EXPECT_EQ(Get("heartbeat", "", last).status, "200");
}

// Ages the session by hand and checks that a single heartbeat restores its full lifetime.
TEST_F(ServiceTest, HeartbeatPushesTheExpiryForward) {
    cfg_.sessionTtlSeconds = 600;
    StartServer();
    std::string key = SignUp("kalp@example.com", "parola-123");
    auto db = Db::Open(cfg_.dbPath);
    // As if the last request was long ago and the session is about to run out.
    db->Run("UPDATE sessions SET last_seen = last_seen - 500, expires_at = expires_at - 500");
    int64_t before = *db->QueryInt("SELECT expires_at FROM sessions");
    EXPECT_EQ(Get("heartbeat", "", key).status, "200");
    // With a lifetime of 600, ageing by 500 leaves about 100 seconds. A heartbeat sets it back to
    // about 600, a gain near 500; asking for 450 leaves room for a slow machine.
    EXPECT_GE(*db->QueryInt("SELECT expires_at FROM sessions"), before + 450);
}

// Sends damaged parameters and unknown routes with a good key, so the complaint has to be about
// the request and not the session.
TEST_F(ServiceTest, MalformedRequestsGetAnErrNotACrash) {
    StartServer();
    std::string key = SignUp("bozuk@example.com", "parola-123");
    const std::string bad[] = {
        "/api/heartbeat",                                                 // no ed
        "/api/heartbeat?ed=abc",                                          // odd length
        "/api/heartbeat?ed=zz",                                           // not hex
        "/api/heartbeat?ed=" + protocol::Encode("a=1&b", cfg_.codecKey),  // pair without "="
        "/api/heartbeat?ed=" + std::string(40000, '0'),                   // oversized
    };
    for (const auto& path : bad) {
        // The oversized path is sent too, although its answer is not examined; the heartbeat at
        // the end shows the server outlived it.
        Reply r = GetRaw(path, key);
        if (path.size() > 9000) continue;  // refused by the HTTP layer's URI limit
        ASSERT_TRUE(r.transportOk) << path;
        EXPECT_EQ(r.status, "200") << path;
        EXPECT_NE(r.Err(), "") << path;
    }
    // Unknown routes answer 200 with err, with or without a key.
    for (auto k : {std::optional<std::string>(), std::optional<std::string>(key)}) {
        Reply r = Get("nosuchroute", "a=1", k);
        EXPECT_EQ(r.status, "200");
        EXPECT_NE(r.Err(), "");
    }
    EXPECT_EQ(Get("heartbeat", "", key).status, "200");  // still serving
}

// Arms one fault at a time through the admin route and uses up its count before arming the next.
// Leftover counts would spill into the following step, so the order and number of requests matter.
TEST_F(ServiceTest, FaultSwitchesShapeTheNextAnswers) {
    StartServer();
    std::string key = SignUp("ariza@example.com", "parola-123");
    // A count of 2 covers exactly the next two requests, whatever their route; the third is normal
    // again.
    ASSERT_EQ(Admin("/admin/fault?kind=busy&count=2"), 200);
    EXPECT_EQ(Get("heartbeat", "", key).status, "420");
    EXPECT_EQ(Get("yrdqr", "a=6&b=x&c=y").status, "420");  // login too
    EXPECT_EQ(Get("heartbeat", "", key).status, "200");

    ASSERT_EQ(Admin("/admin/fault?kind=forbidden&count=1&route=heartbeat"), 200);
    // An unknown route normally answers 200, so a 200 here means the fault did not fire and its
    // single count is still there for the heartbeat that follows.
    EXPECT_EQ(Get("zjiet-not-a-route", "", key).status, "200");  // other route untouched
    EXPECT_EQ(Get("heartbeat", "", key).status, "403");
    EXPECT_EQ(Get("heartbeat", "", key).status, "200");  // the key itself is still good

    ASSERT_EQ(Admin("/admin/fault?kind=nostatus&count=1"), 200);
    Reply noStatus = Get("heartbeat", "", key);
    EXPECT_TRUE(noStatus.transportOk);
    EXPECT_FALSE(noStatus.status);
    // Only the STATUS header is missing; the body still decodes to a record.
    EXPECT_TRUE(noStatus.json);

    ASSERT_EQ(Admin("/admin/fault?kind=garble&count=1"), 200);
    Reply garbled = Get("heartbeat", "", key);
    EXPECT_EQ(garbled.status, "200");
    // The reverse of nostatus: the header claims success while the body cannot be decoded with the
    // right key.
    EXPECT_FALSE(protocol::Decode(garbled.body, cfg_.codecKey));

    ASSERT_EQ(Admin("/admin/fault?kind=drop&count=1"), 200);
    EXPECT_FALSE(Get("heartbeat", "", key).transportOk);

    ASSERT_EQ(Admin("/admin/fault?kind=delay&count=1&ms=300"), 200);
    // The clock starts after the admin call, so only the delayed request is measured. There is no
    // upper bound, since a busy machine may add to the delay.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Get("heartbeat", "", key).status, "200");
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));

    ASSERT_EQ(Admin("/admin/fault?kind=busy&count=5"), 200);
    // None of the five armed faults has been used yet, so the normal heartbeat below can only come
    // from the reset.
    ASSERT_EQ(Admin("/admin/reset"), 200);
    EXPECT_EQ(Get("heartbeat", "", key).status, "200");
}

// Checks the admin routes with a token configured, then restarts without one. A wrong token gives
// 403, bad arguments give 400, and with no token configured the routes answer 404.
TEST_F(ServiceTest, AdminRoutesNeedTheTokenAndExistOnlyWithOne) {
    StartServer();
    EXPECT_EQ(Admin("/admin/state", "wrong"), 403);
    EXPECT_EQ(Admin("/admin/state", ""), 403);
    EXPECT_EQ(Admin("/admin/fault?kind=meteor"), 400);
    EXPECT_EQ(Admin("/admin/fault?kind=busy&count=-1"), 400);
    EXPECT_EQ(Admin("/admin/state"), 200);
    server_->Stop();
    cfg_.adminToken.clear();
    cfg_.publicUrl.clear();
    StartServer();
    // The caller's empty token equals the empty setting here, and that must not count as a match.
    EXPECT_EQ(Admin("/admin/state", ""), 404);
    EXPECT_EQ(Admin("/admin/fault?kind=busy", ""), 404);
}

// Uses up the allowance of one session and shows that another session of the same parent still has
// its own.
TEST_F(ServiceTest, RateLimitIsPerSession) {
    cfg_.rateLimit = 5;
    StartServer();
    std::string a = SignUp("hizli@example.com", "parola-123");
    std::string b = SignIn("hizli@example.com", "parola-123");
    int busy = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) busy += Get("heartbeat", "", a).status == "420";
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A burst of 5 passes, the rest (less what refilled meanwhile, 5 a second) is refused.
    EXPECT_GE(busy, 3 - static_cast<int>(took * 5)) << took << " s";
    EXPECT_LE(busy, 3);
    EXPECT_EQ(Get("heartbeat", "", b).status, "200");  // another session is not affected
    // Zero switches the limit off at once, so the session that was just refused gets through
    // without waiting for a refill.
    ASSERT_EQ(Admin("/admin/ratelimit?per_second=0"), 200);
    EXPECT_EQ(Get("heartbeat", "", a).status, "200");
}

TEST_F(ServiceTest, NoSecretReachesTheLog) {
    // Capturing begins before the server starts, so start-up messages are covered as well as those
    // of the requests.
    ab::log::Capture capture;
    StartServer();
    const std::string password = "Cok$Gizli-Sifre-42";
    std::string key = SignUp("log@example.com", password);
    ASSERT_FALSE(key.empty());
    Get("heartbeat", "", key);
    // A failed login is included because the text of a wrong password must stay out of the log
    // just like a correct one.
    Get("yrdqr", ParamBuilder().Add("a", 6).Add("b", "log@example.com").Add("c", "yanlis").Str());
    Get("qnvbw-unknown", "a=1", key);
    EXPECT_FALSE(capture.Contains(password));
    EXPECT_FALSE(capture.Contains(key));
    EXPECT_FALSE(capture.Contains("yanlis"));
}

// Places files in the media folder and fetches them whole, in part and by an encoded name, then
// tries paths that must not lead to a file.
TEST_F(ServiceTest, MediaIsServedWithRangesAndNothingOutsideTheFolder) {
    StartServer();
    auto media = std::filesystem::path(cfg_.MediaDir());
    std::filesystem::create_directories(media / "video" / "k1");
    std::string data;
    // The repeating alphabet makes a slice taken from the wrong offset show up as different text.
    for (int i = 0; i < 70000; ++i) data += static_cast<char>('a' + i % 26);
    {
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before the server is asked for it.
        std::ofstream(media / "video" / "k1" / "clip.mp4", std::ios::binary) << data;
        std::ofstream(dir_ / "secret.txt") << "no";
    }
    httplib::Client cli("127.0.0.1", server_->Port());
    auto whole = cli.Get("/video/k1/clip.mp4");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, data);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
    // Both ends of a byte range are inclusive, so 65530-65539 is ten bytes. The slice also
    // straddles the 64 KiB mark at 65536, where a reader working in blocks of that size would have
    // to join two.
    auto part = cli.Get("/video/k1/clip.mp4", {{"Range", "bytes=65530-65539"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, data.substr(65530, 10));
    // The game names screenshots freely: spaces and Turkish letters come percent-encoded.
    std::filesystem::create_directories(media / "img" / "k1");
    std::ofstream(media / "img" / "k1" / "Elif'in çizimi 1.png", std::ios::binary) << "png";
    auto named = cli.Get("/img/k1/Elif%27in%20%C3%A7izimi%201.png");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->status, 200);
    EXPECT_EQ(named->body, "png");
    // The list covers parent steps in plain and encoded form, folders, a dot file, a missing file,
    // an encoded slash and backslash, a line break, and %C3%28, which is not valid UTF-8.
    for (const char* path :
         {"/video/../service.db", "/video/%2e%2e/secret.txt", "/img/", "/video/k1",
          "/video/k1/.hidden", "/img/nothere.png", "/secret.txt", "/img/k1%2F..%2F..%2Fsecret.txt",
          "/img/k1/%C3%28.png", "/img/k1/a%0Ab.png", "/img/k1/a%5C..%5Cb.png"}) {
        auto r = cli.Get(path);
        ASSERT_TRUE(r) << path;
        // Forbidden and missing paths share one answer, so a client cannot learn from it which
        // files exist.
        EXPECT_EQ(r->status, 404) << path;
    }
}

}  // namespace
}  // namespace ab::service::testing

namespace ab::service::testing {
namespace {

// Six threads race to register one address while also sending heartbeats on a shared key, which
// tests the uniqueness of accounts and the session store under parallel use.
TEST_F(ServiceTest, ConcurrentClientsKeepTheStoreConsistent) {
    StartServer();
    std::string key = SignUp("cok@example.com", "parola-123");
    ASSERT_FALSE(key.empty());
    std::atomic<int> ok{0}, refused{0}, other{0}, beats{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            // Everyone signs up the same new address at once: exactly one may win.
            Reply r = Get("yrdqr", ParamBuilder()
                                       .Add("a", 6)
                                       .Add("b", "ayni@example.com")
                                       .Add("c", "parola-123")
                                       .Add("j", "ayni@example.com")
                                       .Add("k", "A")
                                       .Add("l", "")
                                       .Str());
            if (r.status == "200" && !r.HasErr()) {
                ++ok;
            } else if (r.Err().find("zaten") != std::string::npos) {
                // The losers must get the ordinary message for an existing account. A database
                // error or a busy answer would land in other and fail the test.
                ++refused;
            } else {
                ++other;
            }
            // Adds one for each answered heartbeat; six threads of 20 make the 120 expected below.
            for (int i = 0; i < 20; ++i) beats += Get("heartbeat", "", key).status == "200";
        });
    }
    // The threads use this function's locals by reference, so they have to finish before the
    // counters are read and the locals go away.
    for (auto& th : threads) th.join();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(beats, 120);
    auto db = Db::Open(cfg_.dbPath);
    // The replies alone could hide a duplicate row, so the stored sign-in methods are counted as
    // well.
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sign_in_methods WHERE identifier = ?",
                           "ayni@example.com"),
              1);
}

}  // namespace
}  // namespace ab::service::testing
