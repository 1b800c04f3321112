/*
 * Checks that the virtual scanner keeps its calibration data across paired vendor commands. A
 * value written with one command must come back from its read command, and the scanner status must
 * show it where it has a field there. Wrong lengths, slots, qualifiers or direction are answered
 * with invalid-field sense.
 */
#include <gtest/gtest.h>

#include "SimCommands.h"
#include "sim/VirtualScanner.h"

namespace {

using namespace simtest;

class CalibrationTest : public ::testing::Test {
 protected:
  sim::VirtualScanner scanner;
  platform::ScsiDevice& device = *scanner.Device();
};

TEST_F(CalibrationTest, ConfigurationValuesReadAndWriteByTheirParameterNumbers) {
  // SR_SLICE is read with 9Eh and written with A8h; DFD_DETECT_SLICE with A7h / B1h.
  EXPECT_EQ(Read(device, VendorCdb(0x80, 0x9E, 2), 2).U16(0), 0x012Cu);
  ASSERT_TRUE(Write(device, VendorCdb(0x80, 0xA8, 2), {0x11, 0x70}).Good());
  EXPECT_EQ(Read(device, VendorCdb(0x80, 0x9E, 2), 2).U16(0), 0x1170u);
  ASSERT_TRUE(Write(device, VendorCdb(0x80, 0xB1, 2), {0x00, 0x42}).Good());
  EXPECT_EQ(Read(device, VendorCdb(0x80, 0xA7, 2), 2).U16(0), 0x42u);
  // The value is two bytes long, so a one-byte read is refused.
  EXPECT_EQ(Read(device, VendorCdb(0x80, 0x9E, 1), 1).Sense(), sim::sense::kInvalidFieldInCdb);
  EXPECT_EQ(Read(device, VendorCdb(0x80, 0xA8, 2), 2).Sense(), sim::sense::kInvalidFieldInCdb);  // a write number
  // A read number used for a write is refused too.
  EXPECT_EQ(Write(device, VendorCdb(0x80, 0x9E, 2), {0, 0}).Sense(), sim::sense::kInvalidFieldInCdb);
}

TEST_F(CalibrationTest, DfdCalibrationValueIsTheRegisterPair50And51) {
  // GetDfdCalValue writes the register number into CDB bytes 4..5 and the length into 7..8.
  const Bytes get = {0xFF, 0, 0x80, 0, 0x00, 0x50, 0, 0x00, 0x01, 0};
  // Register 51h sets the value that register 50h reads back, and the status mirrors it.
  const Bytes set = {0xFF, 0, 0x80, 0, 0x00, 0x51, 0, 0x00, 0x01, 0};
  ASSERT_TRUE(Write(device, set, {0x77}).Good());
  EXPECT_EQ(Read(device, get, 1).data[0], 0x77);
  EXPECT_EQ(scanner.GetStatus().calibration.dfdCalValue, 0x77);
}

TEST_F(CalibrationTest, DfdDataPageIsKeptWhole) {
  Bytes page(64, 0);
  page[0] = 0x01;
  page[3] = 0x2C;
  page[5] = 0x19;
  page[7] = 0x6B;
  page[63] = 0x5A;
  ASSERT_TRUE(Write(device, Cdb10(0xFF, 0x21, 0, 64), page).Good());
  EXPECT_EQ(Read(device, Cdb10(0xFF, 0x20, 0, 64), 64).data, page);
}

TEST_F(CalibrationTest, ResistDataHasASheetAndAnImprinterPair) {
  // The third Cdb10 argument picks the slot: 0 and 1 are accepted and 2 is refused.
  ASSERT_TRUE(Write(device, Cdb10(0xFF, 0x48, 0, 4), {0x00, 0x64, 0xFF, 0x9C}).Good());
  ASSERT_TRUE(Write(device, Cdb10(0xFF, 0x48, 1, 4), {0x04, 0xB0, 0xFD, 0xA8}).Good());
  EXPECT_EQ(Read(device, Cdb10(0xFF, 0x47, 0, 4), 4).data, (Bytes{0x00, 0x64, 0xFF, 0x9C}));
  EXPECT_EQ(Read(device, Cdb10(0xFF, 0x47, 1, 4), 4).data, (Bytes{0x04, 0xB0, 0xFD, 0xA8}));
  EXPECT_EQ(Read(device, Cdb10(0xFF, 0x47, 2, 4), 4).Sense(), sim::sense::kInvalidFieldInCdb);
}

TEST_F(CalibrationTest, FeedAndDocumentSensorValues) {
  ASSERT_TRUE(Write(device, Cdb10(0xFF, 0x4E, 0, 2), {0x00, 0xFF}).Good());
  EXPECT_EQ(Read(device, Cdb10(0xFF, 0x4D, 0, 2), 2).U16(0), 0xFFu);
  // Writing zero must show up in the status as well as in a read.
  ASSERT_TRUE(Write(device, Cdb10(0xFF, 0x2B, 0, 2), {0x00, 0x00}).Good());
  EXPECT_EQ(scanner.GetStatus().calibration.documentSensorValue, 0);
}

TEST_F(CalibrationTest, LightAdjustmentPageReadsBackAndSurvivesARestart) {
  // The whole 176-byte page is read, two bytes are changed and it is written back. Command C7h is
  // then sent, and the test waits until the scanner is online before reading again, so the changed
  // page must be kept through that.
  auto page = Read(device, Cdb10(0xFF, 0x1E, 0, 176), 176);
  ASSERT_TRUE(page.Good());
  page.data[56] = 0x02;
  page.data[57] = 0x22;  // red emphasis front red = 546
  ASSERT_TRUE(Write(device, Cdb10(0xFF, 0x1F, 0, 176), page.data).Good());
  ASSERT_TRUE(Exec(device, Cdb10(0xFF, 0xC7, 0, 0)).Good());
  ASSERT_TRUE(scanner.WaitUntilOnline());
  EXPECT_EQ(Read(device, Cdb10(0xFF, 0x1E, 0, 176), 176).data, page.data);
}

TEST_F(CalibrationTest, SensorSettingPageNeedsQualifierThree) {
  Bytes page(40, 0);
  page[0] = 40;
  page[8] = 0x01;
  page[9] = 0xB2;
  // The same page is refused under qualifier 2, so the qualifier picks which page is read and
  // written.
  ASSERT_TRUE(Write(device, Cdb10(0xE1, 0, 3, 40), page).Good());
  EXPECT_EQ(Read(device, Cdb10(0xE0, 0, 3, 40), 40).data, page);
  EXPECT_EQ(Read(device, Cdb10(0xE0, 0, 2, 40), 40).Sense(), sim::sense::kInvalidFieldInCdb);
}

}  // namespace
