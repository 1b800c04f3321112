// Cross-checks of the S-record reader against srec_cat: the files are made
// by srec_cat, and every byte our reader places is compared with the binary
// image srec_cat makes of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FirmwareLoadSrecCat.h"
#include "srecord/CAddressDataList.h"
#include "srecord/SRecordError.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using firmtest::FindOnPath;

// Runs srec_cat with the arguments (no shell); its messages go to `log`.
int RunSrecCat(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
  // Being static, the lookup runs once and is reused by every call. The fixtures skip their tests
  // when it comes back empty.
  static const std::string program = FindOnPath("srec_cat");
  return firmtest::RunProgram(program, arguments, log, log);
}

// Upper-case hex with a 0x prefix, e.g. 0x1FFF8 becomes "0x1FFF8". This form is passed to
// srec_cat's -offset, -fill, -crop and start-address options.
std::string Hex(std::uint32_t value) {
  std::ostringstream text;
  text << "0x" << std::hex << std::uppercase << value;
  return text.str();
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // Binary mode and istreambuf_iterator keep every byte, including CR and 0x1A, untranslated.
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Covers [address, address + length). The end is address + length, one past the last byte.
struct Segment {
  std::uint32_t address;
  std::uint32_t length;
};

// Controls which hex digits Respell lower-cases, to check that the reader accepts lower-case hex
// digits.
enum class Spelling { kAsMade, kLowerCaseData, kLowerCaseAll };

struct PeerCase {
  const char* name;
  int addressLength;  // srec_cat's -address-length: 2 for S1, 3 for S2, 4 for S3
  // Passed as -obs, the most data bytes srec_cat writes per line.
  int bytesPerLine;
  std::vector<Segment> segments;
  Spelling spelling;
  // Selects the line end Respell writes, CRLF when true.
  bool crLf;
};

// Splits on '\n' and drops one trailing '\r', so LF and CRLF text give the same lines. A final
// line with no ending is still returned.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

std::string Respell(const std::string& made, const PeerCase& param) {
  std::string text;
  for (auto line : SplitLines(made)) {
    // Only S1, S2 and S3 lines are respelled. Header, count and start-address lines keep
    // srec_cat's case.
    const bool dataLine = line.size() > 2 && line[0] == 'S' && line[1] >= '1' && line[1] <= '3';
    if (dataLine && param.spelling != Spelling::kAsMade) {
      // Data starts after type, count and address; the checksum stays as made
      // unless the whole line is lower-cased.
      const std::size_t from = param.spelling == Spelling::kLowerCaseAll ? 1 : 4 + 2 * (line[1] - '0' + 1);
      // Stopping two short of the end leaves the checksum digits as made.
      const std::size_t to = param.spelling == Spelling::kLowerCaseAll ? line.size() : line.size() - 2;
      for (std::size_t index = from; index < to; ++index) {
        line[index] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[index])));
      }
    }
    // Every line, the last included, gets the chosen ending.
    text += line + (param.crLf ? "\r\n" : "\n");
  }
  return text;
}

class SRecordSrecCat : public ::testing::TestWithParam<PeerCase> {
 protected:
  void SetUp() override {
    if (FindOnPath("srec_cat").empty()) {
      GTEST_SKIP() << "srec_cat is not installed";
    }
  }
  std::filesystem::path Log() const { return dir_ / "srec_cat.log"; }
  testsupport::TempDir dir_;
};

TEST_P(SRecordSrecCat, ReaderPlacesTheBytesSrecCatDoes) {
  const auto& param = GetParam();
  // Seeding from the case makes each run produce the same bytes, e.g. S1WithHoles: 3 * 977 + 16 =
  // 2947.
  std::mt19937 random(static_cast<unsigned>(param.segments.size() * 977 + param.bytesPerLine));

  // The segments as binary files, placed by srec_cat into one S-record file.
  std::uint32_t low = 0xFFFFFFFF;
  std::uint32_t high = 0;
  std::vector<std::string> arguments;
  std::vector<Bytes> contents;
  for (std::size_t index = 0; index < param.segments.size(); ++index) {
    const auto& segment = param.segments[index];
    Bytes bytes(segment.length);
    for (auto& byte : bytes) {
      byte = static_cast<std::uint8_t>(random());
    }
    const auto binary = dir_ / ("segment" + std::to_string(index) + ".bin");
    WriteFile(binary, std::string(bytes.begin(), bytes.end()));
    // Each segment becomes a binary input moved to its address by -offset.
    arguments.insert(arguments.end(), {binary.string(), "-binary", "-offset", Hex(segment.address)});
    contents.push_back(std::move(bytes));
    low = std::min(low, segment.address);
    // low and high span every segment, and [low, high) is the window both images cover.
    high = std::max(high, segment.address + segment.length);
  }
  const auto made = dir_ / "made.mot";
  arguments.insert(arguments.end(),
                   {"-o", made.string(), "-address-length=" + std::to_string(param.addressLength),
                    "-obs=" + std::to_string(param.bytesPerLine), "-execution-start-address=" + Hex(low)});
  ASSERT_EQ(RunSrecCat(arguments, Log()), 0) << ReadText(Log());

  const auto file = dir_ / "file.mot";
  WriteFile(file, Respell(ReadText(made), param));
  // addressLength 2, 3, 4 gives "S1", "S2", "S3".
  const std::string recordType = "S" + std::to_string(param.addressLength - 1);
  int dataLines = 0;
  for (const auto& line : SplitLines(ReadText(file))) {
    // rfind(recordType, 0) == 0 is a starts-with test.
    dataLines += line.rfind(recordType, 0) == 0 ? 1 : 0;
  }
  ASSERT_GT(dataLines, 0) << "srec_cat made no " << recordType << " records";

  // srec_cat's image of the file, holes filled with 0xFF.
  const auto binary = dir_ / "peer.bin";
  // srec_cat fills gaps in [low, high) with 0xFF, crops to that window and shifts it down by low,
  // so byte 0 of peer.bin is address low.
  ASSERT_EQ(RunSrecCat({file.string(), "-fill", "0xFF", Hex(low), Hex(high), "-crop", Hex(low), Hex(high), "-offset",
                        "-" + Hex(low), "-o", binary.string(), "-binary"},
                       Log()),
            0)
      << ReadText(Log());
  const Bytes peerImage = ReadFile(binary);
  ASSERT_EQ(peerImage.size(), high - low);

  // Ours.
  CAddressDataList list;
  std::size_t expectedTotal = 0;
  for (const auto& segment : param.segments) {
    expectedTotal += segment.length;
  }
  // No two segments in the table overlap, so Load's data byte count must equal the sum of the
  // segment lengths.
  EXPECT_EQ(list.Load(file), expectedTotal);
  ASSERT_NO_THROW(list.DecodeAll());
  // The comparison below also covers the holes, where srec_cat wrote 0xFF, so this block must read
  // 0xFF wherever no record lands.
  CAddressData image(low, nullptr, high - low);
  std::uint32_t placed = 0;
  for (const auto& record : list) {
    placed += CopyOverlap(image, *record);
  }
  // The counts CopyOverlap returned must add up to every data byte, each placed once inside the
  // window.
  EXPECT_EQ(placed, expectedTotal);
  const Bytes ourImage(image.GetData().begin(), image.GetData().end());

  ASSERT_EQ(ourImage.size(), peerImage.size());
  for (std::size_t offset = 0; offset < ourImage.size(); ++offset) {
    // ASSERT stops at the first differing byte and reports its address rather than its offset.
    ASSERT_EQ(ourImage[offset], peerImage[offset]) << "at address " << Hex(low + static_cast<std::uint32_t>(offset));
  }

  // And both hold the segments' bytes where they were put.
  for (std::size_t index = 0; index < param.segments.size(); ++index) {
    // Offsets are relative to low, as in both images.
    const auto offset = param.segments[index].address - low;
    EXPECT_TRUE(std::equal(contents[index].begin(), contents[index].end(), ourImage.begin() + offset))
        << "segment " << index;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SRecordSrecCat,
    ::testing::Values(
        PeerCase{"S1WithHoles", 2, 16, {{0x0000, 300}, {0x0400, 77}, {0xFF00, 0x100}}, Spelling::kAsMade, false},
        PeerCase{"S2Across0x20000", 3, 16, {{0x1FFF8, 100}, {0x20100, 70}, {0x3FFF3, 40}}, Spelling::kAsMade, false},
        PeerCase{"S3FlashBlocks",
                 4,
                 32,
                 {{0x10000000, 4096}, {0x1001FFF0, 0x40}, {0x10070000, 33}, {0x100FFFF0, 0x10}},
                 Spelling::kAsMade,
                 false},
        PeerCase{"S3LongestLines", 4, 250, {{0x1001FF00, 0x300}}, Spelling::kAsMade, false},
        PeerCase{"S3LowerCaseData", 4, 28, {{0x1001FFE0, 0x51}, {0x10080000, 0x10}}, Spelling::kLowerCaseData, false},
        PeerCase{"S2LowerCaseEverything", 3, 20, {{0x1FFE0, 0x60}}, Spelling::kLowerCaseAll, false},
        PeerCase{"S1CrLf", 2, 8, {{0x1000, 0x31}, {0x2000, 3}}, Spelling::kAsMade, true},
        PeerCase{"S3LowerCaseCrLf", 4, 16, {{0x1001FFFC, 8}, {0x10030000, 0x100}}, Spelling::kLowerCaseData, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ---------------------------------------------------------------------------
// A damaged line: srec_cat refuses the file, and so does our reader, naming
// the line and the fault.

struct DamageCase {
  const char* name;
  // Takes the third data line and returns it altered. problem is the kind our reader must report
  // for that alteration.
  std::string (*damage)(const std::string& line);
  SRecordProblem problem;
};

class SRecordSrecCatDamage : public ::testing::TestWithParam<DamageCase> {
 protected:
  void SetUp() override {
    if (FindOnPath("srec_cat").empty()) {
      GTEST_SKIP() << "srec_cat is not installed";
    }
  }
  testsupport::TempDir dir_;
};

TEST_P(SRecordSrecCatDamage, BothRefuseTheFile) {
  const auto& param = GetParam();
  Bytes bytes(0x80);
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    // index * 7 truncated to 8 bits, so no two neighbouring bytes are equal.
    bytes[index] = static_cast<std::uint8_t>(index * 7);
  }
  const auto binary = dir_ / "image.bin";
  WriteFile(binary, std::string(bytes.begin(), bytes.end()));
  const auto made = dir_ / "made.mot";
  const auto log = dir_ / "srec_cat.log";
  // 0x80 bytes at 16 per line give eight S3 data lines after the header.
  ASSERT_EQ(RunSrecCat({binary.string(), "-binary", "-offset", "0x10000000", "-o", made.string(), "-address-length=4",
                        "-obs=16"},
                       log),
            0);

  auto lines = SplitLines(ReadText(made));
  constexpr std::size_t kDamagedLine = 4;  // the header is line 1
  ASSERT_GT(lines.size(), kDamagedLine);
  // Guards the column arithmetic in the damage lambdas, which assumes an S3 line: data digits
  // start at index 12.
  ASSERT_EQ(lines[kDamagedLine - 1].rfind("S3", 0), 0u);
  lines[kDamagedLine - 1] = param.damage(lines[kDamagedLine - 1]);
  std::string text;
  for (const auto& line : lines) {
    text += line + "\n";
  }
  const auto file = dir_ / "damaged.mot";
  WriteFile(file, text);

  // srec_cat must refuse the file too, which shows the damage is a real format fault and not a
  // quirk of our reader.
  EXPECT_NE(RunSrecCat({file.string(), "-o", (dir_ / "out.bin").string(), "-binary"}, log), 0)
      << "srec_cat accepted the damaged line " << lines[kDamagedLine - 1];

  CAddressDataList list;
  list.Load(file);
  try {
    list.DecodeAll();
    FAIL() << "our reader accepted the damaged line " << lines[kDamagedLine - 1];
  } catch (const SRecordError& error) {
    EXPECT_EQ(error.LineNumber(), static_cast<int>(kDamagedLine)) << error.what();
    EXPECT_EQ(error.Problem(), param.problem) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SRecordSrecCatDamage,
    ::testing::Values(
        DamageCase{"ChecksumChanged",
                   [](const std::string& line) {
                     auto damaged = line;
                     // Changing the last checksum digit keeps the length and hex digits valid, so
                     // only the sum disagrees.
                     damaged.back() = damaged.back() == '0' ? '1' : '0';
                     return damaged;
                   },
                   SRecordProblem::kChecksumMismatch},
        DamageCase{"DataDigitChanged",
                   [](const std::string& line) {
                     auto damaged = line;
                     // Index 14 is the first digit of the second data byte.
                     damaged[14] = damaged[14] == '0' ? '1' : '0';
                     return damaged;
                   },
                   SRecordProblem::kChecksumMismatch},
        DamageCase{"TwoDigitsLost", [](const std::string& line) { return line.substr(0, 14) + line.substr(16); },
                   SRecordProblem::kCountMismatch},
        DamageCase{"OneDigitLost", [](const std::string& line) { return line.substr(0, 14) + line.substr(15); },
                   SRecordProblem::kOddDataLength},
        DamageCase{"NotADigitInData",
                   [](const std::string& line) {
                     auto damaged = line;
                     // Index 20 lies in the data field, which starts at 12.
                     damaged[20] = 'G';
                     return damaged;
                   },
                   SRecordProblem::kBadDataCharacter},
        DamageCase{"NotADigitInAddress",
                   [](const std::string& line) {
                     auto damaged = line;
                     // Index 6 lies in the address field, indices 4 to 11.
                     damaged[6] = 'G';
                     return damaged;
                   },
                   SRecordProblem::kBadAddress},
        DamageCase{"Cut", [](const std::string& line) { return line.substr(0, 9); }, SRecordProblem::kLineTooShort}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
