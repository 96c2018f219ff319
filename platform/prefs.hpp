#pragma once
// The key-value preferences store: texts and integers by key, kept in prefs.json in the data
// directory and written atomically on every change (temporary file, fsync, rename), so a crash
// never leaves a half-written file. The write happens on a writer thread: reads are served from
// memory at once and a frame never waits for the disk. A corrupt file is moved aside as
// prefs.json.corrupt.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace ab::platform {

class AsyncFileWriter;

class Prefs {
  public:
    // Loads `file` (missing = empty store). An empty path gives a store kept in memory only.
    explicit Prefs(std::filesystem::path file);
    // Waits for the last change to reach the disk.
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // Missing key, or a key holding an integer: the empty text.
    std::string GetString(std::string_view key) const;
    // Missing key, or a key holding a text: 0.
    int32_t GetInt(std::string_view key) const;
    void SetString(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, int32_t value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    const std::filesystem::path& File() const { return file_; }
    // Returns once every change so far is on disk (app quit, tests).
    void Flush();
    // False when the last finished write failed (logged); the values stay in memory.
    bool LastWriteOk() const { return writeOk_->load(); }

    // The app's store: prefs.json in Settings::Get().DataDirectory(), opened on first use.
    static Prefs& App();
    // Replaces the app's store (tests); nullptr reopens it from the settings on next use.
    static void SetApp(std::unique_ptr<Prefs> prefs);

  private:
    void Load();
    void Save();

    std::filesystem::path file_;
    std::map<std::string, std::variant<std::string, int32_t>, std::less<>> values_;
    std::shared_ptr<std::atomic<bool>> writeOk_ = std::make_shared<std::atomic<bool>>(true);
    // Last, so it is destroyed (and flushed) first.
    std::unique_ptr<AsyncFileWriter> writer_;
};

}  // namespace ab::platform
