/*
 * Checks the two 128-byte service data pages that the CDB qualifier selects. Covered are the
 * factory contents, whole-page write and read-back, how the maximum document length changes the
 * reported scan length, refusals of other qualifiers and lengths, and the feed counter.
 */
#include <gtest/gtest.h>

#include "SimCommands.h"
#include "sim/ServicePages.h"
#include "sim/VirtualScanner.h"

namespace {

using namespace simtest;

class ServiceDataTest : public ::testing::Test {
 protected:
  // Qualifier 0 selects the counters page and qualifier 1 the settings page; the length is always
  // 128.
  Result ReadPage(std::uint16_t qualifier) { return Read(device, Cdb10(0x28, 0x8C, qualifier, 128), 128); }
  Result WritePage(std::uint16_t qualifier, const Bytes& page) {
    return Write(device, Cdb10(0x2A, 0x8C, qualifier, 128), page);
  }

  sim::VirtualScanner scanner;
  platform::ScsiDevice& device = *scanner.Device();
};

TEST_F(ServiceDataTest, FactoryPagesCarrySerialSleepAndMaximumLength) {
  const auto counters = ReadPage(0);
  ASSERT_TRUE(counters.Good());
  // The serial takes the 16 bytes from offset 108, and c_str() stops at the first zero byte, which
  // drops the padding.
  EXPECT_EQ(std::string(counters.Text(108, 16).c_str()), "DM000001");
  const auto settings = ReadPage(1);
  ASSERT_TRUE(settings.Good());
  EXPECT_EQ(settings.U32(12), 10000u);
  // 355600 µm is 14 inches, since 355600 / 25400 = 14.
  EXPECT_EQ(settings.U32(16), 355600u);
}

TEST_F(ServiceDataTest, WrittenPagesReadBackWhole) {
  Bytes page(128);
  for (std::size_t i = 0; i < page.size(); ++i) {
    // i * 7 wraps modulo 256 in each byte, giving a pattern that differs from page 1.
    page[i] = static_cast<std::uint8_t>(i * 7);
  }
  ASSERT_TRUE(WritePage(0, page).Good());
  EXPECT_EQ(ReadPage(0).data, page);
  EXPECT_NE(ReadPage(1).data, page);  // the two pages are separate
}

TEST_F(ServiceDataTest, MaximumDocumentLengthChangesTheReportedScanLength) {
  auto settings = ReadPage(1).data;
  settings[16] = 0x00;
  settings[17] = 0x0F;
  settings[18] = 0x42;
  settings[19] = 0x40;  // 1000000 um
  ASSERT_TRUE(WritePage(1, settings).Good());
  // In integer arithmetic, 1000000 µm × 600 / 25400 = 23622, so the vendor inquiry page reports
  // the length at 600 per inch.
  EXPECT_EQ(Read(device, Cdb6(0x12, 0x01, 0xF0, 30), 30).U32(24), 1000000u * 600 / 25400);
}

TEST_F(ServiceDataTest, UnknownQualifierAndWrongLengthAreInvalidFields) {
  EXPECT_EQ(ReadPage(2).Sense(), sim::sense::kInvalidFieldInCdb);
  EXPECT_EQ(Read(device, Cdb10(0x28, 0x8C, 0, 64), 64).Sense(), sim::sense::kInvalidFieldInCdb);
  // A 100-byte list under a CDB length of 128 is a parameter list length error, not an invalid
  // field.
  EXPECT_EQ(Write(device, Cdb10(0x2A, 0x8C, 0, 128), Bytes(100, 0)).Sense(), sim::sense::kParameterListLength);
}

TEST_F(ServiceDataTest, FeedingSheetsMovesTheFeedCounter) {
  scanner.LoadPaper(2);
  ASSERT_TRUE(Exec(device, {0x31, 0x05, 0, 0, 0, 0, 0, 0, 0, 0}).Good());
  // Function 4 between the two feeds picks no sheet: the two function-5 feeds give a count of 2
  // and empty the two-sheet feeder.
  ASSERT_TRUE(Exec(device, {0x31, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}).Good());
  ASSERT_TRUE(Exec(device, {0x31, 0x05, 0, 0, 0, 0, 0, 0, 0, 0}).Good());
  EXPECT_EQ(ReadPage(0).U32(sim::ServicePages::kFeedCount), 2u);
  EXPECT_EQ(scanner.GetStatus().sheetsInFeeder, 0);
}

}  // namespace
