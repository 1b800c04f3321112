// Firmware files come from outside and are written into the scanner's
// flash: reading one must cope with any bytes, and a line is accepted only
// when it is exactly a well-formed S1, S2 or S3 record.
//
// Input: the first byte picks the chunk size for the line splitter, the rest
// is the file's text.

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "srecord/CAddressData.h"
#include "srecord/CAddressDataList.h"
#include "srecord/SRecordError.h"
#include "srecord/SRecordLineSplitter.h"

namespace {

// Trapping turns a broken invariant into a crash that the fuzzer records together with its input.
void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

// The cast to unsigned char keeps toupper defined for bytes above 0x7F.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (auto& character : upper) {
    character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
  }
  return upper;
}

// The line a decoded record must have come from, in upper case.
std::string Rebuild(char type, const CAddressData& record) {
  // Address width in bytes from the record type: '1' gives 2, '2' gives 3, '3' gives 4.
  const int addressBytes = type - '0' + 1;
  const auto data = record.GetData();
  // The count byte covers the address, the data and the checksum. An S1 record with 3 data bytes
  // has 2 + 3 + 1 = 6, written as "06".
  const unsigned count = static_cast<unsigned>(addressBytes) + static_cast<unsigned>(data.size()) + 1;
  unsigned sum = count;
  char field[8];
  std::string line = std::string("S") + type;
  std::snprintf(field, sizeof field, "%02X", count);
  line += field;
  for (int index = addressBytes - 1; index >= 0; --index) {
    const unsigned byte = (record.GetAddress() >> (8 * index)) & 0xFFu;
    sum += byte;
    std::snprintf(field, sizeof field, "%02X", byte);
    line += field;
  }
  for (const auto byte : data) {
    sum += byte;
    std::snprintf(field, sizeof field, "%02X", byte);
    line += field;
  }
  // The checksum is the one's complement of the low byte of the sum over the count, address and
  // data bytes; a sum of 0x1A3 gives ~0xA3, which is 0x5C.
  std::snprintf(field, sizeof field, "%02X", ~sum & 0xFFu);
  return line + field;
}

// Decodes a record that has been parsed but not yet decoded. Only lines starting with S1, S2 or S3
// wait for decoding. A refused line must leave the record untouched and be refused again for the
// same problem. An accepted data line must rebuild to exactly the input in upper case, so any
// stray or missing character has to cause a refusal.
void CheckLine(std::string_view line, CAddressData& record) {
  const bool dataLine = line.size() >= 2 && line[0] == 'S' && line[1] >= '1' && line[1] <= '3';
  Require(record.IsPendingDecode() == dataLine);
  Require(record.GetLength() == 0);
  try {
    record.DecodeData();
  } catch (const SRecordError& error) {
    Require(dataLine);
    Require(record.GetLength() == 0 && !record.IsDecoded() && record.IsPendingDecode());
    Require(error.LineNumber() == record.GetLineNumber());
    bool refusedAgain = false;
    try {
      record.DecodeData();
    } catch (const SRecordError& again) {
      refusedAgain = again.Problem() == error.Problem();
    }
    Require(refusedAgain);
    return;
  }
  Require(!record.IsPendingDecode());
  if (!dataLine) {
    // Lines that are not data lines decode to an empty record at address 0.
    Require(record.GetAddress() == 0 && record.GetTextByteCount() == 0 && record.GetLength() == 0);
    return;
  }
  Require(record.GetLength() == static_cast<std::uint32_t>(record.GetTextByteCount()));
  Require(Upper(line) == Rebuild(line[1], record));
}

// The same bytes read through a file, as the firmware load reads them.
void CheckLoad(std::string_view text, const std::vector<std::string>& lines) {
  // The memory file is created once per process and reused: each input truncates it and writes the
  // text anew. If it cannot be created, only this load check is skipped.
  static const int file = ::memfd_create("srecord", 0);
  if (file < 0) {
    return;
  }
  Require(::ftruncate(file, 0) == 0);
  Require(::pwrite(file, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
  CAddressDataList list;
  const std::size_t total = list.Load("/proc/self/fd/" + std::to_string(file));
  // The loader must keep one record for each line the splitter gave, including lines it cannot
  // decode.
  Require(list.GetCount() == lines.size());

  std::size_t expectedTotal = 0;
  std::size_t index = 0;
  // The block is 0x100 bytes with no data. The first decoded record with data moves it to that
  // record's 256-byte page, so address 0x1234 gives a block at 0x1200.
  CAddressData block(0, nullptr, 0x100);
  for (auto& record : list) {
    CAddressData reference(false);
    reference.ParseLine(lines[index], static_cast<int>(index + 1));
    ++index;
    Require(record->GetLineNumber() == static_cast<int>(index));
    Require(record->GetAddress() == reference.GetAddress());
    Require(record->GetDataText() == reference.GetDataText());
    Require(record->GetCheckByte() == reference.GetCheckByte());
    expectedTotal += static_cast<std::size_t>(reference.GetTextByteCount());
    try {
      record->DecodeData();
    } catch (const SRecordError&) {
      continue;
    }
    // Cut the decoded records into a block around the first one.
    if (block.GetAddress() == 0 && record->GetLength() > 0) {
      block = CAddressData(record->GetAddress() & ~0xFFu, nullptr, 0x100);
    }
    const std::uint32_t overlap = GetOverlapLength(block, *record);
    Require(CopyOverlap(block, *record) == overlap);
    Require(overlap <= record->GetLength() && overlap <= block.GetLength());
  }
  // The total Load reports must equal the sum of the text byte counts that the reference parses
  // found, including those of records that later fail to decode.
  Require(total == expectedTotal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // The chunk size runs from 1 to 64 bytes.
  const std::size_t chunkSize = 1 + data[0] % 64;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string> whole;
  std::vector<std::string> chunked;
  // Splitting the whole text in one call and splitting it in chunks must give the same lines,
  // which checks that a line cut across Feed calls is carried over intact.
  SRecordLineSplitter wholeSplitter(CAddressData::kMaxLineLength);
  wholeSplitter.Feed(text, [&](std::string_view line) { whole.emplace_back(line); });
  wholeSplitter.Finish([&](std::string_view line) { whole.emplace_back(line); });
  SRecordLineSplitter chunkSplitter(CAddressData::kMaxLineLength);
  for (std::size_t at = 0; at < text.size(); at += chunkSize) {
    chunkSplitter.Feed(text.substr(at, chunkSize), [&](std::string_view line) { chunked.emplace_back(line); });
  }
  chunkSplitter.Finish([&](std::string_view line) { chunked.emplace_back(line); });
  Require(whole == chunked);

  int lineNumber = 0;
  for (const auto& line : whole) {
    // However long the input line, the splitter's output stays within the maximum line length plus
    // two.
    Require(line.size() <= CAddressData::kMaxLineLength + 2);
    CAddressData record(false);
    record.ParseLine(line, ++lineNumber);
    CheckLine(line, record);
  }

  CheckLoad(text, whole);
  return 0;
}
