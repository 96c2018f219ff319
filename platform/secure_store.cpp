#include "platform/secure_store.hpp"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <future>
#include <nlohmann/json.hpp>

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

std::future<std::unique_ptr<SecureStore>>& Pending() {
    static std::future<std::unique_ptr<SecureStore>> f;
    return f;
}

}  // namespace

// --- Secret Service ---------------------------------------------------------------------------

SecretServiceStore::SecretServiceStore(std::string app) : app_(std::move(app)) {}

bool SecretServiceStore::Usable(std::string* reason) {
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

EncryptedFileStore::EncryptedFileStore(std::filesystem::path dir) : dir_(std::move(dir)) {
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

// --- Choice -----------------------------------------------------------------------------------

std::unique_ptr<SecureStore> OpenSecureStore(const std::filesystem::path& dir, std::string app) {
    auto service = std::make_unique<SecretServiceStore>(std::move(app));
    std::string reason;
    if (service->Usable(&reason)) {
        log::Line("Secure store: using the Secret Service");
        return service;
    }
    log::Line("Secure store: " + reason + "; using the encrypted file in " + dir.string());
    return std::make_unique<EncryptedFileStore>(dir);
}

SecureStore& SecureStore::App() {
    auto& slot = AppSlot();
    auto& pending = Pending();
    if (!slot && pending.valid()) slot = pending.get();
    if (!slot) slot = OpenSecureStore(Settings::Get().DataDirectory());
    return *slot;
}

void SecureStore::PrepareApp() {
    if (AppSlot() || Pending().valid()) return;
    Pending() = std::async(std::launch::async, [dir = Settings::Get().DataDirectory()] {
        return OpenSecureStore(dir);
    });
}

void SecureStore::SetApp(std::unique_ptr<SecureStore> store) {
    if (Pending().valid()) Pending().get();  // never leave the helper thread running
    AppSlot() = std::move(store);
}

}  // namespace ab::platform
