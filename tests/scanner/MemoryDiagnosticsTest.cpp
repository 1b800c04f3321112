// Hexadecimal input and output of the diagnostic windows, the memory dump
// listing and the chunked save of a memory range.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/CMsgBuffer.h"
#include "link/CCmdError.h"
#include "scanner/HexText.h"
#include "scanner/MemoryListing.h"
#include "scanner/MemoryRangeSave.h"
#include "support/TempDir.h"

namespace {

using hextext::HexRule;

// One parser input; an empty expected value means the text must be refused.
struct ParseCase {
  const char* text;
  HexRule rule;
  std::optional<std::uint32_t> expected;
};

TEST(HexText, ParsesTheWindowsAddressTexts) {
  // Under digits only, empty text gives 0, and each digit shifts the value four bits within 32, so
  // "123456789" keeps its last eight digits. The prefix rule drops one leading 0x or 0X and one
  // trailing h or H, then needs at least one digit, so "1000hh" is refused because one h remains.
  const ParseCase cases[] = {
      // The Hardware window: digits only.
      {"ff", HexRule::kDigitsOnly, 0xFF},
      {"1F", HexRule::kDigitsOnly, 0x1F},
      {"1f", HexRule::kDigitsOnly, 0x1F},
      {"", HexRule::kDigitsOnly, 0},
      {"1234", HexRule::kDigitsOnly, 0x1234},
      {"FFFFFFFF", HexRule::kDigitsOnly, 0xFFFFFFFF},
      {"123456789", HexRule::kDigitsOnly, 0x23456789},  // the ninth digit pushes the first out
      {"0x10", HexRule::kDigitsOnly, std::nullopt},
      {"10h", HexRule::kDigitsOnly, std::nullopt},
      {"1 0", HexRule::kDigitsOnly, std::nullopt},
      {" 10", HexRule::kDigitsOnly, std::nullopt},
      {"-1", HexRule::kDigitsOnly, std::nullopt},
      {"G", HexRule::kDigitsOnly, std::nullopt},
      // The dump windows: "0x" and a trailing "h" dropped, never empty.
      {"0x1000", HexRule::kPrefixSuffix, 0x1000},
      {"0X1000", HexRule::kPrefixSuffix, 0x1000},
      {"1000h", HexRule::kPrefixSuffix, 0x1000},
      {"1000H", HexRule::kPrefixSuffix, 0x1000},
      {"1000", HexRule::kPrefixSuffix, 0x1000},
      {"0x1000h", HexRule::kPrefixSuffix, 0x1000},
      {"10 00", HexRule::kPrefixSuffix, std::nullopt},
      {"", HexRule::kPrefixSuffix, std::nullopt},
      {"0x", HexRule::kPrefixSuffix, std::nullopt},
      {"h", HexRule::kPrefixSuffix, std::nullopt},
      {"0xh", HexRule::kPrefixSuffix, std::nullopt},
      {"1000hh", HexRule::kPrefixSuffix, std::nullopt},
      {"h1000", HexRule::kPrefixSuffix, std::nullopt},
  };
  for (const ParseCase& c : cases) {
    // The rule is printed as its number, so a failure names both inputs.
    EXPECT_EQ(hextext::ParseHex(c.text, c.rule), c.expected) << '"' << c.text << "\" rule " << static_cast<int>(c.rule);
  }
}

// Any text either parses to the value of its digits or is refused; no text
// makes the parser read outside it or accept a character it shouldn't.
TEST(HexText, RandomTextsAgreeWithASimpleModel) {
  // A fixed seed keeps the 20000 texts the same on every run; lengths run from 0 to 11, so texts
  // of more than eight digits are covered.
  std::mt19937 random(17);
  const std::string alphabet = "0123456789abcdefABCDEFxXhHg -+";
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 12, ' ');
    for (char& c : text) {
      c = alphabet[random() % alphabet.size()];
    }
    for (const HexRule rule : {HexRule::kDigitsOnly, HexRule::kPrefixSuffix}) {
      std::string digits = text;
      // The model strips prefix and suffix the way the table expects, then calls the rest valid if
      // it holds only hex digits and, under the prefix rule, is not empty.
      if (rule == HexRule::kPrefixSuffix) {
        if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
          digits.erase(0, 2);
        }
        if (!digits.empty() && (digits.back() == 'h' || digits.back() == 'H')) {
          digits.pop_back();
        }
      }
      const bool valid = digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos &&
                         (rule == HexRule::kDigitsOnly || !digits.empty());
      const auto parsed = hextext::ParseHex(text, rule);
      ASSERT_EQ(parsed.has_value(), valid) << '"' << text << '"';
      // Empty digit text is skipped because stoul throws on it; its value 0 is checked by the
      // table test.
      if (valid && !digits.empty()) {
        // Only the last eight digits count, matching the shift-out seen with nine digits.
        const std::string last8 = digits.size() > 8 ? digits.substr(digits.size() - 8) : digits;
        ASSERT_EQ(*parsed, static_cast<std::uint32_t>(std::stoul(last8, nullptr, 16))) << '"' << text << '"';
      }
    }
  }
}

TEST(HexText, FormatsToTheAccessWidth) {
  // DigitsForBits gives two digits per byte of width. FormatHex pads with zeros, uses capitals and
  // drops higher digits, so 0x12345 in four digits is "2345". A width such as 24 bits throws.
  EXPECT_EQ(hextext::FormatHex(0x34, hextext::DigitsForBits(8)), "34");
  EXPECT_EQ(hextext::FormatHex(0x1234, hextext::DigitsForBits(16)), "1234");
  EXPECT_EQ(hextext::FormatHex(0, hextext::DigitsForBits(32)), "00000000");
  EXPECT_EQ(hextext::FormatHex(0xABCDEF01, 8), "ABCDEF01");
  EXPECT_EQ(hextext::FormatHex(0x12345, 4), "2345") << "masked to the width";
  EXPECT_THROW(hextext::DigitsForBits(24), std::invalid_argument);
}

// Bytes first, first + 1 and so on, wrapping past 0xFF through the 8-bit cast.
std::vector<std::uint8_t> Counting(std::size_t size, std::uint8_t first = 0) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(first + i);
  }
  return bytes;
}

TEST(MemoryListing, SixteenValuesALineWithADashInTheMiddle) {
  // Each value is two capital hex digits followed by a separator: a dash after the eighth value of
  // a line, CR LF after the sixteenth and a blank otherwise. The listing ends right after the last
  // value's separator, and empty input gives empty text.
  EXPECT_EQ(BuildMemoryListing(Counting(16)), "00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F\r\n");
  EXPECT_EQ(BuildMemoryListing(Counting(20)), "00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F\r\n10 11 12 13 ")
      << "a dump size of 20: one full line, then four values ending with a blank";
  EXPECT_EQ(BuildMemoryListing(Counting(8, 0xF8)), "F8 F9 FA FB FC FD FE FF-");
  EXPECT_EQ(BuildMemoryListing({}), "");
}

TEST(MemorySave, ChunksOf256ThenTheRestRoundedUpTo32) {
  struct Case {
    std::uint64_t remaining;
    std::size_t read;
    std::size_t keep;
  };
  // With 256 or more remaining, a full 256-byte chunk is read and kept. Below that, the read is
  // the remainder rounded up to a multiple of 32 and only the remainder is kept: 44 reads 64 and
  // keeps 44, and 1 reads 32.
  const Case cases[] = {{300, 256, 256}, {257, 256, 256}, {256, 256, 256}, {44, 64, 44},
                        {32, 32, 32},    {1, 32, 1},      {33, 64, 33}};
  for (const Case& c : cases) {
    const MemoryChunk chunk = NextSaveChunk(0x1000, c.remaining);
    EXPECT_EQ(chunk.readSize, c.read) << c.remaining;
    EXPECT_EQ(chunk.keep, c.keep) << c.remaining;
  }
  // At 0xFFFFFFF0 only 16 addresses remain below 2^32, so the 32-byte rounding is cut to 16.
  EXPECT_EQ(NextSaveChunk(0xFFFFFFF0, 5).readSize, 16u) << "never reads past the top of the address space";
}

TEST(MemorySave, OrdersTheRangeAndProposesItsName) {
  // Ordered swaps the ends so that start is never above end; ByteCount is end minus start, here
  // 0x80 or 128.
  const MemoryRange range = MemoryRange::Ordered(0x100, 0x80);
  EXPECT_EQ(range.start, 0x80u);
  EXPECT_EQ(range.end, 0x100u);
  EXPECT_EQ(range.ByteCount(), 128u);
  // The name is start and end as eight capital hex digits joined by an underscore.
  EXPECT_EQ(ProposedSaveFileName(range), "00000080_00000100.dat");
  EXPECT_EQ(ProposedSaveFileName({0xABCDEF00, 0xFFFFFFFF}), "ABCDEF00_FFFFFFFF.dat");
}

// A memory of counting bytes that records every read and can fail one.
class FakeMemory {
 public:
  struct Read {
    std::uint32_t address;
    std::size_t size;
    friend bool operator==(const Read&, const Read&) = default;
  };

  MemoryReader Reader() {
    // The lambda captures this, so the FakeMemory must outlive every reader it hands out. Each
    // read is logged before the failure check, so a failed read still counts.
    return [this](std::uint32_t address, CMsgBuffer& buffer) {
      reads.push_back({address, buffer.Size()});
      // failAtRead counts reads from one, so 3 fails the third read.
      if (failAtRead && reads.size() == *failAtRead) {
        throw CCmdError(std::string("Memory read failed"));
      }
      for (std::size_t i = 0; i < buffer.Size(); ++i) {
        // Byte value (address + i) * 7 truncated to 8 bits, so every address has a value that
        // Expected can recompute.
        buffer.SetByte(i, static_cast<std::uint8_t>((address + i) * 7));
      }
    };
  }
  static std::vector<std::uint8_t> Expected(std::uint32_t start, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
      bytes[i] = static_cast<std::uint8_t>((start + i) * 7);
    }
    return bytes;
  }

  std::vector<Read> reads;
  std::optional<std::size_t> failAtRead;
};

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  // Reads the whole file in binary mode; a file that cannot be opened gives no bytes.
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class MemorySaveFile : public ::testing::Test {
 protected:
  std::size_t FilesInFolder() const {
    // Counts every entry in the temporary folder, which shows whether a temporary file was left
    // behind.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}));
  }
  testsupport::TempDir dir_;
  FakeMemory memory_;
};

TEST_F(MemorySaveFile, ThreeHundredBytesAreReadAs256And64Of44Written) {
  const auto path = dir_.Path() / "m.dat";
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  // For 300 bytes, a 256-byte chunk is read at 0x2000, then the 44 remaining are read as 64 at
  // 0x2100 with 44 written. Progress reports the written count and the total after each chunk.
  SaveMemoryRange(memory_.Reader(), {0x2000, 0x2000 + 300}, path,
                  [&](std::uint64_t written, std::uint64_t total) { progress.emplace_back(written, total); });
  EXPECT_EQ(memory_.reads, (std::vector<FakeMemory::Read>{{0x2000, 256}, {0x2100, 64}}));
  EXPECT_EQ(FileBytes(path), FakeMemory::Expected(0x2000, 300));
  EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{256, 300}, {300, 300}}));
  EXPECT_EQ(FilesInFolder(), 1u) << "no temporary file left behind";
}

TEST_F(MemorySaveFile, AFailedReadLeavesNoFileAndKeepsAnOldOne) {
  const auto fresh = dir_.Path() / "fresh.dat";
  // With 256-byte reads over 1024 bytes, two reads succeed and the third throws, so the save fails
  // partway.
  memory_.failAtRead = 3;
  EXPECT_THROW(SaveMemoryRange(memory_.Reader(), {0, 1024}, fresh), CCmdError);
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(FilesInFolder(), 0u);

  const auto old = dir_.Path() / "old.dat";
  std::ofstream(old) << "previous dump";
  // failAtRead stays 3, so after clearing the log the third read of this save fails too.
  memory_.reads.clear();
  EXPECT_THROW(SaveMemoryRange(memory_.Reader(), {0, 1024}, old), CCmdError);
  // The old file keeps its bytes, and no other file appears beside it.
  EXPECT_EQ(FileBytes(old),
            (std::vector<std::uint8_t>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 'd', 'u', 'm', 'p'}));
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(MemorySaveFile, AnEmptyRangeCreatesNoFileAndReadsNothing) {
  const auto path = dir_.Path() / "empty.dat";
  // Start equal to end is a range of zero bytes.
  SaveMemoryRange(memory_.Reader(), {0x500, 0x500}, path);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(memory_.reads.empty());
}

TEST_F(MemorySaveFile, AFileThatCannotBeCreatedIsReportedBeforeAnythingIsRead) {
  // The parent folder does not exist, so the file error must come before the first read.
  EXPECT_THROW(SaveMemoryRange(memory_.Reader(), {0, 16}, dir_.Path() / "missing" / "m.dat"), MemorySaveFileError);
  EXPECT_TRUE(memory_.reads.empty());
}

}  // namespace
