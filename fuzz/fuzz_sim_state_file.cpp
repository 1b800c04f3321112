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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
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
