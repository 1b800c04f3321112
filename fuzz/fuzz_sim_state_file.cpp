// The virtual scanner's state file is shared by every program on the
// machine that uses that scanner, and people copy and edit such files: any
// bytes are either refused with a StateFileError or read into a state that
// writes out and reads back unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/StateFile.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) {
      crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
  }
  return crc ^ 0xFFFFFFFFu;
}

void AppendU32(std::string& text, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    text.push_back(static_cast<char>(value >> shift));
  }
}

// Random bytes almost never carry the right length and checksum. With the
// first byte odd, the rest is taken as the sections of a file whose header
// and checksum are made to fit, so the sections' own checks are reached;
// with it even, the bytes are the whole file.
std::string Input(std::string_view bytes) {
  if (bytes.empty() || (bytes[0] & 1) == 0) {
    return std::string(bytes.substr(bytes.empty() ? 0 : 1));
  }
  const std::string_view body = bytes.substr(1);
  std::string file("LUMOSIM\n");
  AppendU32(file, 1);
  AppendU32(file, static_cast<std::uint32_t>(body.size()));
  file += body;
  AppendU32(file, Crc32(body));
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = Input(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string_view bytes(input);
  sim::StateFile::Contents contents;
  try {
    contents = sim::StateFile::Parse(bytes, "fuzz.state");
  } catch (const sim::StateFileError& error) {
    Require(std::string_view(error.what()).find("fuzz.state") != std::string_view::npos);
    return 0;
  }
  const std::string written = sim::StateFile::Serialize(contents);
  const sim::StateFile::Contents reread = sim::StateFile::Parse(written, "rewritten");
  Require(sim::StateFile::Serialize(reread) == written);
  Require(reread.situation == contents.situation);
  Require(reread.program == contents.program);
  return 0;
}
