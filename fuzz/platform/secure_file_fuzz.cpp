// The encrypted credential file as found on disk. The first byte picks what the rest is: the
// file's raw bytes (a damaged or foreign file), or a plain text that is sealed with the store's
// key first, so the fuzzer also reaches what lies behind a good seal. Loading must give exactly
// the texts of a sealed JSON object, or nothing with the file moved aside, never a crash.
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz/scratch_dir.hpp"
#include "platform/secure_store.hpp"

namespace {

ab::fuzz::ScratchDir& Dir() {
    static ab::fuzz::ScratchDir dir;
    return dir;
}

const std::string& Key() {
    static const std::string key = [] {
        if (sodium_init() < 0) std::abort();
        std::string k(crypto_secretbox_KEYBYTES, '\0');
        for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<char>(i * 7 + 1);
        return k;
    }();
    return key;
}

std::string Seal(std::string_view plain) {
    std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    for (size_t i = 0; i < crypto_secretbox_NONCEBYTES; ++i)
        nonce[i] = static_cast<unsigned char>(i);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(Key().data()));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool sealed = data[0] & 1;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    ab::fuzz::ScratchDir::Write(Dir().path() / "secrets.key", Key());
    ab::fuzz::ScratchDir::Write(Dir().path() / "secrets.bin",
                                sealed ? Seal(rest) : std::string(rest));
    std::error_code ec;
    std::filesystem::remove(Dir().path() / "secrets.bin.corrupt", ec);

    ab::platform::EncryptedFileStore store(Dir().path());
    (void)store.Get("probe");  // the first read opens the file
    bool movedAside = std::filesystem::exists(Dir().path() / "secrets.bin.corrupt");
    if (!sealed) return 0;  // raw bytes: opening or refusing are both fine, crashing is not

    auto doc = nlohmann::json::parse(rest.begin(), rest.end(), nullptr, false);
    if (!doc.is_object()) {
        if (!movedAside) std::abort();
        return 0;
    }
    if (movedAside) std::abort();
    for (const auto& [key, value] : doc.items()) {
        auto got = store.Get(key);
        if (value.is_string() ? got != value.get<std::string>() : got.has_value()) std::abort();
    }
    return 0;
}
