#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/CMessage.h"
#include "srecord/SRecordError.h"

// An address range of the scanner's memory with its bytes. The firmware
// load cuts an S-record file into flash blocks with it, the flash writing of
// adjustment data holds and compares ranges with it, and it travels through
// the message queues as a message of kind 6.
//
// A record read from an S1, S2 or S3 line keeps the line's data field as
// text; DecodeData() turns it into bytes and checks the line before anything
// may use them.
class CAddressData : public CMessage {
 public:
  // The longest S1/S2/S3 line: type and count, then at most 0xFF bytes
  // (address, data and checksum) as two digits each.
  static constexpr std::size_t kMaxLineLength = 4 + 2 * 0xFF;

  // An empty record: address 0, no bytes, no data text.
  explicit CAddressData(bool decoded = false);
  // `length` bytes copied from `data`, or all 0xFF (erased flash) when
  // `data` is null. Decoded when data was given and the length is not 0.
  CAddressData(std::uint32_t address, const std::uint8_t* data, std::uint32_t length);
  CAddressData(std::uint32_t address, std::span<const std::uint8_t> data);
  // Takes the address and the bytes of `other`, nothing of its line.
  CAddressData(const CAddressData& other);
  CAddressData& operator=(const CAddressData&) = delete;
  CAddressData(CAddressData&&) noexcept = default;
  CAddressData& operator=(CAddressData&&) noexcept = default;
  ~CAddressData() override = default;

  int GetKind() const override { return kMessageAddressData; }

  // Fills the record from one S-record line without its line end. Never
  // fails. Lines other than S1, S2 and S3 (header, count and end records,
  // blank or foreign lines) give an empty record that DecodeData() accepts.
  // An S1/S2/S3 line that cannot be read gives an empty record that
  // DecodeData() refuses with the reason. `lineNumber` (1-based) goes into
  // every error about this record.
  void ParseLine(std::string_view line, int lineNumber = 0);

  // Decodes the data text into the bytes and checks the line: hexadecimal
  // digits, byte count and checksum. Throws SRecordError naming the line
  // and the fault; the record then keeps no bytes and refuses again on every
  // later call. Does nothing for a record that is decoded already or did not
  // come from an S1/S2/S3 line.
  void DecodeData();

  std::uint32_t GetAddress() const { return address_; }
  std::uint32_t GetLength() const { return static_cast<std::uint32_t>(bytes_.size()); }
  std::span<const std::uint8_t> GetData() const { return bytes_; }
  // For filling the range in place (reading flash into it).
  std::span<std::uint8_t> GetMutableData() { return bytes_; }
  // Data bytes the line holds: data text length / 2, rounded towards zero.
  int GetTextByteCount() const { return dataTextLength_ / 2; }
  std::uint32_t GetOffsetOf(std::uint32_t address) const { return address - address_; }

  // One's complement of the data bytes' sum that the line's checksum demands.
  std::uint8_t GetCheckByte() const { return checkByte_; }
  std::string_view GetDataText() const { return dataText_; }
  int GetDataTextLength() const { return dataTextLength_; }
  bool IsDecoded() const { return decoded_; }
  int GetLineNumber() const { return lineNumber_; }
  // True for a record of an S1/S2/S3 line that DecodeData() has not yet
  // accepted: its bytes must not be used.
  bool IsPendingDecode() const { return recordType_ != 0 && !decoded_; }

 private:
  struct LineDefect {
    SRecordProblem problem;
    std::size_t column;  // 1-based column of the offending character, or the line's length
    char character;
  };

  void NoteDefect(SRecordProblem problem, std::size_t column, char character);
  [[noreturn]] void ThrowDefect(const LineDefect& defect) const;
  [[noreturn]] void Throw(SRecordProblem problem, const std::string& detail) const;
  std::size_t AddressDigits() const { return 2 * (recordType_ + 1u); }

  std::uint32_t address_ = 0;
  std::uint8_t checkByte_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::string dataText_;
  bool decoded_ = false;
  int dataTextLength_ = 0;

  // What the line said, kept for DecodeData() and its error texts.
  int lineNumber_ = 0;
  int recordType_ = 0;  // 1, 2 or 3 for an S1, S2 or S3 line, else 0
  std::uint8_t count_ = 0;
  std::uint8_t checksum_ = 0;
  std::optional<LineDefect> defect_;
};

// Bytes shared by the two ranges; start and end are compared as unsigned
// 32-bit addresses. 0 when the ranges do not overlap or only touch.
std::uint32_t GetOverlapLength(const CAddressData& a, const CAddressData& b);

// Copies the bytes of `source` that lie in the range of `destination` to
// their place there. Returns the number of bytes copied.
std::uint32_t CopyOverlap(CAddressData& destination, const CAddressData& source);

// True when the first n bytes of both records are equal, n being the
// smaller of the two lengths.
bool IsEqualData(const CAddressData& a, const CAddressData& b);
