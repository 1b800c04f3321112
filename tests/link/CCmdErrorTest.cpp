/*
 * Checks CCmdError in each shape it takes: a pass-through request block with sense data, raw sense
 * data of any length, a message string, or a numeric code. GetErrorText maps the sense key and the
 * ASC/ASCQ pair to a fixed text, or to a numbered form for keys 3 and 5. It appends any detail
 * text after " - " and passes fixed texts through the localisation table, while what() keeps the
 * English text. The error is also a CMessage of kind 4 and survives being thrown and copied.
 */
#include "link/CCmdError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "RecordingCommandObject.h"
#include "base/Localisation.h"
#include "support/TempDir.h"

namespace {

using linktest::SenseError;

// Builds an 80-byte request block. Byte 1 is the request status and bytes 22 and 23 are the
// adapter and target status. The sense data starts at kSenseOffset, with the key at +2, ASC at +12
// and ASCQ at +13, the fixed sense layout.
CCmdError::RequestBlock RequestBlock(std::uint8_t status, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  CCmdError::RequestBlock block{};
  block[0] = 2;
  block[1] = status;
  block[22] = 0x11;
  block[23] = 0x02;
  block[CCmdError::kSenseOffset + 2] = key;
  block[CCmdError::kSenseOffset + 12] = asc;
  block[CCmdError::kSenseOffset + 13] = ascq;
  return block;
}

TEST(CCmdErrorText, EveryMessageOfTheTable) {
  struct Case {
    std::uint8_t key;
    std::uint16_t ascAscq;
    const char* message;
  };
  // Each 16-bit value holds ASC in the high byte and ASCQ in the low byte. Key 4 always gives the
  // hardware text. Keys 3 and 5 look up their own table and otherwise print key-ASC-ASCQ in
  // decimal, so 0x8003 under key 3 gives 3-128-3. Every other key gives the plain text.
  const Case cases[] = {
      {3, 0x8001, "Scanner cover is open."},
      {3, 0x8000, "Paper jammed in scanner; clear paper and continue."},
      {3, 0x8002, "Paper jammed in scanner; clear paper and continue."},
      {3, 0x3A00, "No page was found in the feeder."},
      {3, 0x6000, "Lamp was over."},
      {4, 0x0000, "Scanner hardware problem."},
      {4, 0x8004, "Scanner hardware problem."},
      {4, 0x1234, "Scanner hardware problem."},
      {5, 0x1A00, "Paramater list length error."},
      {5, 0x2000, "Invalid operation code"},
      {5, 0x2400, "Invalid cdb"},
      {5, 0x2600, "Invalid field in parameter list."},
      {5, 0x2C00, "Command sequence error."},
      {5, 0x2C01, "Too many Windows specified."},
      {5, 0x3A00, "No page was found in the feeder."},
      // Keys without a table: always the plain text.
      {0, 0x0000, "Unknown error."},
      {1, 0x8001, "Unknown error."},
      {2, 0x3A00, "Unknown error."},
      {6, 0x2900, "Unknown error."},
      {11, 0x4700, "Unknown error."},
      {15, 0xFFFF, "Unknown error."},
      // Keys 3 and 5 with a value outside the table: the numbers in decimal.
      {3, 0x8003, "Unknown error. 3-128-3"},
      {3, 0x2C01, "Unknown error. 3-44-1"},
      {5, 0x8001, "Unknown error. 5-128-1"},
      {5, 0x00FF, "Unknown error. 5-0-255"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.message);
    const auto asc = static_cast<std::uint8_t>(test.ascAscq >> 8);
    const auto ascq = static_cast<std::uint8_t>(test.ascAscq);
    // The same text from both transports' records, request status done or
    // done with error.
    EXPECT_EQ(SenseError(test.key, asc, ascq).GetErrorText(), test.message);
    EXPECT_EQ(CCmdError(RequestBlock(1, test.key, asc, ascq)).GetErrorText(), test.message);
    // The free GetErrorText must agree with the member function.
    EXPECT_EQ(GetErrorText(CCmdError(RequestBlock(4, test.key, asc, ascq))), test.message);
  }
}

TEST(CCmdErrorText, OtherShapesAndStatuses) {
  // Statuses 2 and 0 give the plain text even for a key and ASC/ASCQ that are in the table.
  EXPECT_EQ(CCmdError(RequestBlock(2, 3, 0x80, 0x01)).GetErrorText(), "Unknown error.");
  EXPECT_EQ(CCmdError(RequestBlock(0, 5, 0x24, 0x00)).GetErrorText(), "Unknown error.");
  EXPECT_EQ(CCmdError(std::string("No paper")).GetErrorText(), "No paper");
  // An empty message string falls back to the plain text.
  EXPECT_EQ(CCmdError(std::string()).GetErrorText(), "Unknown error.");
  EXPECT_EQ(CCmdError(8u).GetErrorText(), "Unknown error.");
  // Sense key 0 from an all-zero record (no sense data could be collected).
  EXPECT_EQ(CCmdError(nullptr, 0).GetErrorText(), "Unknown error.");
}

TEST(CCmdErrorText, DetailIsAppended) {
  auto hardware = SenseError(4, 0x80, 0x04);
  hardware.SetDetailText("Pickup Motor Error");
  EXPECT_EQ(hardware.GetErrorText(), "Scanner hardware problem. - Pickup Motor Error");
  CCmdError text(std::string("Adjustment failed."));
  text.SetDetailText("1234");
  EXPECT_EQ(text.GetErrorText(), "Adjustment failed. - 1234");
  EXPECT_STREQ(text.what(), "Adjustment failed. - 1234");
}

TEST(CCmdErrorShape, ConstructorsAndAccessors) {
  const auto block = RequestBlock(4, 0x23, 0x3A, 0x00);
  const CCmdError fromBlock(block);
  EXPECT_TRUE(fromBlock.IsScsiError());
  // A block error keeps all 80 bytes unchanged.
  EXPECT_EQ(fromBlock.Size(), 80u);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), fromBlock.Data()));
  EXPECT_EQ(fromBlock.AdapterStatus(), 0x11);
  EXPECT_EQ(fromBlock.TargetStatus(), 0x02);
  // For key byte 0x23, the low four bits give sense key 3 and bit 0x20 is the incorrect-length
  // flag that Ili reports.
  EXPECT_EQ(fromBlock.SenseKey(), 3);
  EXPECT_TRUE(fromBlock.Ili());
  EXPECT_TRUE(fromBlock.Matches(3, 0x3A, 0x00));
  // Matches takes ASC and ASCQ either separately or as one 16-bit value with ASC in the high byte.
  EXPECT_TRUE(fromBlock.Matches(3, std::uint16_t{0x3A00}));
  EXPECT_FALSE(fromBlock.Matches(3, std::uint16_t{0x3A01}));
  EXPECT_FALSE(fromBlock.Matches(5, 0x3A, 0x00));

  // A record with only the incorrect-length flag and an information field has status
  // done-with-error and ASC/ASCQ 0.
  const auto sti = SenseError(0, 0, 0, true, 0x00012345);
  EXPECT_EQ(sti.RequestStatus(), CCmdError::kStatusDoneWithError);
  EXPECT_EQ(sti.Information(), 0x00012345u);
  EXPECT_TRUE(sti.Ili());
  EXPECT_EQ(sti.AscAscq(), 0);

  const CCmdError code(8u);
  // A code error stores its 32-bit value in 4 bytes.
  EXPECT_EQ(code.Size(), 4u);
  EXPECT_TRUE(code.IsCode());
  EXPECT_EQ(code.Code(), 8u);

  // Shapes without sense data read 16 zero bytes and match nothing.
  for (const auto& error : {code, CCmdError(std::string("x"))}) {
    EXPECT_FALSE(error.IsScsiError());
    EXPECT_EQ(error.Sense(), CCmdError::SenseData{});
    EXPECT_FALSE(error.Ili());
    // Without sense data nothing matches, not even key 0 with ASC and ASCQ 0.
    EXPECT_FALSE(error.Matches(0, 0, 0));
  }
  EXPECT_EQ(code.MessageText(), "");
  EXPECT_EQ(code.DetailText(), "");
}

TEST(CCmdErrorShape, SenseDataOfAnyLength) {
  std::vector<std::uint8_t> longSense(200, 0);
  longSense[2] = 0x03;
  longSense[12] = 0x80;
  longSense[13] = 0x01;
  for (std::size_t i = 16; i < longSense.size(); ++i) {
    longSense[i] = 0xEE;
  }
  // Sense data of 200 bytes still gives an 80-byte block. Its first bytes still read as key 3, ASC
  // 0x80 and ASCQ 0x01, the cover-open entry.
  const CCmdError fromLong(longSense.data(), longSense.size());
  EXPECT_EQ(fromLong.Size(), 80u);
  EXPECT_EQ(fromLong.GetErrorText(), "Scanner cover is open.");

  const std::uint8_t shortSense[3] = {0x70, 0, 0x05};
  const CCmdError fromShort(shortSense, sizeof shortSense);
  EXPECT_EQ(fromShort.SenseKey(), 5);
  // The missing bytes read as zero, so ASC and ASCQ are 0 and key 5 gives the numbered form 5-0-0.
  EXPECT_EQ(fromShort.GetErrorText(), "Unknown error. 5-0-0");

  // A pass-through block of the wrong length: cut or padded to 80 bytes.
  const auto shortBlock = CCmdError::FromRequestBlock(longSense.data(), 10);
  EXPECT_EQ(shortBlock.Size(), 80u);
  // The first 10 bytes of longSense put 0 in the status byte, so no sense text is used; the rest
  // of the block is zero-filled.
  EXPECT_EQ(shortBlock.GetErrorText(), "Unknown error.");
  const auto longBlock = CCmdError::FromRequestBlock(longSense.data(), longSense.size());
  EXPECT_EQ(longBlock.Size(), 80u);
  // A null source still yields an 80-byte block.
  EXPECT_EQ(CCmdError::FromRequestBlock(nullptr, 80).Size(), 80u);
}

TEST(CCmdErrorShape, ThrownByValueCopiedAndAMessageOfKind4) {
  try {
    auto error = SenseError(4, 0x80, 0x04);
    error.SetDetailText("Main Motor Error");
    throw error;
  } catch (const CCmdError& caught) {
    // The copy keeps the detail text.
    const CCmdError copy = caught;
    EXPECT_EQ(copy.GetErrorText(), "Scanner hardware problem. - Main Motor Error");
    const CMessage& message = copy;
    EXPECT_EQ(message.GetKind(), kMessageCmdError);
    MessagePtr owned = std::make_unique<CCmdError>(copy);
    EXPECT_EQ(owned->GetKind(), 4);
  }
  // CMsgBuffer is a message of kind 5, for comparison.
  EXPECT_EQ(CMsgBuffer(3).GetKind(), 5);
}

// Fixed texts pass through the localisation table; the numbered form, an
// error's own text and the detail are used as they stand.
TEST(CCmdErrorText, FixedMessagesAreLocalised) {
  // Each ASCII byte is written followed by a zero byte, which is UTF-16LE for ASCII-only text; the
  // file keeps LF line ends. Language 1031 makes fixed texts come from the Deutsch lines.
  testsupport::TempDir dir;
  const auto path = dir / "test.LOC";
  {
    const std::string content =
        "1033=English\n1031=Deutsch\n\nEnglish=Scanner cover is open.\nDeutsch=Deckel offen.\n\n"
        "English=Scanner hardware problem.\nDeutsch=Hardwarefehler.\n\nEnglish=No paper\nDeutsch=Kein Papier\n\n";
    std::ofstream file(path, std::ios::binary);
    file.put(static_cast<char>(0xFF)).put(static_cast<char>(0xFE));
    for (const char c : content) {
      file.put(c).put('\0');
    }
  }
  // The current language is saved and restored at the end, so later tests keep it.
  const unsigned oldLanguage = GetLocLanguage();
  ::setenv("LUMO_LOC_FILE", path.c_str(), 1);
  ResetLocTextForTests();
  SetLocLanguage(1031);

  EXPECT_EQ(SenseError(3, 0x80, 0x01).GetErrorText(), "Deckel offen.");
  auto hardware = SenseError(4, 0x80, 0x04);
  hardware.SetDetailText("Main Motor Error");
  EXPECT_EQ(hardware.GetErrorText(), "Hardwarefehler. - Main Motor Error");
  EXPECT_EQ(SenseError(3, 0x80, 0x03).GetErrorText(), "Unknown error. 3-128-3");
  EXPECT_EQ(CCmdError(std::string("No paper")).GetErrorText(), "No paper");
  // what() stays English for logs and generic handlers.
  EXPECT_STREQ(SenseError(3, 0x80, 0x01).what(), "Scanner cover is open.");

  SetLocLanguage(oldLanguage);
  ::unsetenv("LUMO_LOC_FILE");
  ResetLocTextForTests();
}

}  // namespace
