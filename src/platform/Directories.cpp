/*
 * Resolves the tool's file locations from the environment, with fixed fallbacks. Environment
 * returns empty text both for an unset variable and for an empty one, so the two are treated
 * alike. None of these functions creates a folder.
 */
#include "platform/Directories.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#ifndef LUMO_VERSION_TEXT
// Used when the build defines no version text.
#define LUMO_VERSION_TEXT "0.0.0"
#endif

namespace platform {
namespace directories {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string{} : std::string{value};
}

}  // namespace

std::string TemporaryDirectory() {
  std::string directory = Environment("TMPDIR");
  if (directory.empty()) {
    directory = "/tmp";
  }
  // For example, TMPDIR=/var/tmp gives "/var/tmp/", so callers can append a file name directly.
  if (directory.back() != '/') {
    directory += '/';
  }
  return directory;
}

std::filesystem::path ProgramPath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  // An error yields an empty path rather than an exception.
  return error ? std::filesystem::path{} : path;
}

std::filesystem::path CurrentDirectory() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  return error ? std::filesystem::path{} : path;
}

std::filesystem::path UserConfigDirectory() {
  const std::string xdg = Environment("XDG_CONFIG_HOME");
  if (!xdg.empty()) {
    return xdg;
  }
  const std::string home = Environment("HOME");
  // Without HOME the folder lands below the temporary directory, for example "/tmp/.config".
  return home.empty() ? std::filesystem::path(TemporaryDirectory()) / ".config"
                      : std::filesystem::path(home) / ".config";
}

std::filesystem::path UserDataDirectory() {
  const std::string xdg = Environment("XDG_DATA_HOME");
  if (!xdg.empty()) {
    return xdg;
  }
  const std::string home = Environment("HOME");
  return home.empty() ? std::filesystem::path(TemporaryDirectory()) / ".local" / "share"
                      : std::filesystem::path(home) / ".local" / "share";
}

std::filesystem::path UserRuntimeDirectory() {
  const std::string xdg = Environment("XDG_RUNTIME_DIR");
  if (!xdg.empty()) {
    return xdg;
  }
  // The user id keeps users apart: uid 1000 gives "/tmp/lumotool-1000" with the default temporary
  // directory.
  return std::filesystem::path(TemporaryDirectory()) / ("lumotool-" + std::to_string(::getuid()));
}

}  // namespace directories

std::string ProgramVersionText() {
  return LUMO_VERSION_TEXT;
}

}  // namespace platform
