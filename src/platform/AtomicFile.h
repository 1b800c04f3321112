#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes a whole file through a temporary file in the same folder and a
// rename, so readers (and a crash) only ever see the old or the new contents.
// Returns false, leaving nothing behind, when any step fails.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view contents);

// Reads a whole file; nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace platform
