/*
 * Each parameter case puts the scanner in a situation and sends one failing command. It then
 * checks the fixed-format sense returned with CHECK CONDITION, that REQUEST SENSE reports the same
 * key, ASC and ASCQ exactly once, and that the scanner still answers operation 0x00. A separate
 * test follows a jam: it lasts across feeds, sits on the feed sensor, counts once and clears when
 * the cover is opened and closed.
 */
#include <gtest/gtest.h>

#include <functional>

#include "SimCommands.h"
#include "sim/ServicePages.h"
#include "sim/VirtualScanner.h"

namespace {

using namespace simtest;

// Operation 0x31 with function 5, the feed sent by several cases below and by the jam test.
const Bytes kFeed = {0x31, 0x05, 0, 0, 0, 0, 0, 0, 0, 0};

// Describes one failing command. situation is optional and runs on the scanner before the command,
// length is the size of the data buffer for direction, and expected is the sense the command must
// produce.
struct SenseCase {
  const char* name;
  std::function<void(sim::VirtualScanner&)> situation;
  Bytes cdb;
  platform::DataDirection direction;
  std::size_t length;
  sim::SenseCode expected;
};

class SenseTest : public ::testing::TestWithParam<SenseCase> {
 protected:
  sim::VirtualScanner scanner;
  platform::ScsiDevice& device = *scanner.Device();
};

TEST_P(SenseTest, FailsWithTheScannersSenseAndStaysUsable) {
  const auto& c = GetParam();
  if (c.situation) {
    c.situation(scanner);
  }
  Bytes data(c.length, 0);
  const auto answer = device.Execute(c.cdb, c.direction, data);
  ASSERT_EQ(answer.status, platform::ScsiAnswer::Status::CheckCondition);
  // Fixed-format sense needs at least 14 bytes so that bytes 12 and 13 exist. Byte 7, the
  // additional length, counts the bytes after the first eight.
  ASSERT_GE(answer.sense.size(), 14u);
  EXPECT_EQ(answer.sense[0] & 0x7F, 0x70);  // current error, fixed format
  EXPECT_EQ(answer.sense[7], answer.sense.size() - 8);
  // Wraps the raw answer in a Result with no data, so that its Sense() can be compared with the
  // expected code.
  Result result{answer, {}};
  EXPECT_EQ(result.Sense(), c.expected) << c.name;

  // REQUEST SENSE returns the same, once.
  const auto sense = Read(device, Cdb6(0x03, 0, 0, 14), 14);
  ASSERT_TRUE(sense.Good());
  EXPECT_EQ(sense.answer.transferred, 14u);
  EXPECT_EQ(sense.data[2] & 0x0F, c.expected.key);
  EXPECT_EQ(sense.data[12], c.expected.asc);
  EXPECT_EQ(sense.data[13], c.expected.ascq);
  // The second REQUEST SENSE finds byte 2 zero, so the first one cleared the stored sense.
  EXPECT_EQ(Read(device, Cdb6(0x03, 0, 0, 14), 14).data[2], 0);
  EXPECT_TRUE(Exec(device, Cdb6(0x00, 0, 0, 0)).Good());
}

using platform::DataDirection;
INSTANTIATE_TEST_SUITE_P(
    Cases, SenseTest,
    ::testing::Values(SenseCase{"unknown operation code", nullptr, Cdb6(0x0A, 0, 0, 0), DataDirection::None, 0,
                                sim::sense::kInvalidOpcode},
                      SenseCase{"unknown vendor subcommand", nullptr, Cdb10(0xFF, 0x77, 0, 0), DataDirection::None, 0,
                                sim::sense::kInvalidFieldInCdb},
                      SenseCase{"unknown read data type", nullptr, Cdb10(0x28, 0x42, 0, 8), DataDirection::FromDevice,
                                8, sim::sense::kInvalidFieldInCdb},
                      SenseCase{"panel write without data", nullptr, Cdb10(0x2A, 0x84, 0, 8), DataDirection::ToDevice,
                                0, sim::sense::kParameterListLength},
                      SenseCase{"bad window page", nullptr, Cdb10(0x24, 0, 0, 52), DataDirection::ToDevice, 52,
                                sim::sense::kInvalidFieldInParameters},
                      SenseCase{"object position function 2",
                                nullptr,
                                {0x31, 0x02, 0, 0, 0, 0, 0, 0, 0, 0},
                                DataDirection::None,
                                0,
                                sim::sense::kInvalidFieldInCdb},
                      SenseCase{"feed from an empty feeder", nullptr, kFeed, DataDirection::None, 0,
                                sim::sense::kNoPaper},
                      SenseCase{"feed with the cover open",
                                [](sim::VirtualScanner& s) {
                                  s.LoadPaper(1);
                                  s.SetCoverOpen(true);
                                },
                                kFeed, DataDirection::None, 0, sim::sense::kCoverOpen},
                      SenseCase{"feed into a jam",
                                [](sim::VirtualScanner& s) {
                                  s.LoadPaper(1);
                                  s.InjectJam();
                                },
                                kFeed, DataDirection::None, 0, sim::sense::kJam},
                      SenseCase{"ultrasonic read of the wrong length", nullptr, Cdb10(0xFF, 0x29, 0, 64),
                                DataDirection::FromDevice, 64, sim::sense::kInvalidFieldInCdb}),
    [](const ::testing::TestParamInfo<SenseCase>& param) {
      std::string name = param.param.name;
      // Test names may hold only letters, digits and underscores, so the spaces in the case names
      // are replaced.
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(JamTest, AJammedSheetStaysUntilTheCoverIsOpenedAndCountsAJam) {
  sim::VirtualScanner scanner;
  auto& device = *scanner.Device();
  // Two sheets are loaded, so one is still there for the feed after the jam clears.
  scanner.LoadPaper(2);
  scanner.InjectJam();
  EXPECT_EQ(Exec(device, kFeed).Sense(), sim::sense::kJam);
  EXPECT_EQ(Exec(device, kFeed).Sense(), sim::sense::kJam);  // still stuck
  const auto status = Read(device, Cdb10(0xFF, 0x52, 0, 4), 4);
  EXPECT_EQ(status.U32(0) & 0x00000100u, 0x00000100u);  // on the feed sensor
  // Two failed feeds count as a single jam.
  EXPECT_EQ(Read(device, Cdb10(0x28, 0x8C, 0, 128), 128).U32(sim::ServicePages::kJamP01), 1u);
  scanner.SetCoverOpen(true);
  // Opening and closing the cover clears the jam, so the next feed succeeds.
  scanner.SetCoverOpen(false);
  EXPECT_TRUE(Exec(device, kFeed).Good());
}

}  // namespace
