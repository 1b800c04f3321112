/*
 * Finds and reads the key file whose first line may hold an access code.
 */
#include "app/StartUpKeyFile.h"

#include <fstream>
#include <string_view>

std::filesystem::path KeyFilePath(const std::filesystem::path& programPath) {
  constexpr std::string_view kProgramExtension = ".EXE";
  constexpr std::string_view kKeyExtension = ".KEY";
  std::string path = programPath.string();
  if (path.find(kProgramExtension) == std::string::npos) {
    return path + std::string(kKeyExtension);
  }
  // Both extensions have four characters, so the search resumes just after each replacement; for
  // example, /opt/LUMO.EXE/LUMO.EXE becomes /opt/LUMO.KEY/LUMO.KEY.
  for (auto at = path.find(kProgramExtension); at != std::string::npos;
       at = path.find(kProgramExtension, at + kKeyExtension.size())) {
    path.replace(at, kProgramExtension.size(), kKeyExtension);
  }
  return path;
}

std::string ReadKeyFileCode(const std::filesystem::path& keyFile) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(keyFile, error)) {
    return {};
  }
  std::ifstream file(keyFile, std::ios::binary);
  if (!file) {
    return {};
  }
  // A first line longer than kMaxKeyFileLine bytes is cut there; gcount trims the buffer to what a
  // shorter file held.
  std::string line(kMaxKeyFileLine, '\0');
  file.read(line.data(), static_cast<std::streamsize>(line.size()));
  line.resize(static_cast<std::size_t>(file.gcount()));
  if (const auto end = line.find_first_of("\r\n"); end != std::string::npos) {
    line.resize(end);
  }
  return line;
}
