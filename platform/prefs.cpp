/*
 * Mirrors one JSON file in a map: the constructor loads it, getters read the map, and a change
 * rewrites the whole document through Save and a background writer. The map has no lock, so calls
 * on one store must come from one thread at a time. The writer works on its own copy of the text
 * and reports back through the shared writeOk_ flag. App and SetApp share a single slot for the
 * app's store.
 */
#include "platform/prefs.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "platform/atomic_file.hpp"
#include "platform/settings.hpp"

namespace ab::platform {
namespace {

std::unique_ptr<Prefs>& AppSlot() {
    static std::unique_ptr<Prefs> p;
    return p;
}

}  // namespace

Prefs::Prefs(std::filesystem::path file) : file_(std::move(file)) {
    Load();
}

// Defined here because AsyncFileWriter is only forward-declared in the header, and destroying the
// unique_ptr needs the full type.
Prefs::~Prefs() = default;

void Prefs::Flush() {
    // The writer appears with the first Save; before that there is nothing to wait for.
    if (writer_) writer_->Flush();
}

void Prefs::Load() {
    values_.clear();
    if (file_.empty()) return;
    auto text = ReadWholeFile(file_);
    if (!text) return;  // first start
    nlohmann::json doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    bool ok = doc.is_object();
    if (ok) {
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            const auto& v = it.value();
            if (v.is_string()) {
                values_[it.key()] = v.get<std::string>();
            } else if (v.is_number_unsigned()
                           ? v.get<uint64_t>() <= INT32_MAX
                           : v.is_number_integer() && v.get<int64_t>() >= INT32_MIN &&
                                 v.get<int64_t>() <= INT32_MAX) {
                // Unsigned first: read as signed, a number past 2^63 would wrap round.
                values_[it.key()] = static_cast<int32_t>(v.get<int64_t>());
            } else {
                // Reached by a boolean, a fraction, a null, a nested value or an integer outside
                // 32 bits, such as 2147483648. One such value condemns the whole file, including
                // the keys read before it.
                ok = false;
                break;
            }
        }
    }
    if (ok) return;
    values_.clear();
    auto aside = file_;
    aside += ".corrupt";
    std::error_code ec;
    // The error_code form does not throw. If the move fails the store still starts empty, and the
    // next Save writes over the file left in place.
    std::filesystem::rename(file_, aside, ec);
    log::Line("Preferences file " + file_.string() + " is corrupt; moved to " + aside.string() +
              (ec ? " (failed: " + ec.message() + ")" : "") + "; starting empty");
}

void Prefs::Save() {
    if (file_.empty()) return;
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [k, v] : values_) {
        if (const auto* s = std::get_if<std::string>(&v)) {
            doc[k] = *s;
        } else {
            doc[k] = std::get<int32_t>(v);
        }
    }
    // Invalid UTF-8 in a value must not throw: replace it rather than lose the whole write.
    std::string bytes = doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!writer_) writer_ = std::make_unique<AsyncFileWriter>();
    // The callback holds its own share of the flag instead of `this`, so it does not depend on the
    // store's lifetime. Mode 0600 limits the file to its owner.
    writer_->Write(file_, std::move(bytes), 0600,
                   [ok = writeOk_](const std::optional<std::string>& err) {
                       ok->store(!err);
                       if (err) log::Line("Could not write the preferences file: " + *err);
                   });
}

std::string Prefs::GetString(std::string_view key) const {
    // The map's transparent comparator lets a string_view be looked up without building a
    // std::string.
    auto it = values_.find(key);
    if (it == values_.end()) return {};
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    return {};
}

int32_t Prefs::GetInt(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    if (const auto* i = std::get_if<int32_t>(&it->second)) return *i;
    return 0;
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    // Replaces an integer stored under the same key, and writes even when the value is unchanged.
    values_[std::string(key)] = std::string(value);
    Save();
}

void Prefs::SetInt(std::string_view key, int32_t value) {
    values_[std::string(key)] = value;
    Save();
}

bool Prefs::HasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void Prefs::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    // A missing key changes nothing, so no write is queued.
    if (it == values_.end()) return;
    values_.erase(it);
    Save();
}

void Prefs::DeleteAll() {
    values_.clear();
    Save();
}

Prefs& Prefs::App() {
    auto& slot = AppSlot();
    if (!slot) slot = std::make_unique<Prefs>(Settings::Get().DataDirectory() / "prefs.json");
    return *slot;
}

void Prefs::SetApp(std::unique_ptr<Prefs> prefs) {
    // Destroys the previous store, so references obtained earlier from App() must not be used
    // after this.
    AppSlot() = std::move(prefs);
}

}  // namespace ab::platform
