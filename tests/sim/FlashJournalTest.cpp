// The virtual flash outlives the program that drives it: the journal of its
// erases and writes, how damaged records end it, and the fold at start.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "SimCommands.h"
#include "platform/AtomicFile.h"
#include "sim/FlashJournal.h"
#include "sim/VirtualScanner.h"
#include "support/TempDir.h"

namespace {

using namespace simtest;
using sim::FlashChange;
using sim::FlashJournal;

// An erase record carries an address and no bytes; a write record carries the bytes to program.
FlashChange EraseOf(std::uint32_t address) {
  return {FlashChange::Kind::Erase, address, {}};
}
FlashChange WriteOf(std::uint32_t address, Bytes bytes) {
  return {FlashChange::Kind::Write, address, std::move(bytes)};
}

// A journal is the plain concatenation of serialized records, so this builds the bytes of a
// journal file.
std::string Records(std::initializer_list<FlashChange> changes) {
  std::string text;
  for (const FlashChange& change : changes) {
    text += FlashJournal::Serialize(change);
  }
  return text;
}

TEST(FlashJournal, ReadsWholeRecordsAndStopsAtTheFirstThatIsNot) {
  const std::string two = Records({EraseOf(0x40001000), WriteOf(0x40001000, {1, 2, 3})});
  std::string badChecksum = two;
  badChecksum.back() = static_cast<char>(badChecksum.back() ^ 0x01);
  std::string badKind = two;
  badKind[4] = 7;
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t changes;
  };
  // Parse keeps records up to the first one that is cut short, fails its check or is invalid, and
  // drops everything after it. An unaligned erase or an out-of-range write as the first record
  // gives 0 even though a valid record follows it, and nine bytes of a third record leave the
  // first two.
  const Case cases[] = {
      {"empty", "", 0},
      {"two whole records", two, 2},
      {"the last cut short", two.substr(0, two.size() - 1), 1},
      {"the last cut inside its header", two + Records({EraseOf(0x40002000)}).substr(0, 9), 2},
      {"the last's checksum wrong", badChecksum, 1},
      {"the first of an unknown kind", badKind, 0},
      {"an erase not at a block start", Records({EraseOf(0x40001004), EraseOf(0x40002000)}), 0},
      {"a write outside the flash", Records({WriteOf(0x07000000, {1}), EraseOf(0x40002000)}), 0},
      {"garbage", std::string(64, 'x'), 0},
  };
  for (const Case& c : cases) {
    const auto changes = FlashJournal::Parse(c.bytes);
    EXPECT_EQ(changes.size(), c.changes) << c.name;
  }
  // The two whole records come back with their kind, address and bytes unchanged.
  const auto changes = FlashJournal::Parse(two);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].kind, FlashChange::Kind::Erase);
  EXPECT_EQ(changes[1].address, 0x40001000u);
  EXPECT_EQ(changes[1].bytes, (Bytes{1, 2, 3}));
}

class FlashJournalOnDisk : public ::testing::Test {
 protected:
  sim::VirtualScanner::Options Options() const { return ScannerOptions(sim::Model::Mx5270A, state_); }

  testsupport::TempDir dir_;
  // Declared after dir_, from which it is built.
  std::filesystem::path state_ = dir_ / "scanner.state";
};

// Folding the journal again into a flash that already holds a part of it
// (the state file was written, the program died before the journal was
// emptied) gives the same flash.
TEST_F(FlashJournalOnDisk, FoldingAgainIntoAFlashThatHoldsAPartGivesTheSameFlash) {
  const FlashJournal journal(state_);
  for (const auto& change : {WriteOf(0x40003000, {0x0F}), EraseOf(0x40003000), WriteOf(0x40003000, {0xA5, 0x5A}),
                             WriteOf(0x40003001, {0x1F})}) {
    journal.Append(change);
  }
  sim::FlashMemory once;
  // The erase undoes the 0x0F write, then 0x1F programmed over 0x5A gives 0x5A & 0x1F = 0x1A
  // because programming only clears bits, and the third byte stays erased at 0xFF. FoldInto
  // returns the 4 records applied.
  EXPECT_EQ(journal.FoldInto(once), 4u);
  std::vector<std::uint8_t> bytes(3);
  once.Read(0x40003000, bytes);
  EXPECT_EQ(bytes, (Bytes{0xA5, 0x1A, 0xFF}));
  // For each prefix of 0 to 4 records, the prefix goes straight into a fresh flash and then the
  // whole journal is folded on top. With all 4 already in, the 0x0F write gives 0xA5 & 0x0F =
  // 0x05, but the erase that follows restores 0xFF, so the end state matches. The file is reread
  // on each pass, so FoldInto must leave it in place.
  for (std::size_t part = 0; part <= 4; ++part) {
    sim::FlashMemory partly;
    const auto changes = FlashJournal::Parse(*platform::ReadWholeFile(journal.Path()));
    for (std::size_t i = 0; i < part; ++i) {
      if (changes[i].kind == FlashChange::Kind::Erase) {
        partly.EraseBlock(*sim::FlashMemory::BlockAt(changes[i].address));
      } else {
        partly.Program(changes[i].address, changes[i].bytes);
      }
    }
    journal.FoldInto(partly);
    EXPECT_TRUE(partly == once) << part << " records already in the flash";
  }
}

TEST_F(FlashJournalOnDisk, AJournalFoundAtStartGoesIntoTheStateFileAndIsEmptied) {
  { sim::VirtualScanner first(Options()); }
  // The scanner just destroyed created the state file; without one, a journal is not taken, as the
  // next test shows.
  const FlashJournal journal(state_);
  journal.Append(EraseOf(0x40004000));
  journal.Append(WriteOf(0x40004000, {0x12, 0x34}));
  std::ofstream(journal.Path(), std::ios::binary | std::ios::app) << "torn";  // a record cut short
  {
    sim::VirtualScanner second(Options());
    // Starting up folds the two whole records, ignores the torn tail and empties the journal; the
    // third scanner finds the same bytes from the state file alone.
    EXPECT_EQ(second.ReadFlash(0x40004000, 3), (Bytes{0x12, 0x34, 0xFF}));
    EXPECT_EQ(journal.Size(), 0u);
  }
  sim::VirtualScanner third(Options());
  EXPECT_EQ(third.ReadFlash(0x40004000, 3), (Bytes{0x12, 0x34, 0xFF}));
}

TEST_F(FlashJournalOnDisk, ANewScannerDoesNotTakeAnOldJournal) {
  const FlashJournal journal(state_);
  // With no state file yet, the new scanner discards this journal and deletes its file. The byte
  // keeps its default value even though programming 0x00 would need no erase.
  journal.Append(WriteOf(0x10070000, {0x00}));
  sim::VirtualScanner scanner(Options());
  EXPECT_EQ(scanner.ReadFlash(0x10070000, 1), (Bytes{'V'}));
  EXPECT_FALSE(std::filesystem::exists(journal.Path()));
}

// A program that dies right after its last flash command (no destructor, no
// last write of the state file): the next program sees every erase and
// write that was answered.
TEST_F(FlashJournalOnDisk, EveryAnsweredEraseAndWriteSurvivesTheDeathOfTheProgram) {
  { sim::VirtualScanner first(Options()); }
  // The child leaks its scanner and leaves through _exit, which runs no destructors, so only what
  // each answered command wrote to disk can reach the next scanner.
  constexpr int kWrites = 64;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failed = 0;
    {
      auto* scanner = new sim::VirtualScanner(Options());  // never deleted: the program dies with it
      auto& device = *scanner->Device();
      failed += Exec(device, Cdb10(0xFF, 0x65, 0, 0)).Good() ? 0 : 1;  // into the boot program
      failed += scanner->WaitUntilOnline() ? 0 : 1;
      // Erases the block at 0x10030000 first; the 64 writes of 1024 bytes then fill its 0x10000
      // bytes exactly.
      failed += Exec(device, AddressCdb(0x2C, 0x10030000, 0)).Good() ? 0 : 1;
      for (int i = 0; i < kWrites; ++i) {
        const Bytes chunk(1024, static_cast<std::uint8_t>(i));
        failed += Write(device, AddressCdb(0x2D, 0x10030000 + 1024u * i, 1024), chunk).Good() ? 0 : 1;
      }
    }
    ::_exit(failed == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The child exits with 1 if any command failed, so a nonzero code means a command in the child
  // failed rather than the journal.
  ASSERT_EQ(WEXITSTATUS(status), 0) << "a command failed in the child";

  sim::VirtualScanner after(Options());
  const auto block = after.ReadFlash(0x10030000, 0x10000);
  // The first and last byte of each 1 KiB chunk must hold its index.
  for (int i = 0; i < kWrites; ++i) {
    EXPECT_EQ(block[1024u * i], i) << "write " << i;
    EXPECT_EQ(block[1024u * i + 1023], i) << "write " << i;
  }
}

}  // namespace
