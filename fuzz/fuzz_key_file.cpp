// The key file beside the program gives a workstation its access code. Its
// bytes come from whoever wrote the file: reading it yields at most one
// line of bounded length, whatever the file holds.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/AccessCode.h"
#include "app/StartUpKeyFile.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

const std::filesystem::path& KeyFile() {
  static const std::filesystem::path path = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "fuzz_key_file.XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
      std::abort();
    }
    return KeyFilePath(std::filesystem::path(folder) / "lumotool");
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(KeyFile().c_str(), "wb");
  if (file == nullptr) {
    std::abort();
  }
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  const std::string code = ReadKeyFileCode(KeyFile());
  Require(code.size() <= kMaxKeyFileLine);
  Require(code.size() <= size);
  Require(code.find_first_of("\r\n") == std::string::npos);
  Require(std::string(reinterpret_cast<const char*>(data), code.size()) == code);
  const std::string normalised = accesscode::Normalise(code);
  Require(normalised.size() <= code.size());
  return 0;
}
