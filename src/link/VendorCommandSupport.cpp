/*
 * Holds the shared steps of the command catalogue. These set a CDB's transfer length, send the CDB
 * with a data-in or data-out buffer through the device object, and turn a too-short answer into a
 * CCmdError with a readable message.
 */
#include "link/VendorCommandSupport.h"

#include <string>

#include "link/CCmdError.h"

namespace vendor::detail {

void SetLength(CCDB& cdb, std::size_t length) {
  // A six-byte CDB holds the length in one byte, up to 255; the longer forms take up to 0xFFFFFF.
  const std::size_t limit = cdb.IsSixByte() ? 0xFF : 0xFFFFFF;
  if (length > limit) {
    throw CCmdError("Transfer length " + std::to_string(length) + " does not fit the command.");
  }
  cdb.SetTransferLength(static_cast<std::uint32_t>(length));
}

[[noreturn]] void ThrowShortAnswer(const char* operation, std::size_t got, std::size_t needed) {
  throw CCmdError(std::string("Short answer from the scanner: ") + operation + " gave " + std::to_string(got) + " of " +
                  std::to_string(needed) + " bytes.");
}

CMsgBuffer ReadAnswer(CCommandObject& device, CCDB cdb, std::size_t length, const char* operation) {
  return ReadAnswer(device, std::move(cdb), length, length, operation);
}

CMsgBuffer ReadAnswer(CCommandObject& device, CCDB cdb, std::size_t length, std::size_t needed, const char* operation) {
  SetLength(cdb, length);
  CMsgBuffer answer(length);
  device.ReadData(cdb, answer);
  // needed can be below length, so an answer may come back shorter than asked for and still pass.
  if (answer.Size() < needed) {
    ThrowShortAnswer(operation, answer.Size(), needed);
  }
  return answer;
}

void WritePage(CCommandObject& device, CCDB cdb, const CMsgBuffer& data) {
  SetLength(cdb, data.Size());
  device.WriteData(cdb, data);
}

// The sub-command lands in byte 2 and the length in byte 8, the two bytes NameOf matches for this
// family.
CCDB FamilyCdb(std::uint8_t subCommand, std::uint8_t templateLength) {
  return CCDB{0xFF, 0x00, subCommand, 0x00, 0x00, 0x00, 0x00, 0x00, templateLength, 0x00};
}

}  // namespace vendor::detail
