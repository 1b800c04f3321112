#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "base/CMsgBuffer.h"
#include "link/CCDB.h"
#include "link/CCommandObject.h"

// Helpers shared by the parts of the command catalogue.
namespace vendor::detail {

// Puts `length` into the CDB's transfer length field; a length that does not
// fit the field throws a text-shaped CCmdError.
void SetLength(CCDB& cdb, std::size_t length);

// Sends `cdb` with a zeroed data-in buffer of `length` bytes and returns the
// answer, which must hold at least `needed` bytes (default: all of them);
// otherwise a text-shaped CCmdError names the operation.
CMsgBuffer ReadAnswer(CCommandObject& device, CCDB cdb, std::size_t length, const char* operation);
CMsgBuffer ReadAnswer(CCommandObject& device, CCDB cdb, std::size_t length, std::size_t needed, const char* operation);

// Sends `cdb` with `data` as data-out, the transfer length set to its size.
void WritePage(CCommandObject& device, CCDB cdb, const CMsgBuffer& data);

// Throws the text-shaped error for an answer of `got` bytes where `needed`
// were expected.
[[noreturn]] void ThrowShortAnswer(const char* operation, std::size_t got, std::size_t needed);

// The 0xFF family: FF 00 ss 00 00 00 00 00 LL 00.
CCDB FamilyCdb(std::uint8_t subCommand, std::uint8_t templateLength);

}  // namespace vendor::detail
