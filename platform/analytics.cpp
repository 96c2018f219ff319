/*
 * Appends events to a local file as one JSON object per line and reads them back. LogEvent checks
 * both names before it touches the disk, then builds the whole line in memory and writes it with
 * one call. ReadAll checks the fields and their types again, so a damaged line costs only that
 * line.
 */
#include "platform/analytics.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/settings.hpp"

namespace ab::platform {

// The ranges are compared by hand, so the locale plays no part: level_2 passes, while 2nd and a-b
// fail.
bool Analytics::IsValidName(std::string_view name) {
    if (name.empty() || name.size() > 40) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(name.front())) return false;
    for (char c : name) {
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return true;
}

std::filesystem::path Analytics::FilePath() {
    return Settings::Get().DataDirectory() / "analytics.jsonl";
}

std::optional<std::string> Analytics::LogEvent(std::string_view name, std::string_view parameter,
                                               int64_t value) {
    if (!IsValidName(name)) return std::string("invalid event name");
    if (!IsValidName(parameter)) return std::string("invalid parameter name");

    const auto now = std::chrono::system_clock::now().time_since_epoch();
    nlohmann::json line = {
        {"t", std::chrono::duration<double>(now).count()},
        {"name", name},
        {"param", parameter},
        {"value", value},
    };
    // dump() without an indent puts no line break in its output, so the added one ends the record.
    // It throws on invalid UTF-8, which the ASCII-only names rule out.
    const std::string text = line.dump() + "\n";

    const std::filesystem::path file = FilePath();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return "cannot create " + file.parent_path().string() + ": " + ec.message();
    // One write() of the whole line on an O_APPEND descriptor: a line is never interleaved
    // with another writer's or left half-written by a full buffer.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot open " + file.string() + ": " + std::strerror(errno);
    const ssize_t n = ::write(fd, text.data(), text.size());
    // errno is copied first because close() may overwrite it.
    const int writeErr = errno;
    const bool closed = ::close(fd) == 0;
    if (n != static_cast<ssize_t>(text.size())) {
        return "cannot write " + file.string() + ": " +
               (n < 0 ? std::strerror(writeErr) : "short write");
    }
    // Some file systems report a delayed write error only on close, so a failure here counts as a
    // failed event.
    if (!closed) return "cannot close " + file.string();
    return std::nullopt;
}

// A file that cannot be opened gives an empty list, just like an empty file.
std::vector<AnalyticsEvent> Analytics::ReadAll(const std::filesystem::path& file) {
    std::vector<AnalyticsEvent> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions off, a bad or empty line parses to a discarded value, which is not an
        // object and is skipped.
        auto j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (!j.is_object()) continue;
        auto t = j.find("t");
        auto n = j.find("name");
        auto p = j.find("param");
        auto v = j.find("value");
        if (t == j.end() || n == j.end() || p == j.end() || v == j.end()) continue;
        // The time may be a whole number or a fraction, but the value must be an integer: 3 is
        // accepted, 3.0 is not.
        if (!t->is_number() || !n->is_string() || !p->is_string() || !v->is_number_integer())
            continue;
        // Read as signed, a number past 2^63 would wrap round; no event was written with it.
        if (v->is_number_unsigned() && v->get<uint64_t>() > INT64_MAX) continue;
        out.push_back(
            {n->get<std::string>(), p->get<std::string>(), v->get<int64_t>(), t->get<double>()});
    }
    return out;
}

}  // namespace ab::platform
