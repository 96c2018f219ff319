/*
 * Checks how credentials are kept: in an encrypted file, in the Secret Service keyring, and behind
 * an asynchronous store that answers from a cache while a worker thread talks to the backend. The
 * file and keyring stores go through one shared contract, and further tests cover which of the two
 * is chosen. The locked-keyring case starts this same binary again in a private D-Bus session and
 * learns the outcome from a marker file. The asynchronous tests hold the backend at a gate, look
 * at what callers see meanwhile, then open it and compare the calls that got through.
 */
#include <gtest/gtest.h>

#include <libsecret/secret.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "common/log.hpp"
#include "platform/crypto.hpp"
#include "platform/secure_store.hpp"
#include "platform/settings.hpp"
#include "tests/support/gate_store.hpp"
#include "tests/unit/platform/temp_dir.hpp"

// POSIX leaves it to the program to declare this; the locked-keyring test copies it for its child
// process.
extern char** environ;

using namespace ab::platform;

namespace {

// A file that cannot be opened gives an empty string, so a missing marker shows up as a failed
// comparison and not as an exception.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Set, read back, overwrite, delete: the contract both backends keep.
void ExerciseStore(SecureStore& s) {
    // The store must hold none of these keys at the start. At the end "secretKey" and "empty" are
    // left in it: the file test reads the first one back after reopening, and the keyring test
    // deletes both.
    EXPECT_FALSE(s.Get("authToken").has_value());
    EXPECT_TRUE(s.Set("authToken", "veli@example.com"));
    EXPECT_TRUE(s.Set("secretKey", "p&ss=wörd%"));
    EXPECT_EQ(s.Get("authToken"), "veli@example.com");
    EXPECT_EQ(s.Get("secretKey"), "p&ss=wörd%");
    EXPECT_TRUE(s.Set("authToken", "none"));
    EXPECT_EQ(s.Get("authToken"), "none");
    // An empty value is an entry of its own, distinct from a key that has none.
    EXPECT_TRUE(s.Set("empty", ""));
    EXPECT_EQ(s.Get("empty"), "");
    EXPECT_TRUE(s.Delete("authToken"));
    EXPECT_TRUE(s.Delete("never-there"));
    EXPECT_FALSE(s.Get("authToken").has_value());
    EXPECT_EQ(s.Get("secretKey"), "p&ss=wörd%");
}

TEST(EncryptedFileStore, KeepsEntriesEncryptedWithAPrivateKeyFile) {
    ab::testing::TempDir dir;
    {
        EncryptedFileStore s(dir.path());
        ExerciseStore(s);
    }
    // The first store is gone by now and Flush was not called, so this read shows that closing a
    // store leaves its entries on disk.
    EncryptedFileStore reopened(dir.path());
    EXPECT_EQ(reopened.Get("secretKey"), "p&ss=wörd%");

    std::string data = ReadAll(reopened.DataFile());
    EXPECT_EQ(data.find("wörd"), std::string::npos);
    EXPECT_EQ(data.find("secretKey"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(reopened.KeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(reopened.DataFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(EncryptedFileStore, TamperedFileIsMovedAsideNotTrusted) {
    ab::testing::TempDir dir;
    EncryptedFileStore s(dir.path());
    ASSERT_TRUE(s.Set("authToken", "a"));
    s.Flush();
    std::string data = ReadAll(s.DataFile());
    // Flips one bit of the last byte. The length stays the same, so the damage has to be noticed
    // from the content.
    data[data.size() - 1] ^= 1;
    { std::ofstream(s.DataFile(), std::ios::binary) << data; }

    ab::log::Capture log;
    EncryptedFileStore again(dir.path());
    EXPECT_FALSE(again.Get("authToken").has_value());
    EXPECT_TRUE(log.Contains("moved aside"));
    EXPECT_TRUE(std::filesystem::exists(dir / "secrets.bin.corrupt"));
    // Once the damaged file is out of the way the store must work again, and the value must reach
    // a new file that another store can read.
    EXPECT_TRUE(again.Set("authToken", "b"));
    again.Flush();
    EXPECT_EQ(EncryptedFileStore(dir.path()).Get("authToken"), "b");
}

TEST(EncryptedFileStore, SaysWhereCredentialsAreOnlyWhenTheFolderIsFirstUsed) {
    ab::testing::TempDir dir;
    std::vector<std::filesystem::path> told;
    auto notice = [&](const std::filesystem::path& where) { told.push_back(where); };
    {
        EncryptedFileStore s(dir.path(), notice);
        EXPECT_FALSE(s.Get("authToken").has_value());
        EXPECT_TRUE(told.empty()) << "reading an empty folder keeps nothing there";
        ASSERT_TRUE(s.Set("authToken", "a"));
        ASSERT_TRUE(s.Set("secretKey", "b"));
        s.Flush();
    }
    EncryptedFileStore later(dir.path(), notice);  // the next start
    ASSERT_TRUE(later.Set("authToken", "c"));
    // One notice covers both stores: the second Set in the same store and the first Set after
    // reopening add none.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], dir.path());
}

bool HaveSessionBus() {
    // Only tells whether a session bus is announced, not whether a keyring answers on it; the
    // keyring test checks that with Usable.
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

TEST(SecretServiceStore, WorksAgainstTheRunningKeyring) {
    if (!HaveSessionBus()) GTEST_SKIP() << "no D-Bus session (run through scripts/run-tests.sh)";
    // A random app attribute keeps parallel test processes apart.
    SecretServiceStore s("annebaba-test-" + RandomBase64Url(9));
    std::string reason;
    ASSERT_TRUE(s.Usable(&reason)) << reason;
    ExerciseStore(s);
    EXPECT_TRUE(s.Usable(&reason, {"authToken", "secretKey"})) << "a value read back: " << reason;
    // The keyring outlives this process, so what ExerciseStore left there has to be removed by
    // hand.
    s.Delete("secretKey");
    s.Delete("empty");

    ab::testing::TempDir dir;
    ab::log::Capture log;
    auto chosen = OpenSecureStore(dir.path(), "annebaba-test-" + RandomBase64Url(9));
    EXPECT_EQ(chosen->BackendName(), "secret-service");
    EXPECT_TRUE(log.Contains("using the Secret Service"));
    EXPECT_FALSE(std::filesystem::exists(dir / "secrets.bin"));
}

TEST(SecureStore, AppStoreIsChosenForTheConfiguredDataDirectory) {
    ab::testing::TempDir dir;
    Settings s;
    s.dataDir = dir.path().string();
    ScopedSettings scoped(s);
    // The app store is shared by the whole process; one left from before would stand in the way of
    // a choice for this directory.
    SecureStore::SetApp(nullptr);
    // Chosen on a worker thread; a generous wait so a loaded machine never falls back.
    SecureStore::PrepareApp({"authToken"}, std::chrono::seconds(30));
    SecureStore& store = SecureStore::App();
    EXPECT_FALSE(store.Get("authToken").has_value());  // waits for the choice
    if (!HaveSessionBus()) {
        EXPECT_EQ(store.BackendName(), "encrypted-file");
        EXPECT_TRUE(store.Set("authToken", "x"));
        // The write may still be waiting for the worker, so the file can only be expected after
        // this.
        store.Flush();
        EXPECT_TRUE(std::filesystem::exists(dir / "secrets.bin"));
    } else {
        EXPECT_EQ(store.BackendName(), "secret-service");
    }
    EXPECT_EQ(&SecureStore::App(), &store);
    // Let go of the store while its directory and settings still exist; both end with this scope.
    SecureStore::SetApp(nullptr);
}

// Runs only inside the private session that LockedKeyringFallsBackToTheFile starts, because
// locking the default collection cannot be undone without a password prompt.
// The private keyring daemon outlives its session: stop it, by its process id, when done.
struct StopPrivateKeyring {
    // Done in a destructor so that it also happens when a failed ASSERT leaves the test early.
    ~StopPrivateKeyring() {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus) return;
        // Asks the bus which process owns the Secret Service name. The call takes over the
        // floating parameters, so only the reply has to be released.
        GVariant* r = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (r) {
            guint32 pid = 0;
            g_variant_get(r, "(u)", &pid);
            // kill with 0 would signal the caller's whole process group, and 1 is the init
            // process.
            if (pid > 1) ::kill(static_cast<pid_t>(pid), SIGTERM);
            g_variant_unref(r);
        }
        if (error) g_error_free(error);
        g_object_unref(bus);
    }
};

TEST(SecureStoreLocked, DISABLED_InPrivateSession) {
    StopPrivateKeyring stop;
    const std::string app = "annebaba-locked-test";
    SecretServiceStore before(app);
    std::string reason;
    ASSERT_TRUE(before.Usable(&reason)) << reason;
    ASSERT_TRUE(before.Set("authToken", "kept"));

    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "");
    GList* objects = g_list_append(nullptr, collection);
    secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    // The message is streamed only when the check fails, and then error is not null.
    ASSERT_EQ(error, nullptr) << error->message;
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);

    // A locked collection answers "nothing" without an error: the store must notice.
    SecretServiceStore after(app);
    EXPECT_FALSE(after.Get("authToken").has_value());
    EXPECT_FALSE(after.Usable(&reason));
    EXPECT_NE(reason.find("locked"), std::string::npos) << reason;

    ab::testing::TempDir dir;
    ab::log::Capture log;
    auto chosen = OpenSecureStore(dir.path(), app);
    EXPECT_EQ(chosen->BackendName(), "encrypted-file");
    EXPECT_TRUE(log.Contains("using the encrypted file"));
    EXPECT_TRUE(chosen->Set("authToken", "x"));
    EXPECT_EQ(chosen->Get("authToken"), "x");
    chosen->Flush();
    EXPECT_TRUE(std::filesystem::exists(dir / "secrets.bin"));
    // Written as the last step, so a failed ASSERT further up leaves no marker at all, while
    // failed EXPECTs are reported as "failed". The variable is set by
    // LockedKeyringFallsBackToTheFile.
    if (const char* marker = std::getenv("ANNEBABA_TEST_MARKER")) {
        std::ofstream(marker) << (::testing::Test::HasFailure() ? "failed" : "passed");
    }
}

// Tries each PATH entry in turn. With "/usr/bin:/bin" the first colon is at 8, so "/usr/bin" is
// tried, start moves to 9, and "/bin" is the last entry because no further colon is found.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        std::string dir = p.substr(start, end == std::string::npos ? end : end - start);
        if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

TEST(SecureStore, LockedKeyringFallsBackToTheFile) {
    if (!OnPath("dbus-run-session") || !OnPath("gnome-keyring-daemon")) {
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon missing";
    }
    ab::testing::TempDir dir;
    auto home = dir / "home";
    auto runtime = dir / "run";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        // Without these the child cannot find the user's own session bus, home or runtime
        // directory, so the keyring it locks is the private one.
        if (v.starts_with("HOME=") || v.starts_with("XDG_") || v.starts_with("DBUS_")) continue;
        env.emplace_back(v);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    auto marker = dir / "marker";
    env.push_back("ANNEBABA_TEST_MARKER=" + marker.string());
    std::vector<char*> envp;
    // The pointers refer to the strings in env, so env must not change from here until the child
    // is started.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The daemon reads the password from standard input and opens a keyring with it before the
    // test starts. exec puts the test in the shell's place, so its exit status becomes the
    // script's.
    std::string script =
        "printf pass | gnome-keyring-daemon --daemonize --unlock --components=secrets "
        ">/dev/null 2>&1; exec \"$0\" --gtest_also_run_disabled_tests "
        "--gtest_filter=SecureStoreLocked.DISABLED_InPrivateSession";
    // The argument after the script becomes $0 in sh -c, which passes the path of this binary
    // without quoting it into the script text.
    std::vector<std::string> args = {"dbus-run-session", "--", "sh", "-c", script, self};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawnp(&pid, "dbus-run-session", nullptr, nullptr, argv.data(), envp.data()),
              0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the locked-keyring check failed in its own session";
    // A run whose filter matches no test can exit with 0 too, so the marker is what proves that
    // the check took place.
    EXPECT_EQ(ReadAll(marker), "passed") << "the check did not run to its end";
}

}  // namespace

namespace {

using ab::test_support::Gate;
using ab::test_support::GateStore;
using namespace std::chrono_literals;

using ab::test_support::ForwardStore;

TEST(AsyncSecureStore, ReadsComeFromTheCacheAndWritesWaitForTheWorkerInOrder) {
    Gate gate;
    // Only writes stop at the gate, so the preload can finish while changes pile up. The test
    // shares the backend with the store to read its call list later.
    auto shared = std::make_shared<GateStore>(gate, /*reads=*/false, /*writes=*/true);
    GateStore& backend = *shared;
    backend.Seed("authToken", "anne@example.com");
    AsyncSecureStore store([shared] { return std::make_unique<ForwardStore>(shared); },
                           {"authToken", "secretKey"}, nullptr, 30s);
    EXPECT_EQ(store.Get("authToken"), "anne@example.com");
    EXPECT_FALSE(store.Get("secretKey").has_value());
    EXPECT_EQ(store.BackendName(), "gate");

    // The keyring is stuck: every change is visible at once and waits for it, in order.
    EXPECT_TRUE(store.Set("secretKey", "one"));
    EXPECT_TRUE(store.Delete("secretKey"));
    EXPECT_TRUE(store.Set("secretKey", "two"));
    EXPECT_TRUE(store.Set("authToken", "none"));
    EXPECT_EQ(store.Get("secretKey"), "two");
    EXPECT_EQ(store.Get("authToken"), "none");
    EXPECT_GE(store.Pending(), 1);

    gate.Open();
    store.Flush();
    EXPECT_EQ(store.Pending(), 0);
    // The two preloads come first, then all four changes in the order they were made. The three
    // for secretKey are not merged into the last one.
    EXPECT_EQ(backend.Calls(), (std::vector<std::string>{
                                   "get authToken", "get secretKey", "set secretKey=one",
                                   "delete secretKey", "set secretKey=two", "set authToken=none"}));
    // A key that was not preloaded is read on the worker, once.
    backend.Seed("other", "x");
    EXPECT_EQ(store.Get("other"), "x");
    EXPECT_EQ(store.Get("other"), "x");
    EXPECT_EQ(backend.Calls().back(), "get other");
    // Six calls up to the flush and one for "other": the second Get was answered from the cache.
    EXPECT_EQ(backend.Calls().size(), 7u);
}

TEST(AsyncSecureStore, AKeyringThatDoesNotAnswerFallsBackAfterTheWaitAndSaysSo) {
    // Shared with the worker, which may still be inside the probe when the store is gone.
    auto gate = std::make_shared<Gate>();
    auto late = std::make_shared<GateStore>(*gate, true, true);
    ab::log::Capture log;
    // The store owns this once it calls the fallback factory, which must happen only once; the
    // test does not touch the pointer after that.
    auto* fallback = new MemorySecureStore;
    fallback->Set("authToken", "from the file");
    {
        AsyncSecureStore store(
            [gate, late]() -> std::unique_ptr<SecureStore> {
                gate->Pass();  // the probe hangs until the test lets it go
                return std::make_unique<ForwardStore>(late);
            },
            {"authToken"}, [&] { return std::unique_ptr<SecureStore>(fallback); }, 0ms);
        EXPECT_TRUE(store.Set("secretKey", "queued before"));  // carried over to the fallback
        // The first read needs a backend. With a wait of 0 ms the store gives up on the hanging
        // probe and takes the fallback, whose value it returns.
        EXPECT_EQ(store.Get("authToken"), "from the file");
        EXPECT_TRUE(log.Contains("did not answer within 0 ms"));
        EXPECT_TRUE(log.Contains("fallback is memory"));
        EXPECT_EQ(store.Get("secretKey"), "queued before");
        EXPECT_EQ(store.BackendName(), "memory");
    }
    EXPECT_TRUE(log.Contains("leaving it behind")) << "the exit does not wait for the probe";
    gate->Open();  // the late answer is dropped by the worker left behind
}

TEST(AsyncSecureStore, ClosingWhileTheKeyringOpensWaitsForTheProbeOnlyAndReadsNothing) {
    auto gate = std::make_shared<Gate>();
    auto keyring = std::make_shared<GateStore>(*gate, false, false);
    auto opened = std::make_shared<std::atomic<bool>>(false);
    ab::log::Capture log;
    std::thread letGo;
    {
        AsyncSecureStore store(
            [gate, keyring, opened]() -> std::unique_ptr<SecureStore> {
                gate->Pass();
                opened->store(true);
                return std::make_unique<ForwardStore>(keyring);
            },
            {"authToken", "secretKey"}, nullptr, 30s);
        EXPECT_TRUE(store.WouldWait());
        store.Flush();  // nothing written: returns at once, the probe still under way
        // The gate is still shut, so this can only be false if Flush really did not wait for the
        // probe.
        EXPECT_FALSE(opened->load());
        // Opens the gate a little later, so that the store's destructor at the end of the block
        // meets a probe that is normally still hanging.
        letGo = std::thread([gate] {
            std::this_thread::sleep_for(50ms);
            gate->Open();
        });
    }
    // The end waited for the probe in progress (nothing was left behind) but read no key.
    EXPECT_TRUE(opened->load());
    EXPECT_FALSE(log.Contains("leaving it behind"));
    // Both keys were due to be preloaded, but closing cancels that once the probe is through.
    EXPECT_TRUE(keyring->Calls().empty());
    // A thread that is still joinable when destroyed ends the program.
    letGo.join();
}

}  // namespace
