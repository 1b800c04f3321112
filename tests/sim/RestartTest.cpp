/*
 * Checks how the scanner's restart commands look from the bus. Vendor subcodes 0x65, 0xC7 and 0xFC
 * take the scanner off the bus and bring it back, raising a Removal and then an Arrival, while
 * 0x66 switches programs in place. The fixture subscribes to its private bus before attaching, so
 * every device-change event, the first Arrival included, lands in a mutex-guarded list that the
 * tests count against. The inquiry revision shows which program runs: boot revisions start with
 * 'B', and the main program reports 1.05.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "SimCommands.h"
#include "platform/Clock.h"
#include "platform/DeviceBus.h"
#include "sim/VirtualScanner.h"

namespace {

using namespace simtest;
using Change = platform::DeviceBus::Change;

// A private bus with a record of its device-change events.
class RestartTest : public ::testing::Test {
 protected:
  RestartTest() {
    // Subscribed before the Attach below so the attach Arrival is recorded. The callback and
    // Events() share events_ under mutex_.
    subscription_ = bus_.Subscribe([this](Change change, const std::string& name) {
      std::lock_guard lock(mutex_);
      events_.emplace_back(change, name);
    });
    scanner_.Attach(bus_);
  }

  // Returns a copy taken under the lock, so callers can index it while new events arrive.
  std::vector<std::pair<Change, std::string>> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::string Revision() {
    const auto result = Read(*scanner_.Device(), Cdb6(0x12, 0, 0, 36), 36);
    EXPECT_TRUE(result.Good());
    return result.Text(32, 4);
  }
  // Counts the events first, so only this restart's events are checked: a Removal, then an Arrival
  // naming this scanner.
  void RestartWith(std::uint8_t subcode) {
    const auto before = Events().size();
    ASSERT_TRUE(Exec(*scanner_.Device(), Cdb10(0xFF, subcode, 0, 0)).Good());
    ASSERT_TRUE(scanner_.WaitUntilOnline());
    const auto events = Events();
    ASSERT_EQ(events.size(), before + 2);
    EXPECT_EQ(events[before].first, Change::Removal);
    EXPECT_EQ(events[before + 1].first, Change::Arrival);
    EXPECT_EQ(events[before + 1].second, scanner_.InternalName());
  }

  platform::DeviceBus bus_;
  platform::DeviceBus::Subscription subscription_;
  std::mutex mutex_;
  std::vector<std::pair<Change, std::string>> events_;
  // Declared last, so it is destroyed first, while the subscription, mutex and event list it may
  // still report into are alive.
  sim::VirtualScanner scanner_;
};

TEST_F(RestartTest, AttachRaisesArrivalAndListsTheDevice) {
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].first, Change::Arrival);
  EXPECT_NE(bus_.Find(scanner_.InternalName()), nullptr);
}

TEST_F(RestartTest, EnterBootModeRestartsIntoTheBootProgramAndReselectReturns) {
  RestartWith(0x65);
  EXPECT_EQ(Revision()[0], 'B');
  // The boot program has no vendor page: the tool takes that as boot mode too.
  EXPECT_EQ(Read(*scanner_.Device(), Cdb6(0x12, 0x01, 0xF0, 30), 30).Sense(), sim::sense::kInvalidFieldInCdb);
  // The boot program still answers operation 0x00.
  EXPECT_TRUE(Exec(*scanner_.Device(), Cdb6(0x00, 0, 0, 0)).Good());

  RestartWith(0xC7);
  EXPECT_EQ(Revision(), "1.05");
  EXPECT_TRUE(Read(*scanner_.Device(), Cdb6(0x12, 0x01, 0xF0, 30), 30).Good());
}

TEST_F(RestartTest, CommandsDuringTheRestartFindNoDevice) {
  sim::VirtualScanner::Options options;
  options.restartTime = std::chrono::milliseconds{3000};
  platform::Clock::SetTimeScale(1.0);  // a real wait, so the gap can be seen
  sim::VirtualScanner slow(options);
  ASSERT_TRUE(Exec(*slow.Device(), Cdb10(0xFF, 0xC7, 0, 0)).Good());
  // Straight after the restart command, within the 3000 ms restart, the device answers NoDevice
  // rather than a sense.
  EXPECT_EQ(Exec(*slow.Device(), Cdb6(0x00, 0, 0, 0)).answer.status, platform::ScsiAnswer::Status::NoDevice);
  EXPECT_FALSE(slow.IsOnline());
  // Restores the 0.0 scale that the other tests run with.
  platform::Clock::SetTimeScale(0.0);
}

TEST_F(RestartTest, ReselectAndInitializeAlsoRestartTheMainProgram) {
  RestartWith(0xC7);
  EXPECT_EQ(Revision(), "1.05");
  RestartWith(0xFC);
  EXPECT_EQ(Revision(), "1.05");
}

TEST_F(RestartTest, ChangeBootModeSwitchesInPlaceAndIsBusyMeanwhile) {
  const auto before = Events().size();
  ASSERT_TRUE(Exec(*scanner_.Device(), Cdb10(0xFF, 0x66, 0, 0)).Good());
  // While the switch runs, the scanner answers becoming ready. After 2000 ms it is ready, running
  // the boot program.
  EXPECT_EQ(Exec(*scanner_.Device(), Cdb6(0x00, 0, 0, 0)).Sense(), sim::sense::kBecomingReady);
  platform::Clock::Sleep(std::chrono::milliseconds{2000});
  EXPECT_TRUE(Exec(*scanner_.Device(), Cdb6(0x00, 0, 0, 0)).Good());
  EXPECT_EQ(Revision()[0], 'B');
  EXPECT_EQ(Events().size(), before);  // the connection stayed
}

TEST_F(RestartTest, BootProgramServesOnlyFlashAndIdentification) {
  RestartWith(0x65);
  auto& device = *scanner_.Device();
  // In the boot program, operation 0x2E with an address reads flash, while the memory read 0x3B
  // and the other commands below are unknown operations.
  EXPECT_TRUE(Read(device, AddressCdb(0x2E, 0x10000000, 16), 16).Good());
  EXPECT_EQ(Read(device, Cdb10(0x28, 0x8C, 0, 128), 128).Sense(), sim::sense::kInvalidOpcode);
  EXPECT_EQ(Read(device, AddressCdb(0x3B, 0x10000000, 4), 4).Sense(), sim::sense::kInvalidOpcode);
  EXPECT_EQ(Read(device, Cdb10(0xFF, 0x52, 0, 4), 4).Sense(), sim::sense::kInvalidOpcode);
  EXPECT_EQ(Read(device, Cdb10(0xFF, 0xCF, 0, 24), 24).Sense(), sim::sense::kInvalidOpcode);
  // A failed command leaves the boot program working.
  EXPECT_TRUE(Exec(device, Cdb6(0x00, 0, 0, 0)).Good());
}

TEST_F(RestartTest, AnErasedLeadBlockKeepsTheScannerInItsBootProgram) {
  RestartWith(0x65);
  // Operation 0x2C with a zero length erases the block at 0x10070000. After the next restart the
  // scanner stays in its boot program.
  ASSERT_TRUE(Exec(*scanner_.Device(), AddressCdb(0x2C, 0x10070000, 0)).Good());
  RestartWith(0xC7);
  EXPECT_EQ(Revision()[0], 'B');
  EXPECT_EQ(scanner_.GetStatus().program, sim::Program::Boot);
}

TEST_F(RestartTest, PowerCycleLeavesAndReturnsToTheBus) {
  const auto before = Events().size();
  // A power cycle adds one Removal and one Arrival, as the restart commands do.
  scanner_.PowerCycle();
  ASSERT_TRUE(scanner_.WaitUntilOnline());
  EXPECT_EQ(Events().size(), before + 2);
}

TEST_F(RestartTest, DestroyingTheScannerLeavesTheBusAndTheHeldDeviceAnswersNoDevice) {
  // Keeps the device alive after the scanner is gone, so its answer can still be checked.
  std::shared_ptr<platform::ScsiDevice> held;
  {
    sim::VirtualScanner other(ScannerOptions(sim::Model::Mx5290A));
    other.Attach(bus_);
    held = bus_.Find(other.InternalName());
    ASSERT_NE(held, nullptr);
  }
  EXPECT_EQ(bus_.Find(held->InternalName()), nullptr);
  EXPECT_EQ(Exec(*held, Cdb6(0x00, 0, 0, 0)).answer.status, platform::ScsiAnswer::Status::NoDevice);
}

}  // namespace
