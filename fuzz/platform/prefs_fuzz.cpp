// The preferences file as found on disk (damaged, hand-edited, from another version): loading
// must keep exactly the values the file really holds, or start empty and move the file aside.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz/scratch_dir.hpp"
#include "platform/prefs.hpp"

namespace {

ab::fuzz::ScratchDir& Dir() {
    static ab::fuzz::ScratchDir dir;
    return dir;
}

// A value the store can hold: a text, or a whole number in 32 bits.
bool Storable(const nlohmann::json& v) {
    if (v.is_string()) return true;
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= std::numeric_limits<int32_t>::max();
    if (v.is_number_integer()) {
        auto n = v.get<int64_t>();
        return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto file = Dir().path() / "prefs.json";
    auto aside = Dir().path() / "prefs.json.corrupt";
    std::error_code ec;
    std::filesystem::remove(aside, ec);
    ab::fuzz::ScratchDir::Write(file, input);

    auto doc = nlohmann::json::parse(input.begin(), input.end(), nullptr, false);
    bool readable = doc.is_object();
    if (readable)
        for (const auto& [key, value] : doc.items()) readable = readable && Storable(value);

    ab::platform::Prefs prefs(file);
    // A file that cannot be read whole is moved aside, never read in part.
    if (std::filesystem::exists(aside) == readable) std::abort();
    if (!readable) {
        if (std::filesystem::exists(file)) std::abort();
        return 0;
    }
    for (const auto& [key, value] : doc.items()) {
        // A repeated key keeps its last value in the parsed document as in the store.
        if (!prefs.HasKey(key)) std::abort();
        if (value.is_string()) {
            if (prefs.GetString(key) != value.get<std::string>() || prefs.GetInt(key) != 0)
                std::abort();
        } else {
            auto n = static_cast<int32_t>(value.get<int64_t>());
            if (prefs.GetInt(key) != n || !prefs.GetString(key).empty()) std::abort();
        }
    }
    return 0;
}
