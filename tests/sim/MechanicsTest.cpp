/*
 * Checks the scanner's mechanical model through raw CDBs sent to its device: sensor status bits
 * for paper, covers and panel keys, panel display and key events, motor, switch and LED commands,
 * a sheet travelling past the sensors, imprinter status, analog and ultrasonic readings, and the
 * DFD calibration value. Each test gets a fresh VirtualScanner, and device is bound to it once the
 * scanner member has been built.
 */
#include <gtest/gtest.h>

#include "SimCommands.h"
#include "platform/Clock.h"
#include "sim/VirtualScanner.h"

namespace {

using namespace simtest;

class MechanicsTest : public ::testing::Test {
 protected:
  // Reads the four-byte sensor status through vendor subcode 0x52 as one 32-bit value. Each test
  // traces the bits it relies on.
  std::uint32_t SensorStatus() {
    const auto result = Read(device, Cdb10(0xFF, 0x52, 0, 4), 4);
    EXPECT_TRUE(result.Good());
    return result.U32(0);
  }
  // Sends a vendor command whose CDB length field is the size of data, so the scanner sees a
  // parameter list of exactly that many bytes.
  Result Send(std::uint8_t subcode, const Bytes& data) {
    return Write(device, Cdb10(0xFF, subcode, 0, static_cast<std::uint32_t>(data.size())), data);
  }

  sim::VirtualScanner scanner;
  // Bound after scanner has been built, since members initialize in declaration order.
  platform::ScsiDevice& device = *scanner.Device();
};

TEST_F(MechanicsTest, SensorStatusFollowsPaperCoverAndKeys) {
  // On a fresh scanner every bit of the top byte is clear except 0x08000000, which this mask
  // leaves unchecked.
  EXPECT_EQ(SensorStatus() & 0xF7000000u, 0u);
  scanner.LoadPaper(1);
  EXPECT_EQ(SensorStatus() & 0x01000000u, 0x01000000u);
  scanner.SetCoverOpen(true);
  EXPECT_EQ(SensorStatus() & 0x04000000u, 0x04000000u);
  scanner.SetImprinterCoverOpen(true);
  EXPECT_EQ(SensorStatus() & 0x00000004u, 0x00000004u);
  scanner.HoldKey(sim::PanelKey::Start);
  scanner.HoldKey(sim::PanelKey::Down);
  // Start and Down together give 0x90000000. Releasing Start on the next step leaves 0x10000000,
  // so Start is 0x80000000 and Down is 0x10000000.
  EXPECT_EQ(SensorStatus() & 0xF0000000u, 0x90000000u);
  scanner.ReleaseKey(sim::PanelKey::Start);
  EXPECT_EQ(SensorStatus() & 0xF0000000u, 0x10000000u);
}

TEST_F(MechanicsTest, PressedKeyIsReleasedAfterItsHoldTime) {
  scanner.PressKey(sim::PanelKey::Stop, std::chrono::milliseconds{1500});
  // The Stop bit 0x40000000 is still set 1000 ms into the 1500 ms hold and is clear once 1600 ms
  // have passed.
  EXPECT_EQ(SensorStatus() & 0x40000000u, 0x40000000u);
  platform::Clock::Sleep(std::chrono::milliseconds{1000});
  EXPECT_EQ(SensorStatus() & 0x40000000u, 0x40000000u);
  platform::Clock::Sleep(std::chrono::milliseconds{600});
  EXPECT_EQ(SensorStatus() & 0x40000000u, 0u);
}

TEST_F(MechanicsTest, PanelReportsAKeyEventOnceThenAllZero) {
  // In the panel write, byte 2 set to 2 makes the power LED blink and byte 3 sets the displayed
  // digit to 7.
  ASSERT_TRUE(Write(device, Cdb10(0x2A, 0x84, 0, 8), {0, 0, 2, 7, 0, 0, 0, 0}).Good());
  EXPECT_TRUE(scanner.GetStatus().mechanics.powerLedBlinking);
  EXPECT_EQ(scanner.GetStatus().mechanics.panelDigit, 7);
  // With no key event pending, the panel read answers eight zero bytes.
  EXPECT_EQ(Read(device, Cdb10(0x28, 0x84, 0, 8), 8).data, Bytes(8, 0));
  scanner.PressKey(sim::PanelKey::Start);
  const auto event = Read(device, Cdb10(0x28, 0x84, 0, 8), 8);
  EXPECT_EQ(event.data[0], 0x80);
  // The event carries 0x80 in byte 0 and the displayed digit as the character '7', not the number
  // 7.
  EXPECT_EQ(event.data[3], '7');
  EXPECT_EQ(Read(device, Cdb10(0x28, 0x84, 0, 8), 8).data, Bytes(8, 0));
  // A digit of 10 is refused, where 7 above was accepted.
  EXPECT_EQ(Write(device, Cdb10(0x2A, 0x84, 0, 8), {0, 0, 0, 10, 0, 0, 0, 0}).Sense(),
            sim::sense::kInvalidFieldInParameters);
}

TEST_F(MechanicsTest, MotorsSwitchesAndLedsFollowTheirCommands) {
  // 0x00C8 = 200 is the main motor's speed, and the third byte 0x01 turns on its colour flag.
  ASSERT_TRUE(Send(0x50, {0x00, 0xC8, 0x01}).Good());
  // For the pick motor, 0x012C = 300 is the speed and the third byte 0x02 sets reverse.
  ASSERT_TRUE(Send(0x5E, {0x01, 0x2C, 0x02}).Good());
  ASSERT_TRUE(Send(0x5F, {0x03}).Good());
  // The first byte becomes ledSides (0x44), and byte 2 set to 1 turns on oppositeLeds.
  ASSERT_TRUE(Send(0x53, {0x44, 0, 1, 0, 0}).Good());
  auto mechanics = scanner.GetStatus().mechanics;
  EXPECT_TRUE(mechanics.mainMotor.running);
  EXPECT_EQ(mechanics.mainMotor.speed, 200);
  EXPECT_TRUE(mechanics.mainMotor.colour);
  EXPECT_TRUE(mechanics.pickMotor.reverse);
  EXPECT_EQ(mechanics.pickMotor.speed, 300);
  EXPECT_EQ(mechanics.switches, 0x03);
  EXPECT_EQ(mechanics.ledSides, 0x44);
  EXPECT_TRUE(mechanics.oppositeLeds);

  ASSERT_TRUE(Send(0x50, {0, 0, 0}).Good());
  // The eight-byte form of subcode 0x5E starts with a function byte: 0x11 starts the pick jog at
  // 0x0190 = 400, and 0x12 below stops it.
  ASSERT_TRUE(Send(0x5E, {0x11, 0, 0x01, 0x90, 0, 0, 0, 1}).Good());
  mechanics = scanner.GetStatus().mechanics;
  EXPECT_FALSE(mechanics.mainMotor.running);
  EXPECT_TRUE(mechanics.pickJogRunning);
  EXPECT_EQ(mechanics.pickJogSpeed, 400);
  ASSERT_TRUE(Send(0x5E, {0x12, 0, 0, 0, 0, 0, 0, 1}).Good());
  EXPECT_FALSE(scanner.GetStatus().mechanics.pickJogRunning);

  // Switch value 0x08 and LED byte 0x80 are both refused, while 0x03 and 0x44 above were accepted.
  EXPECT_EQ(Send(0x5F, {0x08}).Sense(), sim::sense::kInvalidFieldInParameters);
  EXPECT_EQ(Send(0x53, {0x80, 0, 0, 0, 0}).Sense(), sim::sense::kInvalidFieldInParameters);
}

TEST_F(MechanicsTest, MotorsCarryASheetPastTheSensors) {
  scanner.LoadPaper(1);
  // With the pick motor at 200 and the main motor at 100, the loaded sheet moves. Each loop stops
  // after 5000 polls, so a sheet that never arrives fails the test instead of hanging it.
  ASSERT_TRUE(Send(0x5E, {0x00, 0xC8, 0x00}).Good());
  ASSERT_TRUE(Send(0x50, {0x00, 0x64, 0x00}).Good());
  bool sawFeedSensor = false;
  for (int poll = 0; poll < 5000 && !sawFeedSensor; ++poll) {
    sawFeedSensor = (SensorStatus() & 0x00000100u) != 0;
  }
  EXPECT_TRUE(sawFeedSensor);
  bool sawExit = false;
  for (int poll = 0; poll < 5000 && !sawExit; ++poll) {
    sawExit = (SensorStatus() & 0x02000000u) != 0;
  }
  EXPECT_TRUE(sawExit);
  EXPECT_EQ(Read(device, Cdb10(0x28, 0x8C, 0, 128), 128).U32(28), 1u);  // one sheet picked
}

TEST_F(MechanicsTest, ImprinterStatusReportsHeadAndSupply) {
  auto status = Read(device, Cdb10(0xFF, 0xD6, 0, 10), 10);
  EXPECT_EQ(status.data[3] & 0x20, 0x20);  // no head
  EXPECT_EQ(status.data[2] & 0x80, 0x80);  // supply off
  scanner.SetImprinterInstalled(true);
  status = Read(device, Cdb10(0xFF, 0xD6, 0, 10), 10);
  // Installing the imprinter clears both flags.
  EXPECT_EQ(status.data[3] & 0x20, 0);
  EXPECT_EQ(status.data[2] & 0x80, 0);
  // Subcode 0xCC records its one-byte parameter as the last imprinter command.
  ASSERT_TRUE(Send(0xCC, {0x0F}).Good());
  EXPECT_EQ(scanner.GetStatus().mechanics.lastImprinterCommand, 0x0F);
}

TEST_F(MechanicsTest, AnalogAndUltrasonicReadingsHaveTheirSizes) {
  const auto ad = Read(device, Cdb10(0xFF, 0x55, 0, 16), 16);
  ASSERT_TRUE(ad.Good());
  EXPECT_EQ(ad.answer.transferred, 16u);
  const auto uss = Read(device, Cdb10(0xFF, 0x29, 0, 128), 128);
  ASSERT_TRUE(uss.Good());
  EXPECT_EQ(uss.answer.transferred, 128u);
  // The third reading goes through the VendorCdb form and also returns every requested byte.
  const auto wave = Read(device, VendorCdb(0x80, 0xFF, 1024), 1024);
  ASSERT_TRUE(wave.Good());
  EXPECT_EQ(wave.answer.transferred, 1024u);

  sim::VirtualScanner other(ScannerOptions(sim::Model::Mx5290A));
  // The other model refuses the ultrasonic read outright, so only the default model answers it.
  EXPECT_EQ(Read(*other.Device(), Cdb10(0xFF, 0x29, 0, 128), 128).Sense(), sim::sense::kInvalidFieldInCdb);
}

TEST_F(MechanicsTest, DfdCalibrationValueRisingLowersTheSensorLevel) {
  // Writes one calibration byte through VendorCdb(0x80, 0x51) and returns byte 2 of the 16-byte
  // analog reading taken after it.
  const auto level = [&](std::uint8_t value) {
    EXPECT_TRUE(Write(device, VendorCdb(0x80, 0x51, 1), {value}).Good());
    return Read(device, Cdb10(0xFF, 0x55, 0, 16), 16).data[2];
  };
  const auto low = level(0);
  const auto high = level(200);
  EXPECT_GT(low, high);
  // VendorCdb(0x80, 0x50) reads back the last value written.
  EXPECT_EQ(Read(device, VendorCdb(0x80, 0x50, 1), 1).data[0], 200);
}

}  // namespace
