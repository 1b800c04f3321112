/*
 * Builds SCSI command blocks the way the tool does, runs them against a platform::ScsiDevice and
 * wraps each answer, with any data read, in a Result. Read, Write and Exec differ only in the data
 * direction and buffer they hand to Execute. Result decodes fixed-format sense bytes and reads
 * big-endian fields from the data. SenseText and PrintTo give gtest a readable form of a
 * SenseCode.
 */
#include "SimCommands.h"

#include <cstdio>
#include <ostream>

namespace simtest {

Bytes Cdb6(std::uint8_t opcode, std::uint8_t b1, std::uint8_t b2, std::uint8_t length) {
  // Bytes 3 and 5 stay zero; the length fits in the single byte 4.
  return {opcode, b1, b2, 0, length, 0};
}

// Only the low 24 bits of length reach bytes 6..8: length 0x01000080 is sent as 00 00 80.
Bytes Cdb10(std::uint8_t opcode, std::uint8_t b2, std::uint16_t qualifier, std::uint32_t length) {
  return {opcode,
          0,
          b2,
          0,
          static_cast<std::uint8_t>(qualifier >> 8),
          static_cast<std::uint8_t>(qualifier),
          static_cast<std::uint8_t>(length >> 16),
          static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length),
          0};
}

Bytes AddressCdb(std::uint8_t opcode, std::uint32_t address, std::uint32_t length) {
  return {opcode,
          0,
          static_cast<std::uint8_t>(address >> 24),
          static_cast<std::uint8_t>(address >> 16),
          static_cast<std::uint8_t>(address >> 8),
          static_cast<std::uint8_t>(address),
          static_cast<std::uint8_t>(length >> 16),
          static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length),
          0};
}

Bytes VendorCdb(std::uint8_t subcode, std::uint32_t parameter, std::uint32_t length) {
  // Bytes 3..5 overwrite the low qualifier byte with the low 24 bits of parameter, so the
  // qualifier passed to Cdb10 is irrelevant: parameter A8h gives bytes 3..5 = 00 00 A8.
  Bytes cdb = Cdb10(0xFF, subcode, 0, length);
  cdb[3] = static_cast<std::uint8_t>(parameter >> 16);
  cdb[4] = static_cast<std::uint8_t>(parameter >> 8);
  cdb[5] = static_cast<std::uint8_t>(parameter);
  return cdb;
}

sim::SenseCode Result::Sense() const {
  // ASC and ASCQ sit at bytes 12 and 13, so a shorter sense buffer yields a default SenseCode.
  if (answer.sense.size() < 14) {
    return {};
  }
  // Masking keeps only the sense key nibble, dropping flags such as the 0x20 bit that Ili() reads.
  return {static_cast<std::uint8_t>(answer.sense[2] & 0x0F), answer.sense[12], answer.sense[13]};
}

std::uint32_t Result::Information() const {
  if (answer.sense.size() < 7) {
    return 0;
  }
  // Bytes 3..6 form a big-endian word: 00 00 01 F4 gives 500.
  return (std::uint32_t{answer.sense[3]} << 24) | (std::uint32_t{answer.sense[4]} << 16) |
         (std::uint32_t{answer.sense[5]} << 8) | answer.sense[6];
}

Result Read(platform::ScsiDevice& device, const Bytes& cdb, std::size_t in) {
  Result result;
  // Bytes the device does not write stay 0xEE, so a test can tell them from returned data.
  result.data.assign(in, 0xEE);
  result.answer = device.Execute(cdb, platform::DataDirection::FromDevice, result.data);
  return result;
}

Result Write(platform::ScsiDevice& device, const Bytes& cdb, const Bytes& out) {
  Result result;
  // Execute gets a copy of the outgoing bytes; result.data stays empty for writes.
  Bytes copy = out;
  result.answer = device.Execute(cdb, platform::DataDirection::ToDevice, copy);
  return result;
}

Result Exec(platform::ScsiDevice& device, const Bytes& cdb) {
  Result result;
  result.answer = device.Execute(cdb, platform::DataDirection::None, {});
  return result;
}

std::string SenseText(const sim::SenseCode& code) {
  char text[32];
  // Key 5, ASC 24h and ASCQ 00h print as "5/24h/00h", well within 32 bytes.
  std::snprintf(text, sizeof text, "%X/%02Xh/%02Xh", code.key, code.asc, code.ascq);
  return text;
}

sim::VirtualScanner::Options ScannerOptions(sim::Model model, const std::filesystem::path& stateFile) {
  sim::VirtualScanner::Options options;
  options.model = model;
  options.stateFile = stateFile;
  return options;
}

}  // namespace simtest

namespace sim {
// gtest finds PrintTo by argument-dependent lookup in namespace sim and uses it to show SenseCode
// values in failure messages.
void PrintTo(const SenseCode& code, std::ostream* os) {
  *os << simtest::SenseText(code);
}
}  // namespace sim
