#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Where the tool finds and keeps its files on Linux.
namespace directories {

// $TMPDIR, or /tmp; the returned text ends with a path separator.
std::string TemporaryDirectory();

// The running program's own file (/proc/self/exe).
std::filesystem::path ProgramPath();

std::filesystem::path CurrentDirectory();

// The per-user configuration folder: $XDG_CONFIG_HOME, or ~/.config.
std::filesystem::path UserConfigDirectory();

// The per-user data folder: $XDG_DATA_HOME, or ~/.local/share.
std::filesystem::path UserDataDirectory();

// The per-user runtime folder for lock files: $XDG_RUNTIME_DIR, or a
// private folder below the temporary directory.
std::filesystem::path UserRuntimeDirectory();

}  // namespace directories

// The version text of this build (for example "1.0.0").
std::string ProgramVersionText();

}  // namespace platform
