/*
 * Checks fault injection in the virtual scanner by sending commands to its device and comparing
 * the sense or transfer count that comes back. The cases cover one-shot failures, faults limited
 * to an opcode or opcode:subcode, faults that repeat until cleared, hardware errors whose code a
 * later command reads back, and short reads with or without a check condition. Two more suites
 * cover unplugging from a device bus and the text form of command matches.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "SimCommands.h"
#include "platform/DeviceBus.h"
#include "sim/VirtualScanner.h"

namespace {

using namespace simtest;

class FaultTest : public ::testing::Test {
 protected:
  // Declared before device, so the scanner exists when the reference to its device is bound.
  sim::VirtualScanner scanner;
  platform::ScsiDevice& device = *scanner.Device();
  const Bytes tur = Cdb6(0x00, 0, 0, 0);
};

TEST_F(FaultTest, NextCommandFailsOnceWithTheGivenSense) {
  // Without a match the fault hits whatever command comes next and is used up by it, so the repeat
  // is good and the status lists no fault left.
  scanner.FailNextCommand(sim::SenseCode{0x3, 0x60, 0x00});
  EXPECT_EQ(Exec(device, tur).Sense(), (sim::SenseCode{0x3, 0x60, 0x00}));
  EXPECT_TRUE(Exec(device, tur).Good());
  EXPECT_TRUE(scanner.GetStatus().faults.empty());
}

TEST_F(FaultTest, AFaultForOneCommandWaitsForThatCommand) {
  // Only FF:52 matches: the 0x00 command and FF:55 pass, the first FF:52 fails and the second is
  // good again.
  scanner.FailNextCommand(sim::sense::kCoverOpen, *sim::CommandMatch::Parse("FF:52"));
  EXPECT_TRUE(Exec(device, tur).Good());
  EXPECT_TRUE(Read(device, Cdb10(0xFF, 0x55, 0, 16), 16).Good());
  EXPECT_EQ(Read(device, Cdb10(0xFF, 0x52, 0, 4), 4).Sense(), sim::sense::kCoverOpen);
  EXPECT_TRUE(Read(device, Cdb10(0xFF, 0x52, 0, 4), 4).Good());
}

TEST_F(FaultTest, AFaultCanHitEveryMatchingCommand) {
  sim::Fault fault;
  fault.match = *sim::CommandMatch::Parse("28:84");
  fault.sense = sim::sense::kNotReady;
  // A remaining count of -1 keeps the fault armed for every match, so all three reads fail until
  // ClearFaults.
  fault.remaining = -1;
  scanner.InjectFault(fault);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Read(device, Cdb10(0x28, 0x84, 0, 8), 8).Sense(), sim::sense::kNotReady);
  }
  scanner.ClearFaults();
  EXPECT_TRUE(Read(device, Cdb10(0x28, 0x84, 0, 8), 8).Good());
}

TEST_F(FaultTest, HardwareErrorReportsItsDiagnosticCode) {
  scanner.InjectHardwareError(0x0E30, *sim::CommandMatch::Parse("FF:5E"));
  const auto failed = Write(device, Cdb10(0xFF, 0x5E, 0, 3), {0x00, 0x64, 0x00});
  EXPECT_EQ(failed.Sense(), sim::sense::kHardwareError);
  // The 0x1C command is answered normally afterwards and gives the injected code as a 32-bit value
  // at byte 4.
  const auto diagnostic = Read(device, Cdb6(0x1C, 0, 0, 8), 8);
  ASSERT_TRUE(diagnostic.Good());
  EXPECT_EQ(diagnostic.U32(4), 0x0E30u);
  EXPECT_FALSE(scanner.GetStatus().mechanics.pickMotor.running);  // the command did not run
}

TEST_F(FaultTest, ShortReadEndsWithIncorrectLengthAndResidue) {
  scanner.InjectShortRead(100, *sim::CommandMatch::Parse("3B"));
  // 256 bytes are asked and 100 delivered, so the answer carries the incorrect-length flag and
  // information 256 - 100 = 156, and the 100 bytes are the flash at that address.
  const auto result = Read(device, AddressCdb(0x3B, 0x10000000, 256), 256);
  EXPECT_EQ(result.answer.status, platform::ScsiAnswer::Status::CheckCondition);
  EXPECT_TRUE(result.Ili());
  EXPECT_EQ(result.Information(), 156u);
  EXPECT_EQ(result.answer.transferred, 100u);
  const auto flash = scanner.ReadFlash(0x10000000, 100);
  EXPECT_TRUE(std::equal(flash.begin(), flash.end(), result.data.begin()));
  EXPECT_EQ(result.data[100], 0xEE);  // the rest of the buffer is untouched
}

TEST_F(FaultTest, ShortReadWaitsForACommandThatReads) {
  // With no match the fault skips the 0x00 command and the write, which read no data, and takes
  // the first read: 4 asked, 1 kept, residue 3.
  scanner.InjectShortRead(1);
  EXPECT_TRUE(Exec(device, tur).Good());
  EXPECT_TRUE(Write(device, Cdb10(0x2A, 0x84, 0, 8), Bytes(8, 0)).Good());
  const auto result = Read(device, Cdb10(0xFF, 0x52, 0, 4), 4);
  EXPECT_TRUE(result.Ili());
  EXPECT_EQ(result.Information(), 3u);
}

TEST_F(FaultTest, SilentShortReadIsGoodWithFewerBytes) {
  // False as the last argument drops the check condition, so only the transfer count shows the two
  // missing bytes.
  scanner.InjectShortRead(2, *sim::CommandMatch::Parse("FF:52"), false);
  const auto result = Read(device, Cdb10(0xFF, 0x52, 0, 4), 4);
  EXPECT_TRUE(result.Good());
  EXPECT_EQ(result.answer.transferred, 2u);
}

TEST(UnplugTest, UnpluggedScannerLeavesTheBusAndFindsNoDevice) {
  platform::DeviceBus bus;
  std::mutex mutex;
  std::vector<platform::DeviceBus::Change> changes;
  auto subscription = bus.Subscribe([&](platform::DeviceBus::Change change, const std::string&) {
    // The list is only touched under the mutex, here in the callback and again before the final
    // comparison.
    std::lock_guard lock(mutex);
    changes.push_back(change);
  });
  sim::VirtualScanner scanner;
  scanner.Attach(bus);
  // Attach posted Arrival and Unplug posts Removal; while unplugged the device answers NoDevice
  // instead of a sense, and Plug brings both back.
  scanner.Unplug();
  EXPECT_EQ(bus.Find(scanner.InternalName()), nullptr);
  EXPECT_EQ(Exec(*scanner.Device(), Cdb6(0x00, 0, 0, 0)).answer.status, platform::ScsiAnswer::Status::NoDevice);
  scanner.Plug();
  EXPECT_NE(bus.Find(scanner.InternalName()), nullptr);
  EXPECT_TRUE(Exec(*scanner.Device(), Cdb6(0x00, 0, 0, 0)).Good());
  std::lock_guard lock(mutex);
  EXPECT_EQ(changes, (std::vector<platform::DeviceBus::Change>{platform::DeviceBus::Change::Arrival,
                                                               platform::DeviceBus::Change::Removal,
                                                               platform::DeviceBus::Change::Arrival}));
}

TEST(CommandMatchTest, ParsesAnyOpcodeAndSubcode) {
  // Hex is accepted in either case and printed in upper case; an empty text, three digits, a colon
  // with no subcode or non-hex letters give no value.
  EXPECT_EQ(sim::CommandMatch::Parse("any")->ToString(), "any");
  EXPECT_EQ(sim::CommandMatch::Parse("ff:5e")->ToString(), "FF:5E");
  EXPECT_EQ(sim::CommandMatch::Parse("28")->ToString(), "28");
  EXPECT_FALSE(sim::CommandMatch::Parse("").has_value());
  EXPECT_FALSE(sim::CommandMatch::Parse("123").has_value());
  EXPECT_FALSE(sim::CommandMatch::Parse("FF:").has_value());
  EXPECT_FALSE(sim::CommandMatch::Parse("GG").has_value());
}

}  // namespace
