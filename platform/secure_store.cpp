#include "platform/secure_store.hpp"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/log.hpp"
#include "platform/atomic_file.hpp"
#include "platform/crypto.hpp"
#include "platform/settings.hpp"

namespace ab::platform {
namespace {

const SecretSchema* Schema() {
    static const SecretSchema schema = {"org.annebaba.Credential",
                                        SECRET_SCHEMA_NONE,
                                        {{"app", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

std::string TakeError(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

std::unique_ptr<SecureStore>& AppSlot() {
    static std::unique_ptr<SecureStore> s;
    return s;
}

}  // namespace

// --- Secret Service ---------------------------------------------------------------------------

SecretServiceStore::SecretServiceStore(std::string app) : app_(std::move(app)) {}

bool SecretServiceStore::Usable(std::string* reason, const std::vector<std::string>& evidence) {
    auto fail = [&](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    // Look at the default collection first: writing to a locked one would make a desktop
    // session show an unlock prompt, and the main thread would wait for it.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) return fail("Secret Service unreachable: " + TakeError(error));
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    g_object_unref(service);
    if (error) return fail("Secret Service has no usable default collection: " + TakeError(error));
    if (!collection) return fail("Secret Service has no default collection");
    bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    if (locked) return fail("Secret Service collection is locked");
    // A stored value read back shows the collection readable: the write probe (about two
    // thirds of the time here, on a start that waits for it) is not needed.
    for (const std::string& key : evidence) {
        gchar* found = secret_password_lookup_sync(Schema(), nullptr, nullptr, "app", app_.c_str(),
                                                   "key", key.c_str(), nullptr);
        if (found) {
            secret_password_free(found);
            return true;
        }
    }
    // A random probe value: a collection locked behind our back answers "nothing" to the
    // read-back, and a stale probe from an earlier run cannot pass for a fresh one.
    const std::string probeKey = "__probe__";
    const std::string probeValue = Base64UrlNoPadding(RandomBytes(12));
    gboolean stored = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, "annebaba probe", probeValue.c_str(), nullptr, &error,
        "app", app_.c_str(), "key", probeKey.c_str(), nullptr);
    if (error) return fail("Secret Service store failed: " + TakeError(error));
    if (!stored) return fail("Secret Service refused to store");
    gchar* read = secret_password_lookup_sync(Schema(), nullptr, &error, "app", app_.c_str(), "key",
                                              probeKey.c_str(), nullptr);
    if (error) return fail("Secret Service lookup failed: " + TakeError(error));
    bool same = read && probeValue == read;
    if (read) secret_password_free(read);
    secret_password_clear_sync(Schema(), nullptr, nullptr, "app", app_.c_str(), "key",
                               probeKey.c_str(), nullptr);
    if (!same) return fail("Secret Service collection is locked (lookup returned nothing)");
    return true;
}

std::optional<std::string> SecretServiceStore::Get(std::string_view key) {
    std::string k(key);
    GError* error = nullptr;
    gchar* read = secret_password_lookup_sync(Schema(), nullptr, &error, "app", app_.c_str(), "key",
                                              k.c_str(), nullptr);
    if (error) {
        log::Line("Secure store: lookup of " + k + " failed: " + TakeError(error));
        return std::nullopt;
    }
    if (!read) return std::nullopt;
    std::string value = read;
    secret_password_free(read);
    return value;
}

bool SecretServiceStore::Set(std::string_view key, std::string_view value) {
    std::string k(key);
    std::string v(value);
    std::string label = "annebaba " + k;
    GError* error = nullptr;
    gboolean ok =
        secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(),
                                   nullptr, &error, "app", app_.c_str(), "key", k.c_str(), nullptr);
    if (error) {
        log::Line("Secure store: storing " + k + " failed: " + TakeError(error));
        return false;
    }
    return ok;
}

bool SecretServiceStore::Delete(std::string_view key) {
    std::string k(key);
    GError* error = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &error, "app", app_.c_str(), "key", k.c_str(),
                               nullptr);
    if (error) {
        log::Line("Secure store: deleting " + k + " failed: " + TakeError(error));
        return false;
    }
    return true;
}

// --- Encrypted file ---------------------------------------------------------------------------

EncryptedFileStore::EncryptedFileStore(std::filesystem::path dir, FirstUseNotice firstUse)
    : dir_(std::move(dir)), firstUse_(std::move(firstUse)) {
    if (sodium_init() < 0) log::Line("Secure store: libsodium failed to initialise");
}

EncryptedFileStore::~EncryptedFileStore() = default;

void EncryptedFileStore::Flush() {
    if (writer_) writer_->Flush();
}

bool EncryptedFileStore::LoadKey(bool create) {
    if (!key_.empty()) return true;
    auto existing = ReadWholeFile(KeyFile());
    if (existing) {
        if (existing->size() != crypto_secretbox_KEYBYTES) {
            log::Line("Secure store: key file " + KeyFile().string() + " has the wrong size");
            return false;
        }
        struct stat st {};
        if (::stat(KeyFile().c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
            ::chmod(KeyFile().c_str(), 0600);
        }
        key_ = std::move(*existing);
        return true;
    }
    if (!create) return false;
    std::string key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), key.size());
    if (!writer_) writer_ = std::make_unique<AsyncFileWriter>();
    // Queued before any data file, so the key is on disk first.
    writer_->Write(KeyFile(), key, 0600, [](const std::optional<std::string>& err) {
        if (err) log::Line("Secure store: cannot write the key file: " + *err);
    });
    key_ = std::move(key);
    if (firstUse_) firstUse_(dir_);
    return true;
}

std::map<std::string, std::string>* EncryptedFileStore::Entries() {
    if (entries_) return &*entries_;
    if (unreadable_) return nullptr;
    std::map<std::string, std::string> entries;
    auto data = ReadWholeFile(DataFile());
    if (!data) {
        entries_ = std::move(entries);
        return &*entries_;
    }
    if (!LoadKey(false)) {
        // Overwriting would destroy entries that a restored key file could still open.
        log::Line("Secure store: encrypted file present but its key is missing");
        unreadable_ = true;
        return nullptr;
    }
    bool ok = data->size() >= crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    std::string plain;
    if (ok) {
        const auto* nonce = reinterpret_cast<const unsigned char*>(data->data());
        const auto* cipher = nonce + crypto_secretbox_NONCEBYTES;
        size_t cipherLen = data->size() - crypto_secretbox_NONCEBYTES;
        plain.resize(cipherLen - crypto_secretbox_MACBYTES);
        ok = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), cipher,
                                        cipherLen, nonce,
                                        reinterpret_cast<const unsigned char*>(key_.data())) == 0;
    }
    nlohmann::json doc;
    if (ok) {
        doc = nlohmann::json::parse(plain, nullptr, false);
        ok = doc.is_object();
    }
    sodium_memzero(plain.data(), plain.size());
    if (ok) {
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (it.value().is_string()) entries[it.key()] = it.value().get<std::string>();
        }
    } else {
        // Keep the damaged file for inspection instead of overwriting it silently.
        auto aside = DataFile();
        aside += ".corrupt";
        std::error_code ec;
        std::filesystem::rename(DataFile(), aside, ec);
        log::Line("Secure store: encrypted file cannot be opened; moved aside, starting empty");
    }
    entries_ = std::move(entries);
    return &*entries_;
}

bool EncryptedFileStore::WriteAll() {
    if (!LoadKey(true)) return false;
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [k, v] : *entries_) doc[k] = v;
    std::string plain = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key_.data()));
    sodium_memzero(plain.data(), plain.size());
    if (!writer_) writer_ = std::make_unique<AsyncFileWriter>();
    writer_->Write(DataFile(), std::move(out), 0600, [](const std::optional<std::string>& err) {
        if (err) log::Line("Secure store: cannot write the encrypted file: " + *err);
    });
    return true;
}

std::optional<std::string> EncryptedFileStore::Get(std::string_view key) {
    auto* all = Entries();
    if (!all) return std::nullopt;
    auto it = all->find(std::string(key));
    if (it == all->end()) return std::nullopt;
    return it->second;
}

bool EncryptedFileStore::Set(std::string_view key, std::string_view value) {
    auto* all = Entries();
    if (!all) return false;
    (*all)[std::string(key)] = std::string(value);
    return WriteAll();
}

bool EncryptedFileStore::Delete(std::string_view key) {
    auto* all = Entries();
    if (!all) return false;
    if (all->erase(std::string(key)) == 0) return true;
    return WriteAll();
}

// --- Memory -----------------------------------------------------------------------------------

std::optional<std::string> MemorySecureStore::Get(std::string_view key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

bool MemorySecureStore::Set(std::string_view key, std::string_view value) {
    entries_[std::string(key)] = std::string(value);
    return true;
}

bool MemorySecureStore::Delete(std::string_view key) {
    auto it = entries_.find(key);
    if (it != entries_.end()) entries_.erase(it);
    return true;
}

// --- Off the main thread ---------------------------------------------------------------------

struct AsyncSecureStore::State {
    struct Job {
        enum Kind { Set, Delete, Read } kind;
        std::string key, value;
        std::uint64_t id = 0;  // Read: the answer's number
    };
    std::mutex m;
    std::condition_variable work;     // the worker waits for jobs
    std::condition_variable changed;  // callers wait for readiness and answers
    std::deque<Job> jobs;
    // Values known to the main thread; nullopt: known to be absent.
    std::map<std::string, std::optional<std::string>, std::less<>> cache;
    std::map<std::uint64_t, std::optional<std::string>> answers;
    std::uint64_t nextRead = 1;
    std::string backendName = "pending";
    std::chrono::steady_clock::time_point deadline;
    bool ready = false;      // backend open and the preload read
    bool abandoned = false;  // the main thread went on with the fallback
    bool busy = false;       // the worker is carrying out a job
    bool stop = false;
    bool exited = false;
    std::thread worker;

    int PendingWrites() const {
        int n = busy ? 1 : 0;
        for (const Job& j : jobs)
            if (j.kind != Job::Read) ++n;
        return n;
    }

    static void Run(std::shared_ptr<State> s, Opener open, std::vector<std::string> preload) {
        // Nothing on screen waits for the keyring (a read before it is ready waits with the
        // reader idle), so on a busy or single core this thread gives way to the one that draws
        // the first frames. The D-Bus thread it starts inherits the same priority.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        std::unique_ptr<SecureStore> backend = open ? open() : nullptr;
        // A store closed while it was opening needs no reads: only the probe under way is
        // waited for (Flush left nothing queued).
        auto givenUp = [&] {
            std::lock_guard lock(s->m);
            return s->abandoned || s->stop;
        };
        std::vector<std::pair<std::string, std::optional<std::string>>> read;
        if (backend && !givenUp())
            for (auto& k : preload) read.emplace_back(k, backend->Get(k));
        std::unique_lock lock(s->m);
        if (s->abandoned || s->stop || !backend) {
            s->exited = true;
            s->changed.notify_all();
            lock.unlock();
            return;  // the backend (if any) is dropped here, off the main thread
        }
        // Values written meanwhile are newer than what was read.
        for (auto& [k, v] : read) s->cache.emplace(k, std::move(v));
        s->backendName = std::string(backend->BackendName());
        s->ready = true;
        s->changed.notify_all();
        for (;;) {
            s->work.wait(lock, [&] { return s->stop || !s->jobs.empty(); });
            if (s->jobs.empty()) break;  // stopping with nothing left
            Job job = std::move(s->jobs.front());
            s->jobs.pop_front();
            s->busy = true;
            lock.unlock();
            std::optional<std::string> answer;
            if (job.kind == Job::Set) {
                if (!backend->Set(job.key, job.value))
                    log::Line("Secure store: storing " + job.key +
                              " failed; it is kept for this run only");
            } else if (job.kind == Job::Delete) {
                backend->Delete(job.key);
            } else {
                answer = backend->Get(job.key);
            }
            lock.lock();
            s->busy = false;
            if (job.kind == Job::Read) s->answers[job.id] = std::move(answer);
            s->changed.notify_all();
        }
        s->exited = true;
        s->changed.notify_all();
        lock.unlock();
        backend.reset();
    }
};

AsyncSecureStore::AsyncSecureStore(Opener open, std::vector<std::string> preload, Opener fallback,
                                   std::chrono::milliseconds wait)
    : state_(std::make_shared<State>()), fallbackOpener_(std::move(fallback)), wait_(wait) {
    state_->deadline = std::chrono::steady_clock::now() + wait;
    state_->worker = std::thread(State::Run, state_, std::move(open), std::move(preload));
}

AsyncSecureStore::~AsyncSecureStore() {
    Flush();
    std::unique_lock lock(state_->m);
    state_->stop = true;
    state_->work.notify_all();
    // A worker still inside a keyring call that never returns must not hold up the exit; one
    // given up on already is not waited for at all. It keeps its own share of the state.
    const bool out = state_->exited || (!state_->abandoned &&
                                        state_->changed.wait_for(lock, std::chrono::seconds(1),
                                                                 [&] { return state_->exited; }));
    lock.unlock();
    if (out) {
        state_->worker.join();
    } else {
        log::Line("Secure store: the keyring does not answer; leaving it behind");
        state_->worker.detach();
    }
}

void AsyncSecureStore::UseFallback(const std::string& why) {
    // Under the lock: nothing more goes to the worker; what was queued for it goes to the
    // fallback instead, in order.
    std::deque<State::Job> queued;
    {
        std::lock_guard lock(state_->m);
        state_->abandoned = true;
        queued.swap(state_->jobs);
        state_->work.notify_all();
    }
    log::Line("Secure store: " + why + "; using the fallback store for this run");
    fallback_ = fallbackOpener_ ? fallbackOpener_() : std::make_unique<MemorySecureStore>();
    log::Line("Secure store: fallback is " + std::string(fallback_->BackendName()));
    for (const State::Job& j : queued) {
        if (j.kind == State::Job::Set) fallback_->Set(j.key, j.value);
        if (j.kind == State::Job::Delete) fallback_->Delete(j.key);
    }
}

bool AsyncSecureStore::WaitReady() {
    if (fallback_) return false;
    bool exited = false;
    {
        std::unique_lock lock(state_->m);
        state_->changed.wait_until(lock, state_->deadline,
                                   [&] { return state_->ready || state_->exited; });
        if (state_->ready) return true;
        exited = state_->exited;
    }
    UseFallback(exited
                    ? std::string("no backend could be opened")
                    : "the keyring did not answer within " + std::to_string(wait_.count()) + " ms");
    return false;
}

std::optional<std::string> AsyncSecureStore::Get(std::string_view key) {
    if (!WaitReady()) return fallback_->Get(key);
    std::unique_lock lock(state_->m);
    if (auto it = state_->cache.find(key); it != state_->cache.end()) return it->second;
    // Not read yet: ask the worker, behind the writes already queued.
    const std::uint64_t id = state_->nextRead++;
    state_->jobs.push_back({State::Job::Read, std::string(key), {}, id});
    state_->work.notify_all();
    if (!state_->changed.wait_for(lock, wait_, [&] { return state_->answers.count(id) > 0; })) {
        log::Line("Secure store: reading " + std::string(key) + " took too long; treated as empty");
        return std::nullopt;
    }
    std::optional<std::string> v = std::move(state_->answers[id]);
    state_->answers.erase(id);
    state_->cache.emplace(std::string(key), v);
    return v;
}

bool AsyncSecureStore::Set(std::string_view key, std::string_view value) {
    if (fallback_) return fallback_->Set(key, value);
    std::lock_guard lock(state_->m);
    state_->cache[std::string(key)] = std::string(value);
    state_->jobs.push_back({State::Job::Set, std::string(key), std::string(value)});
    state_->work.notify_all();
    return true;
}

bool AsyncSecureStore::Delete(std::string_view key) {
    if (fallback_) return fallback_->Delete(key);
    std::lock_guard lock(state_->m);
    state_->cache[std::string(key)] = std::nullopt;
    state_->jobs.push_back({State::Job::Delete, std::string(key), {}});
    state_->work.notify_all();
    return true;
}

std::string_view AsyncSecureStore::BackendName() const {
    if (fallback_) return fallback_->BackendName();
    std::lock_guard lock(state_->m);
    return state_->backendName;
}

bool AsyncSecureStore::WouldWait() const {
    if (fallback_) return false;
    std::lock_guard lock(state_->m);
    return !state_->ready && !state_->exited && std::chrono::steady_clock::now() < state_->deadline;
}

int AsyncSecureStore::Pending() const {
    std::lock_guard lock(state_->m);
    return fallback_ ? 0 : state_->PendingWrites();
}

void AsyncSecureStore::Flush() {
    if (!fallback_) {
        // Bounded: at quit a keyring that stopped answering must not keep the app open.
        constexpr auto kFlushWait = std::chrono::seconds(2);
        std::unique_lock lock(state_->m);
        // With nothing written there is nothing to wait for, opened or not (a quit right after
        // the first frame must not wait for the keyring probe).
        state_->changed.wait_for(lock, kFlushWait,
                                 [&] { return state_->exited || state_->PendingWrites() == 0; });
        const bool ready = state_->ready, exited = state_->exited;
        const int left = state_->PendingWrites();
        lock.unlock();
        if (left == 0) return;
        if (ready) {
            log::Line("Secure store: " + std::to_string(left) +
                      " change(s) not stored yet; the keyring does not answer");
            return;
        }
        // Never opened: the queued changes are kept in the fallback rather than lost.
        UseFallback(exited ? "no backend could be opened" : "the keyring never answered");
    }
    fallback_->Flush();
}

// --- Choice -----------------------------------------------------------------------------------

namespace {
// Also in release builds, where the diagnostic log is off: the one thing a user without a keyring
// should know, said when it first becomes true rather than at every start.
void TellWhereCredentialsAre(const std::filesystem::path& dir) {
    const std::string line =
        "annebaba: no Secret Service is available; sign-in details are kept "
        "encrypted in " +
        dir.string() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}
}  // namespace

std::unique_ptr<SecureStore> OpenSecureStore(const std::filesystem::path& dir, std::string app,
                                             const std::vector<std::string>& evidence) {
    auto service = std::make_unique<SecretServiceStore>(std::move(app));
    std::string reason;
    if (service->Usable(&reason, evidence)) {
        log::Line("Secure store: using the Secret Service");
        return service;
    }
    log::Line("Secure store: " + reason + "; using the encrypted file in " + dir.string());
    return std::make_unique<EncryptedFileStore>(dir, TellWhereCredentialsAre);
}

SecureStore& SecureStore::App() {
    auto& slot = AppSlot();
    if (!slot) PrepareApp();
    return *slot;
}

void SecureStore::PrepareApp(std::vector<std::string> preload, std::chrono::milliseconds wait) {
    auto& slot = AppSlot();
    if (slot) return;
    std::filesystem::path dir = Settings::Get().DataDirectory();
    slot = std::make_unique<AsyncSecureStore>(
        [dir, preload] { return OpenSecureStore(dir, "annebaba", preload); }, preload,
        [dir] { return std::make_unique<EncryptedFileStore>(dir, TellWhereCredentialsAre); }, wait);
}

void SecureStore::SetApp(std::unique_ptr<SecureStore> store) {
    AppSlot() = std::move(store);
}

}  // namespace ab::platform
