#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "base/CMsgBuffer.h"

// One failed scanner command, or a fault that an operation found in the data
// it got. Thrown by value, caught by const reference; copyable, and also a
// message of kind 4 so that a worker can hand it to a window.
//
// Its bytes have one of three shapes:
//   SCSI record (80 bytes): the pass-through request block. Byte 1 request
//     status (1 done, 4 done with error), 22 adapter status, 23 target
//     status, 48..63 the CDB, 64..79 the sense data.
//   code (4 bytes): a 32-bit code.
//   text (0 bytes): the message text carries the fault.
class CCmdError : public CMsgBuffer, public std::exception {
 public:
  static constexpr std::size_t kRecordSize = 80;
  static constexpr std::size_t kStatusOffset = 1;
  static constexpr std::size_t kAdapterStatusOffset = 22;
  static constexpr std::size_t kTargetStatusOffset = 23;
  static constexpr std::size_t kCdbOffset = 48;
  static constexpr std::size_t kCdbSize = 16;
  static constexpr std::size_t kSenseOffset = 64;
  static constexpr std::size_t kSenseSize = 16;
  static constexpr std::uint8_t kStatusDone = 1;
  static constexpr std::uint8_t kStatusDoneWithError = 4;
  static constexpr std::uint8_t kStatusNoDevice = 0x82;  // the pass-through found no device

  using RequestBlock = std::array<std::uint8_t, kRecordSize>;
  using SenseData = std::array<std::uint8_t, kSenseSize>;

  // From a pass-through request block: its 80 bytes unchanged.
  explicit CCmdError(const RequestBlock& requestBlock);
  // From sense data as a still-image driver returns it (any length; bytes
  // past 16 are dropped, missing bytes read as 0): an 80-byte record with
  // request status 4 and the sense bytes at 64.
  CCmdError(const std::uint8_t* sense, std::size_t length);
  // From a 32-bit code: a 4-byte record.
  explicit CCmdError(std::uint32_t code);
  // From a text: no bytes, the text is the message.
  explicit CCmdError(std::string text);

  // The scanner went away (unplugged, switched off) or never answered: a
  // text that tells the operator what to check.
  static CCmdError ScannerNotAnswering();
  static constexpr const char* kScannerNotAnsweringText =
      "The scanner does not answer. Check that its cable is connected and that it is switched on.";

  // A request block of any length: truncated or zero-padded to 80 bytes.
  static CCmdError FromRequestBlock(const std::uint8_t* block, std::size_t length);

  int GetKind() const override { return kMessageCmdError; }
  // The operator message in English, without localisation.
  const char* what() const noexcept override;

  bool IsScsiError() const { return Size() == kRecordSize; }
  bool IsCode() const { return Size() == 4; }
  std::uint32_t Code() const { return IsCode() ? GetU32(0) : 0; }

  std::uint8_t RequestStatus() const { return IsScsiError() ? GetByte(kStatusOffset) : 0; }
  std::uint8_t AdapterStatus() const { return IsScsiError() ? GetByte(kAdapterStatusOffset) : 0; }
  std::uint8_t TargetStatus() const { return IsScsiError() ? GetByte(kTargetStatusOffset) : 0; }

  // Sense bytes 64..79 of a SCSI record; 16 zero bytes for any other shape.
  SenseData Sense() const;
  std::uint8_t SenseKey() const { return Sense()[2] & 0x0F; }
  std::uint8_t Asc() const { return Sense()[12]; }
  std::uint8_t Ascq() const { return Sense()[13]; }
  std::uint16_t AscAscq() const { return static_cast<std::uint16_t>(Asc() * 256 + Ascq()); }
  // Sense bytes 3..6: the residue of a short read.
  std::uint32_t Information() const;
  // The incorrect-length indicator (sense byte 2, bit 5) of a SCSI record.
  bool Ili() const { return IsScsiError() && (Sense()[2] & 0x20) != 0; }

  bool Matches(std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq) const;
  bool Matches(std::uint8_t senseKey, std::uint16_t ascAscq) const;

  const std::string& MessageText() const { return messageText_; }
  const std::string& DetailText() const { return detailText_; }
  void SetDetailText(std::string detail);

  // The operator message, localised.
  std::string GetErrorText() const;

 private:
  std::string messageText_;
  std::string detailText_;
  mutable std::string whatText_;
};

// The operator message of an error (see CCmdError::GetErrorText).
std::string GetErrorText(const CCmdError& error);
