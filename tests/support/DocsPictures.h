#pragma once

// Where the window tests write the pictures of the documentation. A test
// that renders a window for docs/ is named "...RendersForTheDocs" and writes
// to DocsPicturePath(name); scripts/render-docs runs exactly those tests with
// LUMO_DOCS_DIR pointing at docs/, so the pictures always show what a
// newcomer sees: a fresh virtual scanner and a fresh profile. Otherwise the
// pictures go to the build folder (LUMO_BINARY_DIR) or the temporary folder.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline std::filesystem::path DocsPicturePath(const std::string& name) {
  for (const char* variable : {"LUMO_DOCS_DIR", "LUMO_BINARY_DIR"}) {
    const char* folder = std::getenv(variable);
    if (folder != nullptr && *folder != '\0') {
      return std::filesystem::path(folder) / name;
    }
  }
  return std::filesystem::temp_directory_path() / name;
}

}  // namespace testsupport
