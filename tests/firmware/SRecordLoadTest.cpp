/*
 * Checks how CAddressDataList reads S-record files and how SRecordLineSplitter cuts a byte stream
 * into lines. Each test writes text into a TempDir file and calls Load. Load returns the number of
 * data bytes and adds one record per line, numbered from 1 within its file. Bad lines only raise
 * SRecordError later, from DecodeAll or a record's DecodeData. Decoded records are laid into an
 * image with CopyOverlap and compared with Sequence. Each error carries a problem kind, a line
 * number (0 when the file cannot be opened), a system errno and a message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "srecord/CAddressDataList.h"
#include "srecord/SRecordError.h"
#include "srecord/SRecordLineSplitter.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Twenty bytes 00..13 at 0x1001FFF8, the first line across the 0x10020000
// boundary, with a header, a blank line, a count and an end record around.
const std::vector<std::string> kLines = {
    "S00600004844521B", "S3151001FFF8000102030405060708090A0B0C0D0E0F6A", "S309100200081011121396", "", "S5030002FA",
    "S70510000000EA",
};

// With endLast false the final line gets no ending, e.g. {"a","b"} joined by "\n" gives "a\nb"
// rather than "a\nb\n".
std::string Join(const std::vector<std::string>& lines, const std::string& lineEnd, bool endLast = true) {
  std::string text;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    text += lines[index];
    if (endLast || index + 1 < lines.size()) {
      text += lineEnd;
    }
  }
  return text;
}

// The file is written in binary mode so "\r\n" stays byte for byte. The ofstream temporary is
// destroyed, and so flushed and closed, before the path is returned, so Load sees the whole text.
std::filesystem::path WriteFile(const testsupport::TempDir& dir, const std::string& name, const std::string& text) {
  const auto path = dir / name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Builds a block covering [address, address + length) and applies CopyOverlap with every record of
// the list. Call it after DecodeAll so the records hold their bytes.
Bytes Image(CAddressDataList& list, std::uint32_t address, std::uint32_t length) {
  CAddressData block(address, nullptr, length);
  for (const auto& record : list) {
    CopyOverlap(block, *record);
  }
  return Bytes(block.GetData().begin(), block.GetData().end());
}

// Byte i is i truncated to 8 bits, so after 0xFF it wraps to 00. This matches the 00..13 in kLines
// and the large file's generator.
Bytes Sequence(std::size_t length) {
  Bytes bytes(length);
  for (std::size_t index = 0; index < length; ++index) {
    bytes[index] = static_cast<std::uint8_t>(index);
  }
  return bytes;
}

// The name becomes the test-name suffix through the lambda given to INSTANTIATE_TEST_SUITE_P.
struct LineEndCase {
  const char* name;
  std::string text;
};

class SRecordLoadLineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(SRecordLoadLineEnds, GiveTheSameRecords) {
  testsupport::TempDir dir;
  CAddressDataList list;
  // 20 = 16 bytes from the first S3 line + 4 from the second, whatever the line ends. The blank
  // fourth line still counts as one of the six records.
  EXPECT_EQ(list.Load(WriteFile(dir, "file.mot", GetParam().text)), 20u);
  ASSERT_EQ(list.GetCount(), kLines.size()) << "every line gives a record";
  // Numbers count every physical line, blank ones included, so a record's number is the line an
  // editor shows.
  int lineNumber = 0;
  for (const auto& record : list) {
    EXPECT_EQ(record->GetLineNumber(), ++lineNumber);
  }
  ASSERT_NO_THROW(list.DecodeAll());
  // Record 0 is the header. The next two are the data lines: 0x1001FFF8 + 16 = 0x10020008 shows
  // the second line continues right after the first, across 0x10020000.
  auto record = list.begin();
  ++record;
  EXPECT_EQ((*record)->GetAddress(), 0x1001FFF8u);
  EXPECT_EQ((*record)->GetLength(), 16u);
  ++record;
  EXPECT_EQ((*record)->GetAddress(), 0x10020008u);
  EXPECT_EQ((*record)->GetLength(), 4u);
  EXPECT_EQ(Image(list, 0x1001FFF8, 20), Sequence(20));
}

// "Mixed" joins lines with CRLF, LF and a "\r\n\n" pair. That pair must still yield the empty
// fourth line, neither merged away nor doubled.
INSTANTIATE_TEST_SUITE_P(Table, SRecordLoadLineEnds,
                         ::testing::Values(LineEndCase{"Lf", Join(kLines, "\n")},
                                           LineEndCase{"CrLf", Join(kLines, "\r\n")},
                                           LineEndCase{"LfWithoutLastLineEnd", Join(kLines, "\n", false)},
                                           LineEndCase{"CrLfWithoutLastLineEnd", Join(kLines, "\r\n", false)},
                                           LineEndCase{"Mixed", kLines[0] + "\r\n" + kLines[1] + "\n" + kLines[2] +
                                                                    "\r\n\n" + kLines[4] + "\r\n" + kLines[5]}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SRecordLoad, BadLineIsNamedByItsNumberInTheFile) {
  // Running both endings checks that a "\r" is never taken as an extra line break, which would
  // shift the reported line number.
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    auto lines = kLines;
    lines[2].back() = '7';  // checksum 0x97 instead of 0x96
    testsupport::TempDir dir;
    CAddressDataList list;
    // Load does not verify checksums, so it is outside the try. The fault surfaces only from
    // DecodeAll.
    list.Load(WriteFile(dir, "bad.mot", Join(lines, lineEnd)));
    try {
      list.DecodeAll();
      FAIL() << "a checksum error passed";
    } catch (const SRecordError& error) {
      EXPECT_EQ(error.LineNumber(), 3);
      EXPECT_EQ(error.Problem(), SRecordProblem::kChecksumMismatch);
      EXPECT_EQ(std::string(error.what()),
                "line 3: S3 record: checksum 0x97 does not match the line's bytes, which need 0x96");
    }
  }
}

TEST(SRecordLoad, FileWithoutDataRecordsHoldsNoBytes) {
  testsupport::TempDir dir;
  CAddressDataList list;
  // Header, count record, blank line and S9 end give four records but 0 data bytes, because only
  // data lines add to Load's result.
  EXPECT_EQ(list.Load(WriteFile(dir, "nodata.mot", "S00600004844521B\r\nS5030000FC\r\n\r\nS9030000FC\r\n")), 0u);
  EXPECT_EQ(list.GetCount(), 4u);
  EXPECT_NO_THROW(list.DecodeAll());
  for (const auto& record : list) {
    EXPECT_EQ(record->GetLength(), 0u);
    // After DecodeAll no record stays pending, the blank line included.
    EXPECT_FALSE(record->IsPendingDecode());
  }
}

TEST(SRecordLoad, EmptyFileGivesNoRecords) {
  testsupport::TempDir dir;
  CAddressDataList list;
  // Empty input adds no record at all, not one empty-line record.
  EXPECT_EQ(list.Load(WriteFile(dir, "empty.mot", "")), 0u);
  EXPECT_TRUE(list.IsEmpty());
}

TEST(SRecordLoad, FileThatCannotBeOpenedLeavesTheListAsItWas) {
  testsupport::TempDir dir;
  CAddressDataList list;
  list.Load(WriteFile(dir, "first.mot", Join(kLines, "\n")));

  struct Case {
    std::filesystem::path path;
    int error;
  };
  // A path that does not exist gives ENOENT, and the directory itself gives EISDIR. After each
  // failure the six records from first.mot must still be there.
  for (const auto& [path, expectedError] : {Case{dir / "missing.mot", ENOENT}, Case{dir.Path(), EISDIR}}) {
    try {
      list.Load(path);
      FAIL() << "loaded " << path;
    } catch (const SRecordError& error) {
      EXPECT_EQ(error.Problem(), SRecordProblem::kCannotOpen);
      EXPECT_EQ(error.SystemError(), expectedError);
      // An open failure belongs to no line, so LineNumber is 0. The path must appear in the
      // message.
      EXPECT_EQ(error.LineNumber(), 0);
      EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }
    EXPECT_EQ(list.GetCount(), kLines.size());
  }
}

TEST(SRecordLoad, FilesThatAreNotRegularFilesAreRefusedAtOnce) {
  testsupport::TempDir dir;
  const auto fifo = dir / "firmware.mot";
  // The loop below depends on the FIFO existing, so creation is asserted rather than expected.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Neither would ever end: a FIFO nobody writes to, a device of endless zeros.
  for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero")}) {
    CAddressDataList list;
    try {
      list.Load(path);
      // ADD_FAILURE, unlike FAIL, does not return, so /dev/zero is still tried if the FIFO was
      // accepted.
      ADD_FAILURE() << "loaded " << path;
    } catch (const SRecordError& error) {
      EXPECT_EQ(error.Problem(), SRecordProblem::kCannotOpen);
      EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }
    EXPECT_EQ(list.GetCount(), 0u);
  }
}

TEST(SRecordLoad, SecondFileIsAppendedWithItsOwnLineNumbers) {
  testsupport::TempDir dir;
  CAddressDataList list;
  list.Load(WriteFile(dir, "a.mot", Join(kLines, "\n")));
  // The 8 bytes come from the second S1 line, whose count 0x0B = 2 address + 8 data + 1 checksum.
  // The first S1 line carries no data.
  EXPECT_EQ(list.Load(WriteFile(dir, "b.mot", "S1030000FC\nS10B8000000102030405060758\n")), 8u);
  ASSERT_EQ(list.GetCount(), kLines.size() + 2);
  const auto& last = *std::prev(list.end());
  EXPECT_EQ(last->GetLineNumber(), 2);
  EXPECT_EQ(last->GetAddress(), 0x8000u);
}

// Lines cross the reader's buffer boundaries in a file of a few megabytes.
TEST(SRecordLoad, LargeFileReadsWhole) {
  constexpr std::uint32_t kBase = 0x10000000;
  // Each line is "S3" + 2 count + 8 address + 32 data + 2 checksum + CRLF = 48 chars. 60000 lines
  // give about 2.88 MB, above the 2 MiB the assert requires.
  constexpr int kLineCount = 60000;
  std::string text = "S00600004844521B\r\n";
  for (int index = 0; index < kLineCount; ++index) {
    const std::uint32_t address = kBase + static_cast<std::uint32_t>(index) * 16;
    unsigned sum = 0x15;
    char field[8];
    std::snprintf(field, sizeof field, "%02X", 0x15);
    std::string line = "S3" + std::string(field);
    for (int shift = 24; shift >= 0; shift -= 8) {
      sum += (address >> shift) & 0xFF;
      std::snprintf(field, sizeof field, "%02X", (address >> shift) & 0xFF);
      line += field;
    }
    for (int offset = 0; offset < 16; ++offset) {
      // The byte is its running index in the image mod 256, so the decoded image must equal
      // Sequence over all 960000 bytes.
      const unsigned byte = (static_cast<unsigned>(index) * 16 + static_cast<unsigned>(offset)) & 0xFF;
      sum += byte;
      std::snprintf(field, sizeof field, "%02X", byte);
      line += field;
    }
    std::snprintf(field, sizeof field, "%02X", ~sum & 0xFF);
    text += line + field + "\r\n";
  }
  ASSERT_GT(text.size(), 2u << 20);

  testsupport::TempDir dir;
  CAddressDataList list;
  EXPECT_EQ(list.Load(WriteFile(dir, "large.mot", text)), std::size_t{kLineCount} * 16);
  // One record per data line plus the header. Load's result counts data bytes only.
  EXPECT_EQ(list.GetCount(), std::size_t{kLineCount} + 1);
  ASSERT_NO_THROW(list.DecodeAll());
  EXPECT_EQ(Image(list, kBase, kLineCount * 16), Sequence(kLineCount * 16));
}

TEST(SRecordLoad, EndlessLinesDoNotStopTheFile) {
  // Two 3 MiB lines: one that starts like an S1 record, and one of foreign text.
  const std::string endlessData = "S1" + std::string(3u << 20, '0');
  const std::string endlessForeign(3u << 20, 'x');
  testsupport::TempDir dir;
  CAddressDataList list;
  // Foreign line first, then a valid S3 line, then the long S1 line, left unterminated. Load must
  // keep going past both long lines.
  list.Load(WriteFile(dir, "endless.mot", endlessForeign + "\n" + kLines[2] + "\n" + endlessData));
  ASSERT_EQ(list.GetCount(), 3u);
  auto record = list.begin();
  // The foreign line becomes a record that is not pending decode.
  EXPECT_FALSE((*record)->IsPendingDecode());
  ++record;
  EXPECT_NO_THROW((*record)->DecodeData());
  EXPECT_EQ((*record)->GetLineNumber(), 2);
  ++record;
  // The long line's text is not kept. Its record still holds line number 3 and reports
  // kLineTooLong on DecodeData, so numbering after a long line stays correct.
  EXPECT_TRUE((*record)->GetDataText().empty());
  try {
    (*record)->DecodeData();
    FAIL();
  } catch (const SRecordError& error) {
    EXPECT_EQ(error.Problem(), SRecordProblem::kLineTooLong);
    EXPECT_EQ(error.LineNumber(), 3);
  }
}

TEST(SRecordLoad, RemovingARecordReturnsTheNextOne) {
  testsupport::TempDir dir;
  CAddressDataList list;
  list.Load(WriteFile(dir, "file.mot", Join(kLines, "\n")));
  auto second = std::next(list.begin());
  // RemoveAt takes out the line-2 record and returns an iterator to the record that followed it.
  const auto next = list.RemoveAt(second);
  EXPECT_EQ((*next)->GetLineNumber(), 3);
  EXPECT_EQ(list.GetCount(), kLines.size() - 1);
}

// ---------------------------------------------------------------------------

std::vector<std::string> SplitInChunks(const std::string& text, std::size_t chunkSize, std::size_t keep) {
  std::vector<std::string> lines;
  auto collect = [&](std::string_view line) { lines.emplace_back(line); };
  // keep is passed straight to the splitter. Text is fed in chunkSize pieces, each emitted line
  // collected, and Finish then hands over any unterminated last line.
  SRecordLineSplitter splitter(keep);
  for (std::size_t at = 0; at < text.size(); at += chunkSize) {
    splitter.Feed(std::string_view(text).substr(at, chunkSize), collect);
  }
  splitter.Finish(collect);
  return lines;
}

TEST(SRecordLineSplitter, SameLinesWhateverTheChunks) {
  const std::string text = "S0\r\nS1 2 3\n\r\n\nlong line here\r\nlast";
  // Every chunk size from 1 to the full length must give these lines. That covers a "\r\n" split
  // between chunks and "\n\r\n\n" yielding two empty lines.
  const std::vector<std::string> expected = {"S0", "S1 2 3", "", "", "long l", "last"};
  for (std::size_t chunk = 1; chunk <= text.size(); ++chunk) {
    EXPECT_EQ(SplitInChunks(text, chunk, 4), expected) << "chunks of " << chunk;
  }
}

TEST(SRecordLineSplitter, LineEndAtTheEndGivesNoEmptyLine) {
  // A final line end closes the last line without adding an empty one. A lone "\n" still gives one
  // empty line, and empty input gives none.
  EXPECT_EQ(SplitInChunks("a\r\nb\n", 2, 10), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitInChunks("\n", 1, 10), (std::vector<std::string>{""}));
  EXPECT_TRUE(SplitInChunks("", 1, 10).empty());
}

}  // namespace
