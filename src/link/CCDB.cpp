/*
 * Reads and writes the transfer length at the offset the CDB's size selects: byte 4 for six bytes,
 * otherwise bytes 6..8.
 */
#include "link/CCDB.h"

CCDB::CCDB(const std::uint8_t* templateBytes, std::size_t length) : CMsgBuffer(templateBytes, length) {}

void CCDB::SetTransferLength(std::uint32_t length) {
  if (IsSixByte()) {
    SetByte(4, length);
  } else {
    SetU24(6, length);
  }
}

std::uint32_t CCDB::TransferLength() const {
  return IsSixByte() ? GetByte(4) : GetU24(6);
}
