/*
 * Drives the flash transfer helpers against a recording device and checks the command blocks they
 * send. Writes and reads are split into chunks of 1024 bytes, each with the chunk address and
 * length in the block and one progress text per chunk sent through the progress queue. The tests
 * also cover an erase at the range start before a write, nothing sent for an empty range, a stop
 * at the first failed chunk, and a refusal to send a record that was parsed but not decoded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CMessageQueue.h"
#include "base/CMessageString.h"
#include "base/ShowStatus.h"
#include "link/RecordingCommandObject.h"
#include "scanner/FlashTransfer.h"
#include "srecord/CAddressData.h"

namespace {

// Reads the big-endian 32-bit address from CDB bytes 2 to 5; the command block must hold at least
// 6 bytes.
std::uint32_t CdbAddress(const linktest::RecordedCommand& command) {
  return (std::uint32_t{command.cdb[2]} << 24) | (command.cdb[3] << 16) | (command.cdb[4] << 8) | command.cdb[5];
}

// Reads the big-endian 24-bit transfer length from CDB bytes 6 to 8.
std::uint32_t CdbLength(const linktest::RecordedCommand& command) {
  return (std::uint32_t{command.cdb[6]} << 16) | (command.cdb[7] << 8) | command.cdb[8];
}

// Bytes change from one offset to the next (wrapping mod 256), so a chunk taken from the wrong
// offset fails the comparison.
std::vector<std::uint8_t> Pattern(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t index = 0; index < length; ++index) {
    bytes[index] = static_cast<std::uint8_t>(index * 7 + 3);
  }
  return bytes;
}

class FlashTransfer : public ::testing::Test {
 protected:
  // Progress texts go to this fixture's queue. TearDown detaches it so nothing posts into the
  // queue after the fixture is destroyed.
  void SetUp() override { SetProgressQueue(&progress_); }
  void TearDown() override { SetProgressQueue(nullptr); }

  std::vector<std::string> Statuses() {
    std::vector<std::string> texts;
    // Get(false) does not wait, so the loop ends on the first empty answer.
    while (auto message = progress_.Get(false)) {
      texts.push_back(static_cast<const CMessageString&>(*message).GetText());
    }
    return texts;
  }

  CMessageQueue progress_;
  linktest::RecordingCommandObject device_;
};

TEST_F(FlashTransfer, WritesInChunksOf1024WithTheChunkOffsetInEachText) {
  const auto bytes = Pattern(2500);
  const CAddressData range(0x10090000, bytes);
  WriteFlashWithProgress(device_, range);

  ASSERT_EQ(device_.commands.size(), 3u);
  // 2500 bytes make 1024 + 1024 + 452. The texts count the bytes already sent (0, 1024 and 2048)
  // at 0x10090000, 0x10090400 and 0x10090800.
  const std::uint32_t lengths[] = {1024, 1024, 452};
  for (std::size_t index = 0; index < 3; ++index) {
    const auto& command = device_.commands[index];
    SCOPED_TRACE(index);
    EXPECT_EQ(command.cdb[0], 0x2D);
    EXPECT_EQ(CdbAddress(command), 0x10090000u + 1024 * index);
    EXPECT_EQ(CdbLength(command), lengths[index]);
    EXPECT_EQ(command.direction, linktest::Direction::Out);
    EXPECT_TRUE(std::equal(command.dataOut.begin(), command.dataOut.end(), bytes.begin() + 1024 * index));
  }
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"Write Flash :addres 0x10090000 , write 0/2500[byte]",
                                                  "Write Flash :addres 0x10090400 , write 1024/2500[byte]",
                                                  "Write Flash :addres 0x10090800 , write 2048/2500[byte]"}));
}

TEST_F(FlashTransfer, ReadsIntoTheRangeInChunks) {
  const auto bytes = Pattern(1025);
  // Answers each read with the slice of the pattern at the asked address minus 0x40000000, of the
  // asked length.
  device_.responder = [&](const linktest::RecordedCommand& command) {
    const auto offset = CdbAddress(command) - 0x40000000u;
    return linktest::Reply{
        std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + CdbLength(command)), std::nullopt};
  };
  // A range with no source bytes but room for 1025, which the read fills.
  CAddressData range(0x40000000, nullptr, 1025);
  ReadFlashWithProgress(device_, range);

  ASSERT_EQ(device_.commands.size(), 2u);
  EXPECT_EQ(device_.commands[0].cdb[0], 0x2E);
  EXPECT_EQ(device_.commands[0].readLength, 1024u);
  EXPECT_EQ(device_.commands[1].readLength, 1u);
  EXPECT_TRUE(std::ranges::equal(range.GetData(), bytes));
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"Read Flash :addres 0x40000000 , read 0/1025[byte]",
                                                  "Read Flash :addres 0x40000400 , read 1024/1025[byte]"}));
}

TEST_F(FlashTransfer, EraseAndWriteErasesAtTheRangeStartFirst) {
  const CAddressData range(0x100F8000, Pattern(10));
  EraseAndWriteFlash(device_, range);
  ASSERT_EQ(device_.commands.size(), 2u);
  // The erase block holds the range start, 0x100F8000, in bytes 2 to 5 and zeros in the length
  // bytes.
  EXPECT_EQ(device_.commands[0].cdb, (std::vector<std::uint8_t>{0x2C, 0, 0x10, 0x0F, 0x80, 0, 0, 0, 0, 0}));
  EXPECT_EQ(device_.commands[1].cdb[0], 0x2D);
  EXPECT_EQ(CdbLength(device_.commands[1]), 10u);
}

TEST_F(FlashTransfer, AnEmptyRangeSendsNothing) {
  CAddressData range(0x10000000, nullptr, 0);
  WriteFlashWithProgress(device_, range);
  ReadFlashWithProgress(device_, range);
  EXPECT_TRUE(device_.commands.empty());
  EXPECT_TRUE(Statuses().empty());
}

TEST_F(FlashTransfer, AFailedChunkStopsTheTransfer) {
  // 4096 bytes would take four chunks. Since the second command fails and only two reach the
  // device, the error ends the loop.
  device_.Script({});
  device_.ScriptError(linktest::SenseError(0x04, 0x80, 0x04));
  const CAddressData range(0x10000000, Pattern(4096));
  EXPECT_THROW(WriteFlashWithProgress(device_, range), CCmdError);
  EXPECT_EQ(device_.commands.size(), 2u);
}

TEST_F(FlashTransfer, ARecordNotYetCheckedIsNeverSent) {
  CAddressData line;
  // ParseLine alone leaves the data pending a DecodeData check, so the write must throw before
  // sending any chunk.
  line.ParseLine("S1130000285F245F2212226A000424290008237C2A", 4);
  EXPECT_THROW(WriteFlashWithProgress(device_, line), CCmdError);
  EXPECT_TRUE(device_.commands.empty());
}

}  // namespace
