/*
 * Parses S1, S2 and S3 lines of an S-record file into address ranges in two steps. ParseLine
 * checks the fixed fields, keeps the data text and notes only the first defect; DecodeData later
 * throws that defect, or converts the data to bytes and checks the count and checksum. A record
 * built from bytes, or copied from one that holds bytes, counts as decoded. The free functions
 * compare or copy the overlapping parts of two records, and RequireDecoded stops them on a record
 * still pending decode.
 */
#include "srecord/CAddressData.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Value of a hexadecimal digit of either case, -1 for any other character.
constexpr std::array<std::int8_t, 256> MakeHexTable() {
  // Value-initialised and then filled with -1, so only the ten digits and A to F in both cases get
  // a value; it is built at compile time.
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int digit = 0; digit < 10; ++digit) {
    table['0' + digit] = static_cast<std::int8_t>(digit);
  }
  for (int letter = 0; letter < 6; ++letter) {
    table['A' + letter] = static_cast<std::int8_t>(10 + letter);
    table['a' + letter] = static_cast<std::int8_t>(10 + letter);
  }
  return table;
}
constexpr std::array<std::int8_t, 256> kHexValue = MakeHexTable();

int HexValue(char character) {
  return kHexValue[static_cast<unsigned char>(character)];
}

// Reads a field of hexadecimal digits. A character that is not a digit
// counts as all ones, so every bit from its position upwards ends up set.
// Returns the index of the first bad character, or npos.
std::size_t ReadHexField(std::string_view field, std::uint32_t& value) {
  std::size_t firstBad = std::string_view::npos;
  value = 0;
  for (std::size_t index = 0; index < field.size(); ++index) {
    const int digit = HexValue(field[index]);
    if (digit < 0) {
      // For "1G3": 1 is read, G sets all ones and index 1 as firstBad, and 3 gives (0xFFFFFFFF <<
      // 4) | 3 = 0xFFFFFFF3, so the later digits shift the ones upward.
      value = 0xFFFFFFFFu;
      if (firstBad == std::string_view::npos) {
        firstBad = index;
      }
    } else {
      value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
  }
  return firstBad;
}

std::uint8_t SumOfAddressBytes(std::uint32_t address) {
  // The shifts are not masked, but only the low byte of the sum is kept, so it equals the four
  // bytes summed mod 256; 0x12345678 gives 0x12 + 0x34 + 0x56 + 0x78 = 0x114, which becomes 0x14.
  return static_cast<std::uint8_t>((address >> 24) + (address >> 16) + (address >> 8) + address);
}

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

std::string Quoted(char character) {
  const auto code = static_cast<unsigned char>(character);
  // Printable ASCII is shown in quotes and anything else as an escape, so a tab prints as \x09.
  if (code >= 0x20 && code < 0x7F) {
    return std::string("'") + character + "'";
  }
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", code);
  return text;
}

std::string NotADigit(const char* field, char character, std::size_t column) {
  return std::string(field) + " has " + Quoted(character) + " at column " + std::to_string(column) +
         ", which is not a hexadecimal digit";
}

std::uint32_t CheckedLength(std::size_t length) {
  // A span longer than 32 bits can count throws rather than being truncated to a wrong length.
  if (length > 0xFFFFFFFFu) {
    throw std::length_error("address range record larger than the 32-bit address space");
  }
  return static_cast<std::uint32_t>(length);
}

void RequireDecoded(const CAddressData& record) {
  if (record.IsPendingDecode()) {
    throw std::logic_error("address range record of line " + std::to_string(record.GetLineNumber()) +
                           " used before DecodeData()");
  }
}

}  // namespace

CAddressData::CAddressData(bool decoded) : decoded_(decoded) {}

CAddressData::CAddressData(std::uint32_t address, const std::uint8_t* data, std::uint32_t length)
    : address_(address), decoded_(data != nullptr && length != 0) {
  if (data != nullptr) {
    bytes_.assign(data, data + length);
  } else {
    bytes_.assign(length, 0xFF);
  }
}

CAddressData::CAddressData(std::uint32_t address, std::span<const std::uint8_t> data)
    : CAddressData(address, data.data(), CheckedLength(data.size())) {}

CAddressData::CAddressData(const CAddressData& other)
    : CMessage(other), address_(other.address_), decoded_(!other.bytes_.empty()) {
  bytes_ = other.bytes_;
}

void CAddressData::NoteDefect(SRecordProblem problem, std::size_t column, char character) {
  // Only the first defect is kept; the fields are checked in the order count, address, checksum,
  // so the leftmost problem is reported.
  if (!defect_) {
    defect_ = LineDefect{problem, column, character};
  }
}

void CAddressData::ParseLine(std::string_view line, int lineNumber) {
  *this = CAddressData(false);
  lineNumber_ = lineNumber;

  // Only S1, S2 and S3 carry data. Header (S0), count (S5, S6) and end
  // records (S7 to S9), blank and foreign lines stay empty records.
  if (line.size() < 2 || line[0] != 'S' || line[1] < '1' || line[1] > '3') {
    return;
  }
  recordType_ = line[1] - '0';
  const std::size_t addressDigits = AddressDigits();
  // The minimum is S, type, two count digits, the address digits and two checksum digits; if
  // AddressDigits() is 4, that is 10 characters.
  if (line.size() < 6 + addressDigits) {
    NoteDefect(SRecordProblem::kLineTooShort, line.size(), '\0');
    return;
  }
  if (line.size() > kMaxLineLength) {
    NoteDefect(SRecordProblem::kLineTooLong, line.size(), '\0');
    return;
  }

  std::uint32_t count = 0;
  if (const auto bad = ReadHexField(line.substr(2, 2), count); bad != std::string_view::npos) {
    // Columns are 1-based: a bad first count digit is at line index 2, reported as column 3.
    NoteDefect(SRecordProblem::kBadCount, 3 + bad, line[2 + bad]);
  }

  std::uint32_t address = 0;
  if (const auto bad = ReadHexField(line.substr(4, addressDigits), address); bad != std::string_view::npos) {
    NoteDefect(SRecordProblem::kBadAddress, 5 + bad, line[4 + bad]);
    // For S1 and S2 parsing goes on with the bad address, whose ones-filled high bits lie beyond
    // the record type's 16 or 24-bit width.
    if (recordType_ == 3) {
      // A 32-bit address has no spare bits to push a bad digit out of the
      // flash's range, so the line gives no range at all.
      return;
    }
  }

  std::uint32_t checksum = 0;
  // The checksum is always the last two characters, whatever the count field says.
  const std::size_t checksumAt = line.size() - 2;
  if (const auto bad = ReadHexField(line.substr(checksumAt, 2), checksum); bad != std::string_view::npos) {
    NoteDefect(SRecordProblem::kBadChecksumField, checksumAt + 1 + bad, line[checksumAt + bad]);
  }

  address_ = address;
  count_ = static_cast<std::uint8_t>(count);
  checksum_ = static_cast<std::uint8_t>(checksum);
  // checkByte_ is count plus checksum plus address bytes mod 256. DecodeData accepts the record
  // when this equals ~sum of the data, which holds exactly when count, address, data and checksum
  // bytes together sum to 0xFF.
  checkByte_ = static_cast<std::uint8_t>(count_ + checksum_ + SumOfAddressBytes(address));
  // Line length minus S, type, count (4 characters), the address digits and the 2 checksum
  // characters; the count field is compared with this only in DecodeData.
  dataTextLength_ = static_cast<int>(line.size() - addressDigits - 6);
  dataText_.assign(line.substr(4 + addressDigits, static_cast<std::size_t>(dataTextLength_)));
}

void CAddressData::Throw(SRecordProblem problem, const std::string& detail) const {
  throw SRecordError(problem, lineNumber_, "S" + std::to_string(recordType_) + " record: " + detail);
}

void CAddressData::ThrowDefect(const LineDefect& defect) const {
  // Each Throw call throws, so no case falls through to the next.
  switch (defect.problem) {
    case SRecordProblem::kLineTooShort:
      Throw(defect.problem, "line too short (" + std::to_string(defect.column) + " characters, at least " +
                                std::to_string(6 + AddressDigits()) + " needed)");
    case SRecordProblem::kLineTooLong:
      Throw(defect.problem,
            "line longer than any S-record can be (more than " + std::to_string(kMaxLineLength) + " characters)");
    case SRecordProblem::kBadCount:
      Throw(defect.problem, NotADigit("byte count", defect.character, defect.column));
    case SRecordProblem::kBadAddress:
      Throw(defect.problem, NotADigit("address", defect.character, defect.column));
    case SRecordProblem::kBadChecksumField:
      Throw(defect.problem, NotADigit("checksum", defect.character, defect.column));
    default:
      Throw(defect.problem, "unreadable line");
  }
}

void CAddressData::DecodeData() {
  // Records that are already decoded, and type 0 records (non-data lines or records never parsed),
  // return without a check.
  if (decoded_ || recordType_ == 0) {
    return;
  }
  // Parse defects surface here, at the first decode, with the column and character noted by
  // ParseLine.
  if (defect_) {
    ThrowDefect(*defect_);
  }
  if (dataText_.size() % 2 != 0) {
    Throw(SRecordProblem::kOddDataLength,
          "data field has an odd number of hexadecimal digits (" + std::to_string(dataText_.size()) + ")");
  }

  std::vector<std::uint8_t> bytes(dataText_.size() / 2);
  std::uint8_t sum = 0;
  // The data text starts at line index 4 + AddressDigits(), which is this 1-based column.
  const std::size_t firstDataColumn = 5 + AddressDigits();
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    const char high = dataText_[2 * index];
    const char low = dataText_[2 * index + 1];
    const int highValue = HexValue(high);
    const int lowValue = HexValue(low);
    if (highValue < 0) {
      Throw(SRecordProblem::kBadDataCharacter, NotADigit("data", high, firstDataColumn + 2 * index));
    }
    if (lowValue < 0) {
      Throw(SRecordProblem::kBadDataCharacter, NotADigit("data", low, firstDataColumn + 2 * index + 1));
    }
    bytes[index] = static_cast<std::uint8_t>((highValue << 4) | lowValue);
    sum = static_cast<std::uint8_t>(sum + bytes[index]);
  }

  // The count covers address, data and checksum. The data text is taken
  // from the line's length, so a count that disagrees means a cut or
  // joined line.
  const std::size_t expectedCount = AddressDigits() / 2 + bytes.size() + 1;
  // An S1 record with 4 address digits and 16 data bytes expects 2 + 16 + 1 = 19, that is 0x13.
  if (count_ != expectedCount) {
    Throw(SRecordProblem::kCountMismatch, "byte count " + Hex2(count_) + " does not match the line, which holds " +
                                              Hex2(static_cast<unsigned>(expectedCount)) +
                                              " bytes of address, data and checksum");
  }
  const auto onesComplement = static_cast<std::uint8_t>(~sum);
  if (onesComplement != checkByte_) {
    // needed is the checksum this line would require: the complement of count, address bytes and
    // data summed mod 256.
    const auto needed = static_cast<std::uint8_t>(~(count_ + SumOfAddressBytes(address_) + sum));
    Throw(SRecordProblem::kChecksumMismatch,
          "checksum " + Hex2(checksum_) + " does not match the line's bytes, which need " + Hex2(needed));
  }

  // The bytes are stored only after every check has passed, so a throw leaves the record pending
  // and without bytes.
  bytes_ = std::move(bytes);
  decoded_ = true;
}

std::uint32_t GetOverlapLength(const CAddressData& a, const CAddressData& b) {
  RequireDecoded(a);
  RequireDecoded(b);
  const std::uint32_t start = std::max(a.GetAddress(), b.GetAddress());
  // a at 0x100 with length 0x20 and b at 0x110 with length 0x40 give start 0x110 and end 0x120, an
  // overlap of 0x10.
  const std::uint32_t end = std::min(a.GetAddress() + a.GetLength(), b.GetAddress() + b.GetLength());
  // Ranges that only touch or do not meet give 0.
  return start < end ? end - start : 0;
}

std::uint32_t CopyOverlap(CAddressData& destination, const CAddressData& source) {
  const std::uint32_t length = GetOverlapLength(destination, source);
  if (length == 0) {
    return 0;
  }
  const std::uint32_t start = std::max(destination.GetAddress(), source.GetAddress());
  // Each side's offset comes from its own start address; only the overlapping bytes change, and
  // the rest of the destination stays as it was.
  const auto from = source.GetData().subspan(source.GetOffsetOf(start), length);
  const auto to = destination.GetMutableData().subspan(destination.GetOffsetOf(start), length);
  std::memcpy(to.data(), from.data(), length);
  return length;
}

bool IsEqualData(const CAddressData& a, const CAddressData& b) {
  RequireDecoded(a);
  RequireDecoded(b);
  // Only the common prefix counted from each record's own start is compared, whatever the
  // addresses; when either record is empty, the two compare equal.
  const std::size_t length = std::min(a.GetLength(), b.GetLength());
  return length == 0 || std::memcmp(a.GetData().data(), b.GetData().data(), length) == 0;
}
