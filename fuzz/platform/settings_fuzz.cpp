// Settings from the command line and the environment, and the codec key. The input is split at
// NUL bytes into arguments; arguments of the form ANNEBABA_X=value are the environment instead.
// Parsing must accept or name the bad setting, never crash, and a key it accepts must print
// and parse back to itself.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.hpp"
#include "protocol/scrambler.hpp"

using namespace ab;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    if (auto key = protocol::ParseCodecKey(input)) {
        if (protocol::ParseCodecKey(protocol::FormatCodecKey(*key)) != key) std::abort();
    }

    std::vector<std::string> args{"annebaba"};
    std::map<std::string, std::string, std::less<>> env;
    for (size_t start = 0; start <= input.size();) {
        size_t end = input.find('\0', start);
        if (end == std::string_view::npos) end = input.size();
        std::string_view piece = input.substr(start, end - start);
        size_t eq = piece.find('=');
        if (piece.starts_with("ANNEBABA_") && eq != std::string_view::npos)
            env.emplace(piece.substr(0, eq), piece.substr(eq + 1));
        else
            args.emplace_back(piece);
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    auto lookup = [&](std::string_view name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    auto parsed = platform::ParseSettings(static_cast<int>(argv.size()), argv.data(), lookup);
    if (parsed.ok()) {
        const auto& s = parsed.settings;
        if (!s.hostUrl.ends_with('/') || s.packageId.empty()) std::abort();
        if (protocol::ParseCodecKey(protocol::FormatCodecKey(s.codecKey)) != s.codecKey)
            std::abort();
    } else if (!parsed.error.starts_with("Malformed setting ")) {
        std::abort();  // an error always names its setting
    }
    return 0;
}
