#pragma once
// The secure credential store: texts by key, never in clear text and never in the preferences
// file. Primary backend: the freedesktop Secret Service (libsecret; GNOME Keyring, KWallet).
// When no Secret Service is reachable or its collection is locked, an encrypted file in the
// data directory (libsodium secretbox; its key in a separate 0600 file) takes over.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // True while a read (of a key read ahead) would wait for the backend to be opened: callers
    // that can do without the value for a frame ask again later instead of holding the screen.
    virtual bool WouldWait() const { return false; }

    // The app's store: the Secret Service when usable, else the encrypted file in
    // Settings::Get().DataDirectory() (the choice is logged), behind an AsyncSecureStore so
    // the main thread never waits for the keyring. Prepared on first use unless PrepareApp ran.
    static SecureStore& App();
    // Starts choosing the app's store and reading `preload` on a worker thread now (the probe
    // and the reads cost tens of milliseconds of D-Bus round trips; they run while the window
    // opens). Call early at start-up.
    static void PrepareApp(std::vector<std::string> preload = {},
                           std::chrono::milliseconds wait = std::chrono::milliseconds(300));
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
    // `reason` says which. A value found under one of the `evidence` keys proves the
    // collection readable and spares the probe.
    bool Usable(std::string* reason = nullptr, const std::vector<std::string>& evidence = {});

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
    // Called once, when this folder's key is made: the first time anything is kept here.
    using FirstUseNotice = std::function<void(const std::filesystem::path& dir)>;
    explicit EncryptedFileStore(std::filesystem::path dir, FirstUseNotice firstUse = {});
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
    FirstUseNotice firstUse_;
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

// A store whose backend lives on a worker thread: the backend is opened (probed) and the
// `preload` keys are read there as soon as it is made; afterwards reads come from a cache and
// writes are queued to the worker and carried out in order, so no call waits for a slow or
// locked keyring. Only a read before the backend is ready waits, and never longer than `wait`
// from the store's making: then the `fallback` backend is used for the rest of the run (said
// in the log). A read of a key not preloaded asks the worker and waits as long at most.
class AsyncSecureStore : public SecureStore {
  public:
    using Opener = std::function<std::unique_ptr<SecureStore>()>;
    AsyncSecureStore(Opener open, std::vector<std::string> preload, Opener fallback,
                     std::chrono::milliseconds wait);
    // Waits (bounded) for the queued writes; a worker stuck in the keyring is left behind.
    ~AsyncSecureStore() override;

    std::optional<std::string> Get(std::string_view key) override;
    // Kept at once and stored on the worker: true means queued (a later failure is logged).
    bool Set(std::string_view key, std::string_view value) override;
    bool Delete(std::string_view key) override;
    // The backend in use; "pending" while it is being chosen.
    std::string_view BackendName() const override;
    // Returns once every change so far is stored, or after a few seconds (logged).
    void Flush() override;
    // Until the backend is ready, the fallback is in use or the wait is over.
    bool WouldWait() const override;
    // Changes queued and not yet carried out (tests).
    int Pending() const;

    struct State;

  private:
    // Waits for the backend until the deadline; false (and the fallback in use) after it.
    bool WaitReady();
    void UseFallback(const std::string& why);

    std::shared_ptr<State> state_;
    Opener fallbackOpener_;
    std::unique_ptr<SecureStore> fallback_;
    std::chrono::milliseconds wait_;
};

// The Secret Service when usable, else the encrypted file in `dir`; logs the choice.
std::unique_ptr<SecureStore> OpenSecureStore(const std::filesystem::path& dir,
                                             std::string app = "annebaba",
                                             const std::vector<std::string>& evidence = {});

}  // namespace ab::platform
