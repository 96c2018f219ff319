#pragma once
// The secure credential store: texts by key, never in clear text and never in the preferences
// file. Primary backend: the freedesktop Secret Service (libsecret; GNOME Keyring, KWallet).
// When no Secret Service is reachable or its collection is locked, an encrypted file in the
// data directory (libsodium secretbox; its key in a separate 0600 file) takes over.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ab::platform {

class AsyncFileWriter;

class SecureStore {
  public:
    virtual ~SecureStore() = default;
    // None when there is no entry (or the backend cannot be read; logged).
    virtual std::optional<std::string> Get(std::string_view key) = 0;
    // False (logged) when the value could not be stored.
    virtual bool Set(std::string_view key, std::string_view value) = 0;
    // True when the entry is gone afterwards (also when there was none).
    virtual bool Delete(std::string_view key) = 0;
    // "secret-service", "encrypted-file" or "memory".
    virtual std::string_view BackendName() const = 0;
    // Returns once every change so far is stored (the file backend writes on its own thread).
    virtual void Flush() {}

    // The app's store, chosen on first use (Secret Service when usable, else the encrypted
    // file in Settings::Get().DataDirectory()). The choice is logged.
    static SecureStore& App();
    // Starts choosing the app's store on a helper thread (the probe costs about 20 ms of D-Bus
    // round trips); App() then only waits for what is left. Call early at start-up.
    static void PrepareApp();
    // Replaces the app's store (tests); nullptr chooses again on next use.
    static void SetApp(std::unique_ptr<SecureStore> store);
};

// One Secret Service item per key under the schema "org.annebaba.Credential" with the
// attributes app = `app` and key = the key. `app` separates test runs from the real app.
class SecretServiceStore : public SecureStore {
  public:
    explicit SecretServiceStore(std::string app = "annebaba");
    // Stores, reads back and deletes a probe item. False when the service is unreachable or
    // its default collection is locked (a lookup then answers "nothing" without an error);
    // `reason` says which.
    bool Usable(std::string* reason = nullptr);

    std::optional<std::string> Get(std::string_view key) override;
    bool Set(std::string_view key, std::string_view value) override;
    bool Delete(std::string_view key) override;
    std::string_view BackendName() const override { return "secret-service"; }

  private:
    std::string app_;
};

// secrets.bin (nonce + secretbox of a JSON object) and secrets.key (0600) in `dir`. Entries
// are read once and kept in memory; changes are written on a writer thread.
class EncryptedFileStore : public SecureStore {
  public:
    explicit EncryptedFileStore(std::filesystem::path dir);
    ~EncryptedFileStore() override;
    void Flush() override;

    std::optional<std::string> Get(std::string_view key) override;
    bool Set(std::string_view key, std::string_view value) override;
    bool Delete(std::string_view key) override;
    std::string_view BackendName() const override { return "encrypted-file"; }

    std::filesystem::path DataFile() const { return dir_ / "secrets.bin"; }
    std::filesystem::path KeyFile() const { return dir_ / "secrets.key"; }

  private:
    bool LoadKey(bool create);
    std::map<std::string, std::string>* Entries();
    bool WriteAll();

    std::filesystem::path dir_;
    std::string key_;  // secretbox key bytes, empty until loaded
    std::optional<std::map<std::string, std::string>> entries_;  // loaded on first use
    bool unreadable_ = false;  // data present but its key is missing: refuse to overwrite
    // Last, so it is destroyed (and flushed) first.
    std::unique_ptr<AsyncFileWriter> writer_;
};

// Kept in memory only; for scene tests that must not touch a keyring.
class MemorySecureStore : public SecureStore {
  public:
    std::optional<std::string> Get(std::string_view key) override;
    bool Set(std::string_view key, std::string_view value) override;
    bool Delete(std::string_view key) override;
    std::string_view BackendName() const override { return "memory"; }

  private:
    std::map<std::string, std::string, std::less<>> entries_;
};

// The Secret Service when usable, else the encrypted file in `dir`; logs the choice.
std::unique_ptr<SecureStore> OpenSecureStore(const std::filesystem::path& dir,
                                             std::string app = "annebaba");

}  // namespace ab::platform
