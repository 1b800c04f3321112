// Several programs on one virtual scanner: each VirtualScanner object here
// stands for one program that opened the same state file. What the scanner
// stores belongs to the holder of the device lock; the situation around it
// is merged; a program that changed nothing writes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "SimCommands.h"
#include "platform/DeviceBus.h"
#include "platform/sti/DeviceLockFile.h"
#include "sim/FlashJournal.h"
#include "sim/SituationMerge.h"
#include "sim/StateFile.h"
#include "sim/VirtualScanner.h"
#include "support/TempDir.h"

namespace {

using namespace simtest;
using std::chrono::milliseconds;

// Identifies the state file on disk. Comparing inode and modification time shows whether the file
// was replaced or rewritten in between.
struct FileStamp {
  ino_t inode = 0;
  std::int64_t modified = 0;  // nanoseconds
  bool operator==(const FileStamp&) const = default;
};

FileStamp Stamp(const std::filesystem::path& path) {
  struct stat info {};
  // A missing file gives the zero stamp, with inode 0, which the tests use to see that the file
  // was never made.
  if (::stat(path.c_str(), &info) != 0) {
    return {};
  }
  // Joins seconds and nanoseconds into one nanosecond count, so a write within the same second
  // still changes the stamp.
  return {info.st_ino, std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

// The serial number written through the service data page, as the tool does.
void WriteSerial(sim::VirtualScanner& scanner, const std::string& serial) {
  // Reads page 0 whole, clears the 16-byte serial field at offset 108 and copies the serial in. A
  // serial longer than 16 characters would run into the bytes after that field.
  auto& device = *scanner.Device();
  auto page = Read(device, Cdb10(0x28, 0x8C, 0, 128), 128).data;
  std::fill_n(page.begin() + 108, 16, 0);
  std::copy(serial.begin(), serial.end(), page.begin() + 108);
  ASSERT_TRUE(Write(device, Cdb10(0x2A, 0x8C, 0, 128), page).Good());
}

class SharedScannerTest : public ::testing::Test {
 protected:
  // Every scanner made from these options opens the same path_, as several programs opening one
  // state file would.
  sim::VirtualScanner::Options Options() const { return ScannerOptions(sim::Model::Mx5270A, path_); }

  // A fresh program's view of the file.
  sim::VirtualScanner::Status Reread() {
    // Built and destroyed here, so the status is what a newly started program would read from the
    // file at this moment.
    sim::VirtualScanner scanner(Options());
    return scanner.GetStatus();
  }

  testsupport::TempDir dir_;
  // Initialized after dir_ because it is declared later, so dir_ has been constructed when the
  // path is formed.
  std::filesystem::path path_ = dir_ / "scanner.state";
};

TEST_F(SharedScannerTest, OneStateFileIsOneScannerWhateverItsPathLooksLike) {
  std::filesystem::create_directories(dir_ / "sub");
  const auto name = sim::StateFile::ScannerName(path_);
  // The name follows the resolved path, so a detour through sub/.. gives the same name.
  EXPECT_EQ(sim::StateFile::ScannerName(dir_ / "sub" / ".." / "scanner.state"), name);
  EXPECT_NE(sim::StateFile::ScannerName(dir_ / "other.state"), name);

  sim::VirtualScanner first(Options());
  sim::VirtualScanner second(Options());
  EXPECT_EQ(first.LockName(), name);
  EXPECT_EQ(first.Device()->LockName(), second.Device()->LockName());
  EXPECT_EQ(first.InternalName(), second.InternalName()) << "same device name, as before";

  sim::VirtualScanner memoryOnly;
  sim::VirtualScanner otherMemoryOnly;
  // Scanners without a state file each get their own lock name, so two of them never contend.
  EXPECT_NE(memoryOnly.LockName(), otherMemoryOnly.LockName());
  EXPECT_NE(memoryOnly.LockName(), name);
}

TEST_F(SharedScannerTest, AProgramThatChangesNothingLeavesTheFileAlone) {
  { sim::VirtualScanner create(Options()); }
  const FileStamp before = Stamp(path_);
  ASSERT_NE(before.inode, 0u);
  {
    sim::VirtualScanner scanner(Options());
    // Locked and Unlocking bracket the commands as a device lock holder would. TEST UNIT READY and
    // inquiry change nothing, so neither the unlock nor Flush rewrites the file.
    scanner.Locked();
    ASSERT_TRUE(Exec(*scanner.Device(), Cdb6(0x00, 0, 0, 0)).Good());  // TEST UNIT READY
    ASSERT_TRUE(Read(*scanner.Device(), Cdb6(0x12, 0, 0, 36), 36).Good());
    scanner.Unlocking();
    scanner.Flush();
  }
  EXPECT_EQ(Stamp(path_), before);

  {
    sim::VirtualScanner scanner(Options());
    // The cover change is written when the scanner goes out of scope, without an explicit Flush.
    scanner.SetCoverOpen(true);
  }
  EXPECT_NE(Stamp(path_), before) << "a change is written";
}

// A firmware load is thousands of flash writes under one device lock: the
// journal keeps each, and the state file is written once, when the lock is
// let go, not after every write.
TEST_F(SharedScannerTest, FlashWritesUnderTheLockAreWrittenIntoTheFileWhenLettingGo) {
  { sim::VirtualScanner create(Options()); }
  sim::VirtualScanner loader(Options());
  auto& device = *loader.Device();
  // Flash writes go through the boot program, so the scanner is restarted into it and flushed to
  // settle the file before the stamp is taken.
  ASSERT_TRUE(Exec(device, Cdb10(0xFF, 0x65, 0, 0)).Good());  // into the boot program
  ASSERT_TRUE(loader.WaitUntilOnline());
  loader.Flush();
  const sim::FlashJournal journal(path_);
  loader.Locked();
  const FileStamp before = Stamp(path_);
  ASSERT_TRUE(Exec(device, AddressCdb(0x2C, 0x10030000, 0)).Good());
  for (std::uint32_t i = 0; i < 16; ++i) {
    // Sixteen 1024-byte writes from 0x10030000, each filled with 0x40 + i. The last, with i = 15,
    // is filled with 0x4F, which the fresh scanner reads back at the end.
    ASSERT_TRUE(Write(device, AddressCdb(0x2D, 0x10030000 + 1024 * i, 1024), Bytes(1024, 0x40 + i)).Good());
  }
  // Time for the background writer, had it been asked.
  std::this_thread::sleep_for(milliseconds{100});
  EXPECT_EQ(Stamp(path_), before) << "the state file was written while the lock was held";
  EXPECT_GT(journal.Size(), 0u);

  // Letting go of the lock writes the file once and empties the journal.
  loader.Unlocking();
  EXPECT_NE(Stamp(path_), before);
  EXPECT_EQ(journal.Size(), 0u) << "the journal's changes are in the file";
  sim::VirtualScanner next(Options());
  EXPECT_EQ(next.ReadFlash(0x10030000 + 1024 * 15, 2), (Bytes{0x4F, 0x4F}));
}

TEST_F(SharedScannerTest, WhatTheScannerStoresIsReadWithTheLockAndWrittenBeforeLettingGo) {
  { sim::VirtualScanner create(Options()); }
  sim::VirtualScanner loader(Options());
  {
    // Started while the other program works, with the old state in memory.
    sim::VirtualScanner identify(Options());
    // The loader's serial and flash change are written on Unlocking, before identify takes the
    // lock.
    loader.Locked();
    WriteSerial(loader, "NEW00001");
    loader.AddFlashBitError(0x40007000, 0x80);
    loader.Unlocking();

    // Taking the lock makes identify reread the file, replacing its old in-memory copy with the
    // loader's changes.
    identify.Locked();
    EXPECT_EQ(identify.GetStatus().service.SerialNumber(), "NEW00001");
    EXPECT_EQ(identify.ReadFlash(0x40007000, 1)[0] & 0x80, 0x80);
    ASSERT_TRUE(Read(*identify.Device(), Cdb6(0x12, 0, 0, 36), 36).Good());
    identify.Unlocking();
  }
  // identify's Unlocking after a read-only inquiry must not bring the old serial back.
  const auto status = Reread();
  EXPECT_EQ(status.service.SerialNumber(), "NEW00001") << "the reading program must not write its old copy back";
}

TEST_F(SharedScannerTest, SituationChangesOfOtherProgramsAreMergedIntoTheHoldersWrite) {
  sim::VirtualScanner holder(Options());
  holder.Locked();
  // The holder's two sheets are flushed before the other program starts, so the other program sees
  // them as its base.
  holder.LoadPaper(2);
  holder.Flush();
  WriteSerial(holder, "HOLD0001");
  {
    // A program without the lock may still change the situation. Its changes are written for the
    // holder to merge.
    sim::VirtualScanner other(Options());
    other.SetCoverOpen(true);
    other.LoadPaper(3);
    other.HoldKey(sim::PanelKey::Stop);
  }
  holder.HoldKey(sim::PanelKey::Up);
  // The holder writes the serial it stored under the lock and merges the situation: 2 + 3 = 5
  // sheets, the cover open, and Stop (1 << 30) together with Up (1 << 29).
  holder.Unlocking();

  const auto status = Reread();
  EXPECT_EQ(status.service.SerialNumber(), "HOLD0001");
  EXPECT_TRUE(status.coverOpen);
  EXPECT_EQ(status.sheetsInFeeder, 5);
  EXPECT_EQ(status.heldKeys, (1u << 29) | (1u << 30));
  EXPECT_EQ(holder.GetStatus().sheetsInFeeder, 5) << "the paper reached the scanner in use";
}

TEST_F(SharedScannerTest, StoredChangesFromAProgramWithoutTheLockWaitForIt) {
  sim::VirtualScanner holder(Options());
  // A separate lock object takes the holder's lock name without waiting, so this process holds the
  // lock while other tries to store.
  platform::sti::DeviceLockFile lock(holder.LockName());
  ASSERT_EQ(lock.Acquire(milliseconds{0}), platform::sti::kOk);
  holder.Locked();

  sim::VirtualScanner other(Options());
  try {
    // Flash contents are stored data, so a change from a program without the lock is refused with
    // a StateFileError naming the holding process.
    other.AddFlashBitError(0x40007000, 0x01);
    FAIL() << "changed the flash of a scanner another program holds";
  } catch (const sim::StateFileError& error) {
    EXPECT_NE(std::string(error.what()).find("in use by another program (process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << error.what();
  }
  holder.Unlocking();
  lock.Release();

  // With the lock free, the same change goes through and a fresh scanner reads the bit.
  other.AddFlashBitError(0x40007000, 0x01);
  sim::VirtualScanner again(Options());
  EXPECT_EQ(again.ReadFlash(0x40007000, 1)[0] & 0x01, 0x01);
}

TEST_F(SharedScannerTest, ADetachedScannerSeesAPlugFromAnotherProgram) {
  platform::DeviceBus bus;
  std::mutex mutex;
  std::condition_variable arrived;
  int arrivals = 0;
  // The callback counts only arrivals and wakes waitForArrivals; arrivals is shared with it under
  // mutex.
  auto subscription = bus.Subscribe([&](platform::DeviceBus::Change change, const std::string&) {
    std::lock_guard lock(mutex);
    arrivals += change == platform::DeviceBus::Change::Arrival ? 1 : 0;
    arrived.notify_all();
  });
  const auto waitForArrivals = [&](int count) {
    std::unique_lock lock(mutex);
    // Real time: the notice comes from the file watch's own thread.
    return arrived.wait_for(lock, std::chrono::seconds{10}, [&] { return arrivals >= count; });
  };

  sim::VirtualScanner tool(Options());
  tool.Attach(bus);
  ASSERT_TRUE(waitForArrivals(1));
  {
    sim::VirtualScanner other(Options());
    // The unplug written by another program reaches the attached tool through the file and takes
    // its device off the bus. The loop below waits up to 1000 × 10 ms.
    other.Unplug();
  }
  for (int i = 0; i < 1000 && bus.Find(tool.InternalName()) != nullptr; ++i) {
    std::this_thread::sleep_for(milliseconds{10});
  }
  EXPECT_EQ(bus.Find(tool.InternalName()), nullptr) << "the unplug reached the idle tool";
  {
    sim::VirtualScanner other(Options());
    // The plug brings the same device back as a second Arrival.
    other.Plug();
  }
  ASSERT_TRUE(waitForArrivals(2)) << "the detached scanner never came back";
  EXPECT_TRUE(Exec(*tool.Device(), Cdb6(0x00, 0, 0, 0)).Good());
  tool.Flush();
  // A Flush from the tool, which saw the unplug, must leave the file plugged.
  EXPECT_FALSE(Reread().unplugged) << "the tool's own write keeps the plug";
}

TEST_F(SharedScannerTest, TemporariesOfAnInterruptedWriteAreRemovedOnStart) {
  { sim::VirtualScanner create(Options()); }
  // The first line that marks a file as written by the scanner. Leftovers are told apart by their
  // name and their contents.
  const std::string start = "LUMOSIM\n";
  struct Leftover {
    const char* name;
    std::string contents;
    bool removed;
  };
  // Only the first two are expected to be gone: a cut-off write that begins with the start line,
  // and an empty one.
  const Leftover files[] = {
      {"scanner.state.Ab12Cd", start + "cut off", true},  // a write that never finished
      {"scanner.state.x9Q2zT", "", true},                 // one that wrote nothing yet
      {"scanner.state.backup", start, false},             // named by a person
      {"scanner.state.Zz9Yy8", "notes", false},           // not ours
      {"scanner.state.Ab12Cd7", start, false},
      {"other.state.Ab12Cd", start, false},
  };
  for (const Leftover& file : files) {
    std::ofstream(dir_ / file.name) << file.contents;
  }
  { sim::VirtualScanner next(Options()); }
  for (const Leftover& file : files) {
    EXPECT_EQ(!std::filesystem::exists(dir_ / file.name), file.removed) << file.name;
  }
}

TEST_F(SharedScannerTest, StateFilesThatAreNotRegularFilesAreRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.state").c_str(), 0600), 0);
  std::filesystem::create_directories(dir_ / "folder.state");
  for (const std::filesystem::path& path :
       {dir_ / "fifo.state", std::filesystem::path("/dev/zero"), dir_ / "folder.state"}) {
    try {
      sim::VirtualScanner scanner(ScannerOptions(sim::Model::Mx5270A, path));
      ADD_FAILURE() << path << " was accepted";
    } catch (const sim::StateFileError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(path.string()), std::string::npos) << text;
      EXPECT_NE(text.find("not a regular file"), std::string::npos) << text;
    }
  }
}

TEST_F(SharedScannerTest, AFailedWriteIsAnErrorNamingTheFile) {
  const auto folder = dir_ / "states";
  const auto path = folder / "scanner.state";
  sim::VirtualScanner scanner(ScannerOptions(sim::Model::Mx5270A, path));
  // The folder goes and a plain file takes its name: nothing can be written
  // there, whoever runs the test.
  std::filesystem::remove_all(folder);
  std::ofstream(folder) << "in the way";

  // The cover change gives Flush something to write.
  scanner.SetCoverOpen(true);
  try {
    scanner.Flush();
    FAIL() << "a write that cannot happen was reported done";
  } catch (const sim::StateFileError& error) {
    EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
  }
  std::filesystem::remove(folder);
  // With the blocking file removed, the retried Flush writes the change it kept, and a new scanner
  // then reads it.
  scanner.Flush();  // the change was kept for the next try
  EXPECT_TRUE(sim::VirtualScanner(ScannerOptions(sim::Model::Mx5270A, path)).GetStatus().coverOpen);
}

// Describes one three-way merge. ours is this program's situation, base is what it last read and
// theirs is what the file now holds; merged is the expected result, and paper and cable are the
// change flags expected back.
struct MergeCase {
  const char* what;
  sim::Situation ours;
  sim::Situation base;
  sim::Situation theirs;
  sim::Situation merged;
  bool paper;
  bool cable;
};

// Builds a situation with only sheets, cover, keys and unplugged set; everything else keeps its
// default.
sim::Situation With(std::uint32_t sheets, bool cover = false, std::uint32_t keys = 0, bool unplugged = false) {
  sim::Situation situation;
  situation.sheetsInFeeder = sheets;
  situation.coverOpen = cover;
  situation.heldKeys = keys;
  situation.unplugged = unplugged;
  return situation;
}

TEST(SituationMerge, TakesWhatTheOtherProgramChangedAndKeepsTheRest) {
  // Sheets merge as ours plus theirs' change since base, so 3 + (8 − 5) = 6. With the feeder
  // emptied elsewhere, 3 + (0 − 5) would be negative, and the expected count is 0. Keys take
  // theirs' presses and releases since base, so 0x1 merged with theirs' 0x4 gives 0x5.
  const MergeCase cases[] = {
      {"nothing changed elsewhere", With(2, true), With(5), With(5), With(2, true), false, false},
      {"sheets put in while ours fed two", With(3), With(5), With(8), With(6), true, false},
      {"feeder emptied while ours fed", With(3), With(5), With(0), With(0), true, false},
      {"cover opened elsewhere", With(1), With(1), With(1, true), With(1, true), false, false},
      {"both opened the cover", With(1, true), With(1), With(1, true), With(1, true), false, false},
      {"keys: theirs pressed one, ours another", With(0, false, 0x1), With(0), With(0, false, 0x4), With(0, false, 0x5),
       false, false},
      {"keys: theirs let one go", With(0, false, 0x3), With(0, false, 0x3), With(0, false, 0x1), With(0, false, 0x1),
       false, false},
      {"cable pulled elsewhere", With(0), With(0), With(0, false, 0, true), With(0, false, 0, true), false, true},
  };
  for (const MergeCase& test : cases) {
    sim::Situation ours = test.ours;
    // Merges into ours in place and returns which kinds of change came from theirs.
    const auto changes = sim::MergeSituation(ours, test.base, test.theirs);
    EXPECT_EQ(ours, test.merged) << test.what;
    EXPECT_EQ(changes.paper, test.paper) << test.what;
    EXPECT_EQ(changes.cable, test.cable) << test.what;
  }

  sim::Situation ours;
  sim::Situation theirs;
  // A fault added elsewhere is appended to ours.
  theirs.faults.push_back(sim::Fault{});
  sim::MergeSituation(ours, sim::Situation{}, theirs);
  EXPECT_EQ(ours.faults.size(), 1u) << "a fault armed elsewhere";

  sim::Situation supplyOff;
  supplyOff.imprinterSupplyOff = true;
  sim::Situation mine;
  sim::MergeSituation(mine, sim::Situation{}, supplyOff);
  EXPECT_TRUE(mine.imprinterSupplyOff) << "the imprinter supply switched off elsewhere";

  sim::Situation broken;
  broken.imagingFaults.deadLed[0][2] = true;
  broken.sheetsAtScanLine = 2;
  sim::Situation local;
  local.imagingFaults.noisyUltrasonic = true;  // ours, armed before
  // Imaging faults are taken from theirs as a whole, dropping ours' noisy ultrasonic flag. The
  // pair at the scan line counts as a paper change.
  const auto changes = sim::MergeSituation(local, sim::Situation{}, broken);
  EXPECT_EQ(local.imagingFaults, broken.imagingFaults) << "sensor faults armed elsewhere win as one";
  EXPECT_EQ(local.sheetsAtScanLine, 2) << "a pair laid in the path elsewhere";
  EXPECT_TRUE(changes.imaging);
  EXPECT_TRUE(changes.paper);
}

}  // namespace
