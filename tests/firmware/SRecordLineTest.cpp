/*
 * Tests how CAddressData reads one S-record line in two steps. ParseLine picks out the address,
 * data text and line number without checking them. DecodeData then checks the count, digits and
 * checksum, and either fills the bytes or throws SRecordError naming the problem and the line.
 * Parameterised tables of lines that parse, decode or are refused are built from a fixed sample
 * line and from MakeLine, which writes a well-formed S1, S2 or S3 line.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "srecord/CAddressData.h"
#include "srecord/SRecordError.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A well-formed S1/S2/S3 line in upper case.
std::string MakeLine(int type, std::uint32_t address, const Bytes& data) {
  // S1 has 2 address bytes, S2 has 3 and S3 has 4. The count covers the address, the data and the
  // checksum byte.
  const int addressBytes = type + 1;
  const auto count = static_cast<unsigned>(addressBytes + data.size() + 1);
  unsigned sum = count;
  char text[8];
  std::string line = "S" + std::to_string(type);
  std::snprintf(text, sizeof text, "%02X", count);
  line += text;
  for (int index = addressBytes - 1; index >= 0; --index) {
    const unsigned byte = (address >> (8 * index)) & 0xFFu;
    sum += byte;
    std::snprintf(text, sizeof text, "%02X", byte);
    line += text;
  }
  for (const auto byte : data) {
    sum += byte;
    std::snprintf(text, sizeof text, "%02X", byte);
    line += text;
  }
  // Worked example: MakeLine(1, 0xBEEF, DE AD BE EF) has count 7, and 7 + BE + EF + DE + AD + BE +
  // EF = 0x4EC. The low byte 0xEC complemented is 0x13, giving S107BEEFDEADBEEF13.
  std::snprintf(text, sizeof text, "%02X", ~sum & 0xFFu);
  return line + text;
}

// Lower-cases from the given index on. From 1 the 'S' stays and only hex digits change; from 0 the
// 's' makes the line unrecognised.
std::string Lower(std::string text, std::size_t from) {
  for (std::size_t index = from; index < text.size(); ++index) {
    text[index] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[index])));
  }
  return text;
}

// Count 0x13 is 2 address bytes + 16 data bytes + 1 checksum byte. 0x13 plus the data sum 706
// gives 0x2D5, and the complement of 0xD5 is the final 0x2A.
const std::string kSampleLine = "S1130000285F245F2212226A000424290008237C2A";
const Bytes kSampleBytes = {0x28, 0x5F, 0x24, 0x5F, 0x22, 0x12, 0x22, 0x6A,
                            0x00, 0x04, 0x24, 0x29, 0x00, 0x08, 0x23, 0x7C};
const Bytes kFourBytes = {0xDE, 0xAD, 0xBE, 0xEF};

// ---------------------------------------------------------------------------
// Lines that parse: the fields ParseLine leaves before decoding.

struct ParsedCase {
  const char* name;
  std::string line;
  std::uint32_t address;
  // Number of data characters between the address and the last two characters of the line; it may
  // be odd.
  int textLength;
  bool dataLine;  // an S1/S2/S3 line that DecodeData must check
};

class SRecordParseLine : public ::testing::TestWithParam<ParsedCase> {};

TEST_P(SRecordParseLine, FieldsBeforeDecoding) {
  const auto& param = GetParam();
  CAddressData record(false);
  // Line number 7 is stored as given, even for lines that are not data records.
  record.ParseLine(param.line, 7);
  EXPECT_EQ(record.GetAddress(), param.address);
  EXPECT_EQ(record.GetDataTextLength(), param.textLength);
  EXPECT_EQ(record.GetTextByteCount(), param.textLength / 2);
  EXPECT_EQ(record.GetDataText().size(), static_cast<std::size_t>(param.textLength));
  EXPECT_EQ(record.GetLength(), 0u) << "bytes stay empty until DecodeData";
  EXPECT_FALSE(record.IsDecoded());
  EXPECT_EQ(record.IsPendingDecode(), param.dataLine);
  EXPECT_EQ(record.GetLineNumber(), 7);
}

// Header, end and count records, and lines not starting with upper-case 'S', leave every field
// zero with nothing to decode. Data lines that are too short, too long or carry a bad S3 address
// stay pending with zero fields, so DecodeData reports them. The data text runs from the address
// end to two characters before the line end, so 'S1040000ABC' gives 'A'.
INSTANTIATE_TEST_SUITE_P(
    Table, SRecordParseLine,
    ::testing::Values(
        ParsedCase{"Header", "S00600004844521B", 0, 0, false}, ParsedCase{"EndS9", "S9030000FC", 0, 0, false},
        ParsedCase{"EndS7", "S70510000000EA", 0, 0, false}, ParsedCase{"CountS5", "S5030004F8", 0, 0, false},
        ParsedCase{"Blank", "", 0, 0, false}, ParsedCase{"Foreign", "hello world, not a record", 0, 0, false},
        ParsedCase{"LowerCaseType", Lower(kSampleLine, 0), 0, 0, false}, ParsedCase{"Sample", kSampleLine, 0, 32, true},
        ParsedCase{"S1Width", MakeLine(1, 0xBEEF, kFourBytes), 0xBEEF, 8, true},
        ParsedCase{"S2Width", MakeLine(2, 0x01FFF8, kFourBytes), 0x01FFF8, 8, true},
        ParsedCase{"S3Width", MakeLine(3, 0x1001FFFE, kFourBytes), 0x1001FFFE, 8, true},
        ParsedCase{"S1LowerAddress", Lower(MakeLine(1, 0xABCD, kFourBytes), 1), 0xABCD, 8, true},
        ParsedCase{"S2LowerAddress", Lower(MakeLine(2, 0xABCDEF, kFourBytes), 1), 0xABCDEF, 8, true},
        ParsedCase{"S3LowerAddress", Lower(MakeLine(3, 0xFACEB00C, kFourBytes), 1), 0xFACEB00C, 8, true},
        ParsedCase{"NoDataBytes", "S1030000FC", 0, 0, true}, ParsedCase{"OddData", "S1040000ABC", 0, 1, true},
        // An S1/S2 address digit that is not hexadecimal sets every bit from
        // its position upwards, far above any flash block.
        ParsedCase{"S1BadFirstDigit", "S113G000" + kSampleLine.substr(8), 0xFFFFF000, 32, true},
        ParsedCase{"S1BadThirdDigit", "S11300G0" + kSampleLine.substr(8), 0xFFFFFFF0, 32, true},
        ParsedCase{"S2BadDigit", "S2140G0000" + kSampleLine.substr(8), 0xFFFF0000, 32, true},
        // A bad S3 address digit leaves nothing of the line.
        ParsedCase{"S3BadDigit", "S3151000X000" + kSampleLine.substr(8), 0, 0, true},
        ParsedCase{"FiveCharacters", "S1130", 0, 0, true}, ParsedCase{"S3TooShort", "S30500000000", 0, 0, true},
        ParsedCase{"TooLong", "S3FF10000000" + std::string(2 * 251, '0') + "00", 0, 0, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// GetCheckByte complements the data bytes alone: they sum to 706 = 0x2C2, and ~0xC2 = 0x3D, while
// the line's checksum field reads 0x2A.
TEST(SRecordParseLine, SampleLineCheckByteIsComplementOfDataSum) {
  CAddressData record(false);
  record.ParseLine(kSampleLine);
  EXPECT_EQ(record.GetCheckByte(), 0x3D);
  EXPECT_EQ(record.GetDataText(), "285F245F2212226A000424290008237C");
}

// A header after a decoded S3 line must clear the address, bytes and state, not only the fields a
// header sets.
TEST(SRecordParseLine, ParsingAgainReplacesEverythingOfTheLastLine) {
  CAddressData record(false);
  record.ParseLine(MakeLine(3, 0x10000000, kFourBytes), 1);
  record.DecodeData();
  ASSERT_EQ(record.GetLength(), 4u);
  record.ParseLine("S9030000FC", 2);
  EXPECT_EQ(record.GetAddress(), 0u);
  EXPECT_EQ(record.GetLength(), 0u);
  EXPECT_FALSE(record.IsDecoded());
  EXPECT_FALSE(record.IsPendingDecode());
  EXPECT_EQ(record.GetLineNumber(), 2);
}

// ---------------------------------------------------------------------------
// Lines that decode.

struct DecodedCase {
  const char* name;
  std::string line;
  std::uint32_t address;
  Bytes bytes;
};

class SRecordDecodes : public ::testing::TestWithParam<DecodedCase> {};

TEST_P(SRecordDecodes, BytesAndAddress) {
  const auto& param = GetParam();
  CAddressData record(false);
  record.ParseLine(param.line, 1);
  ASSERT_NO_THROW(record.DecodeData());
  EXPECT_TRUE(record.IsDecoded());
  EXPECT_FALSE(record.IsPendingDecode());
  EXPECT_EQ(record.GetAddress(), param.address);
  EXPECT_EQ(Bytes(record.GetData().begin(), record.GetData().end()), param.bytes);
  // The decoded length must equal the parsed text's byte count.
  EXPECT_EQ(record.GetLength(), static_cast<std::uint32_t>(record.GetTextByteCount()));
}

// 250 bytes is the most an S3 line can hold: count 4 + 250 + 1 = 255 = 0xFF, the largest one-byte
// count.
Bytes AllBytes() {
  Bytes bytes(250);
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    bytes[index] = static_cast<std::uint8_t>(index * 37 + 11);
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SRecordDecodes,
    ::testing::Values(DecodedCase{"Sample", kSampleLine, 0, kSampleBytes},
                      DecodedCase{"LowerCaseData", Lower(kSampleLine, 8), 0, kSampleBytes},
                      DecodedCase{"LowerCaseWholeLine", Lower(kSampleLine, 1), 0, kSampleBytes},
                      DecodedCase{"S1", MakeLine(1, 0xFFFC, kFourBytes), 0xFFFC, kFourBytes},
                      DecodedCase{"S2", MakeLine(2, 0x01FFFE, kFourBytes), 0x01FFFE, kFourBytes},
                      DecodedCase{"S3", MakeLine(3, 0x1001FFFE, kFourBytes), 0x1001FFFE, kFourBytes},
                      DecodedCase{"S3LowerCase", Lower(MakeLine(3, 0x1001FFFE, kFourBytes), 1), 0x1001FFFE, kFourBytes},
                      DecodedCase{"LongestRecord", MakeLine(3, 0x40030000, AllBytes()), 0x40030000, AllBytes()},
                      DecodedCase{"NoDataBytes", "S1030000FC", 0, {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SRecordDecodes, LongestRecordIsExactlyTheLongestLine) {
  // 'S3', 2 count digits, 8 address digits, 500 data digits and 2 checksum digits make 514
  // characters.
  EXPECT_EQ(MakeLine(3, 0, AllBytes()).size(), CAddressData::kMaxLineLength);
}

// ---------------------------------------------------------------------------
// Lines that DecodeData refuses, with the line number and the fault.

struct RefusedCase {
  const char* name;
  std::string line;
  SRecordProblem problem;
  const char* detailPart;  // a piece of the text that says what is wrong
};

class SRecordRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SRecordRefuses, NamesLineAndFaultAndKeepsNoBytes) {
  const auto& param = GetParam();
  CAddressData record(false);
  record.ParseLine(param.line, 42);
  try {
    record.DecodeData();
    FAIL() << "accepted " << param.line;
  } catch (const SRecordError& error) {
    EXPECT_EQ(error.Problem(), param.problem) << error.what();
    EXPECT_EQ(error.LineNumber(), 42);
    EXPECT_EQ(std::string(error.what()).rfind("line 42: ", 0), 0u) << error.what();
    EXPECT_NE(error.Detail().find(param.detailPart), std::string::npos) << error.what();
  }
  EXPECT_EQ(record.GetLength(), 0u) << "no partial bytes after a refusal";
  EXPECT_FALSE(record.IsDecoded());
  // A refused line stays pending, so a second DecodeData refuses again rather than treating the
  // line as done.
  EXPECT_TRUE(record.IsPendingDecode());
  EXPECT_THROW(record.DecodeData(), SRecordError) << "a second call must refuse again";
}

std::string WithCharacter(std::string line, std::size_t index, char character) {
  line[index] = character;
  return line;
}

// Columns are 1-based, so 'G' at index 12 is column 13. ChangedDataByte turns 0x5F into 0x6F while
// the field stays 0x2A. OddDataLength drops 'C', leaving 31 data characters. CutLine drops '7C',
// so the line holds 2 + 15 + 1 = 0x12 bytes against a count of 0x13. The checksum is read from the
// last two characters, so with TrailingBlanks a blank is its first digit. TooLong has 516
// characters.
INSTANTIATE_TEST_SUITE_P(
    Table, SRecordRefuses,
    ::testing::Values(
        RefusedCase{"WrongChecksum", kSampleLine.substr(0, kSampleLine.size() - 1) + "B",
                    SRecordProblem::kChecksumMismatch,
                    "checksum 0x2B does not match the line's bytes, which need 0x2A"},
        RefusedCase{"ChangedDataByte", WithCharacter(kSampleLine, 10, '6'), SRecordProblem::kChecksumMismatch,
                    "checksum 0x2A"},
        RefusedCase{"OddDataLength", kSampleLine.substr(0, 39) + "2A", SRecordProblem::kOddDataLength, "(31)"},
        RefusedCase{"BadDataCharacter", WithCharacter(kSampleLine, 12, 'G'), SRecordProblem::kBadDataCharacter,
                    "'G' at column 13"},
        RefusedCase{"ControlCharacterInData", WithCharacter(kSampleLine, 13, '\t'), SRecordProblem::kBadDataCharacter,
                    "\\x09 at column 14"},
        RefusedCase{"CountTooLarge", "S1140000285F245F2212226A000424290008237C29", SRecordProblem::kCountMismatch,
                    "byte count 0x14"},
        // Two data digits lost: count and checksum both disagree; the count
        // says plainly that the line was cut.
        RefusedCase{"CutLine", kSampleLine.substr(0, 38) + "2A", SRecordProblem::kCountMismatch, "holds 0x12 bytes"},
        RefusedCase{"BadCountDigit", WithCharacter(kSampleLine, 3, 'x'), SRecordProblem::kBadCount,
                    "byte count has 'x' at column 4"},
        RefusedCase{"BadChecksumDigit", WithCharacter(kSampleLine, kSampleLine.size() - 1, 'Z'),
                    SRecordProblem::kBadChecksumField, "'Z' at column 42"},
        RefusedCase{"TrailingBlanks", kSampleLine + "  ", SRecordProblem::kBadChecksumField, "' ' at column 43"},
        RefusedCase{"S1BadAddressDigit", WithCharacter(kSampleLine, 6, 'G'), SRecordProblem::kBadAddress,
                    "address has 'G' at column 7"},
        RefusedCase{"S3BadAddressDigit", WithCharacter(MakeLine(3, 0x10000000, kFourBytes), 11, '-'),
                    SRecordProblem::kBadAddress, "'-' at column 12"},
        RefusedCase{"FiveCharacters", "S1130", SRecordProblem::kLineTooShort, "5 characters, at least 10"},
        RefusedCase{"S3WithoutChecksum", "S30500000000", SRecordProblem::kLineTooShort, "at least 14"},
        RefusedCase{"TooLong", MakeLine(3, 0, AllBytes()) + "00", SRecordProblem::kLineTooLong, "more than 514"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Without a line number, LineNumber is 0 and what() is the detail alone, which starts with the
// record type instead of 'line N: '.
TEST(SRecordRefuses, RecordOfNoLineHasNoLineNumberInItsText) {
  CAddressData record(false);
  record.ParseLine("S1130");
  try {
    record.DecodeData();
    FAIL();
  } catch (const SRecordError& error) {
    EXPECT_EQ(error.LineNumber(), 0);
    EXPECT_EQ(std::string(error.what()), error.Detail());
    EXPECT_EQ(std::string(error.what()).rfind("S1 record: ", 0), 0u) << error.what();
  }
}

}  // namespace
