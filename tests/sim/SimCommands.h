#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/ScsiDevice.h"
#include "sim/SenseCode.h"
#include "sim/VirtualScanner.h"

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

// Command blocks as the tool builds them.
Bytes Cdb6(std::uint8_t opcode, std::uint8_t b1, std::uint8_t b2, std::uint8_t length);
// Standard ten-byte form: byte 2 sub-command or data type, bytes 4..5
// qualifier, bytes 6..8 length.
Bytes Cdb10(std::uint8_t opcode, std::uint8_t b2, std::uint16_t qualifier, std::uint32_t length);
// Address form: bytes 2..5 address, bytes 6..8 length.
Bytes AddressCdb(std::uint8_t opcode, std::uint32_t address, std::uint32_t length);
// Vendor data form of FFh: bytes 3..5 parameter.
Bytes VendorCdb(std::uint8_t subcode, std::uint32_t parameter, std::uint32_t length);

struct Result {
  platform::ScsiAnswer answer;
  Bytes data;

  bool Good() const { return answer.Good(); }
  sim::SenseCode Sense() const;
  bool Ili() const { return answer.sense.size() > 2 && (answer.sense[2] & 0x20) != 0; }
  std::uint32_t Information() const;
  std::uint32_t U16(std::size_t at) const { return (data.at(at) << 8) | data.at(at + 1); }
  std::uint32_t U32(std::size_t at) const { return (U16(at) << 16) | U16(at + 2); }
  std::string Text(std::size_t at, std::size_t length) const { return {data.begin() + at, data.begin() + at + length}; }
};

// Runs one command against a device: `in` bytes are read, `out` bytes are sent.
Result Read(platform::ScsiDevice& device, const Bytes& cdb, std::size_t in);
Result Write(platform::ScsiDevice& device, const Bytes& cdb, const Bytes& out);
Result Exec(platform::ScsiDevice& device, const Bytes& cdb);

std::string SenseText(const sim::SenseCode& code);

sim::VirtualScanner::Options ScannerOptions(sim::Model model = sim::Model::Mx5270A,
                                            const std::filesystem::path& stateFile = {});

}  // namespace simtest

namespace sim {
void PrintTo(const SenseCode& code, std::ostream* os);
}
