#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go to a temporary
// file in the same directory, are flushed to disk, and replace the target with rename().
#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ab::platform {

// Creates the parent directory (mode 0700) when needed. On failure returns an error text and
// leaves the previous file untouched.
std::optional<std::string> WriteFileAtomically(const std::filesystem::path& file,
                                               std::string_view bytes, mode_t mode = 0600);

// The whole file; none when it does not exist or cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace ab::platform
