// Backups of flash blocks: their names, their files, the checks a backup
// must pass before it is restored, pruning, and the firmware load that
// takes one before its first erase.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "FirmwareLoadFiles.h"
#include "FlashSimScanner.h"
#include "firmware/FirmLoadPlan.h"
#include "firmware/FirmLoadRun.h"
#include "firmware/FlashBackup.h"
#include "platform/AtomicFile.h"
#include "scanner/CLumoFlash.h"
#include "support/TempDir.h"

namespace {

using firmtest::Pattern;
using firmtest::SRecordFile;
using flashtest::kErase;
using flashtest::kRead;
using flashtest::kWrite;

// A 64 KB block and a 4 KB block, 0x11000 bytes in all, which is the size the backup's bin file
// must have.
firmware::BlockList TwoBlocks() {
  firmware::BlockList blocks;
  blocks.push_back(std::make_unique<CAddressData>(0x10010000, Pattern(0x10000, 1)));
  blocks.push_back(std::make_unique<CAddressData>(0x40001000, Pattern(0x1000, 2)));
  return blocks;
}

// A scanner identity whose serial names the backup; the other fields are stored in the sidecar.
firmware::ScannerIdentity Identity(std::string serial = "SN0042") {
  firmware::ScannerIdentity identity;
  identity.serial = std::move(serial);
  identity.inquiry = "VEXOR   MX-5270A        1.20";
  identity.revision = "1.20";
  identity.modules = {{"MAIN", "01.20.00"}, {"ENGINE", "00.09.01"}};
  return identity;
}

TEST(FlashBackupName, CarriesTheSerialAndTheTimeAndNothingThatSteersThePath) {
  const auto when = std::chrono::system_clock::now();
  // An empty serial becomes unknown. Each character of ../../, and the space and the dash, become
  // '_', so the serial can neither leave the folder nor add a field to the name.
  const struct {
    const char* serial;
    const char* part;
  } cases[] = {
      {"SN0042", "flash-backup-SN0042-"},
      {"", "flash-backup-unknown-"},
      {"../../etc/x", "flash-backup-______etc_x-"},
      {"A B-C", "flash-backup-A_B_C-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    const std::string name = firmware::BackupFileName(c.serial, when);
    EXPECT_TRUE(name.starts_with(c.part)) << name;
    EXPECT_TRUE(name.ends_with(".bin")) << name;
    EXPECT_EQ(name.find('/'), std::string::npos);
    // <date>-<time>: 8 digits, '-', 6 digits.
    const std::string stamp = name.substr(std::string(c.part).size(), 15);
    EXPECT_EQ(stamp.size(), 15u);
    EXPECT_EQ(stamp[8], '-') << name;
    EXPECT_EQ(name.size(), std::string(c.part).size() + 15 + 4) << name;
  }
  // The sidecar is the bin path with .json in place of .bin.
  EXPECT_EQ(firmware::SidecarPath("/a/flash-backup-x.bin"), std::filesystem::path("/a/flash-backup-x.json"));
  EXPECT_EQ(firmware::DefaultBackupDirectory().filename(), "flash-backups");
}

class FlashBackupFiles : public ::testing::Test {
 protected:
  std::filesystem::path Written() {
    const auto file = dir_ / "backup.bin";
    // Writes backup.bin and its sidecar in the temp dir.
    firmware::WriteBackup(file, TwoBlocks(), Identity());
    return file;
  }
  nlohmann::json Sidecar(const std::filesystem::path& file) {
    return nlohmann::json::parse(*platform::ReadWholeFile(firmware::SidecarPath(file)));
  }
  void SetSidecar(const std::filesystem::path& file, const nlohmann::json& json) {
    ASSERT_TRUE(platform::WriteFileAtomically(firmware::SidecarPath(file), json.dump()));
  }
  // Returns the refusal's text, or accepted when LoadBackup throws no BackupError.
  std::string Refusal(const std::filesystem::path& file) {
    try {
      firmware::LoadBackup(file, map_);
    } catch (const firmware::BackupError& error) {
      return error.what();
    }
    return "accepted";
  }

  testsupport::TempDir dir_;
  CLumoFlash map_;
};

TEST_F(FlashBackupFiles, WritesTheBlocksAndTheirDescriptionAndReadsThemBack) {
  const auto file = Written();
  // 0x10000 + 0x1000: the bin holds only the blocks' bytes.
  EXPECT_EQ(std::filesystem::file_size(file), 0x11000u);
  const auto json = Sidecar(file);
  EXPECT_EQ(json["scanner"]["serial"], "SN0042");
  EXPECT_EQ(json["scanner"]["modules"][1]["name"], "ENGINE");
  ASSERT_EQ(json["blocks"].size(), 2u);
  // Addresses are stored as eight hex digits with no prefix. Block 1's offset equals the size of
  // block 0 before it.
  EXPECT_EQ(json["blocks"][1]["address"], "40001000");
  EXPECT_EQ(json["blocks"][1]["offset"], 0x10000);

  const auto blocks = firmware::LoadBackup(file, map_);
  const auto expected = TwoBlocks();
  ASSERT_EQ(blocks.size(), 2u);
  for (std::size_t index = 0; index < blocks.size(); ++index) {
    EXPECT_EQ(blocks[index]->GetAddress(), expected[index]->GetAddress());
    EXPECT_TRUE(std::ranges::equal(blocks[index]->GetData(), expected[index]->GetData()));
  }
}

// A backup is checked whole before a single block of it is handed on.
TEST_F(FlashBackupFiles, RefusesABackupThatCannotBeTrusted) {
  // Each case spoils a fresh backup in one way and names a word the refusal must contain.
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&, nlohmann::json&)> spoil;
    const char* reason;
  } cases[] = {
      {"missing sidecar",
       [](const auto& file, nlohmann::json&) { std::filesystem::remove(firmware::SidecarPath(file)); },
       "cannot be read"},
      {"a flipped byte",
       [](const auto& file, nlohmann::json&) {
         // Overwrites one byte at 0x1234, inside the first block's data, and leaves the sidecar as
         // written.
         std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
         out.seekp(0x1234);
         out.put('\x5A');
       },
       "checksum"},
      {"damaged json", [](const auto&, nlohmann::json& json) { json = "{"; }, "damaged"},
      {"not a block start", [](const auto&, nlohmann::json& json) { json["blocks"][0]["address"] = "10010400"; },
       "10010400h"},
      {"wrong block size", [](const auto&, nlohmann::json& json) { json["blocks"][1]["size"] = 0x800; },
       "not a flash block"},
      {"block twice",
       [](const auto&, nlohmann::json& json) {
         // Describes block 1 as a second copy of block 0.
         json["blocks"][1]["address"] = "10010000";
         json["blocks"][1]["size"] = 0x10000;
       },
       "damaged"},
      {"outside the flash", [](const auto&, nlohmann::json& json) { json["blocks"][0]["address"] = "07000000"; },
       "07000000h"},
      {"bin longer than described", [](const auto&, nlohmann::json& json) { json["blocks"].erase(1); }, "do not agree"},
      {"unknown kind", [](const auto&, nlohmann::json& json) { json["version"] = 9; }, "unknown kind"},
      {"address not text", [](const auto&, nlohmann::json& json) { json["blocks"][0]["address"] = 5; }, "damaged"},
      {"larger than the flash", [](const auto& file, nlohmann::json&) { std::filesystem::resize_file(file, 0x200000); },
       "larger than the scanner's flash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = Written();
    auto json = Sidecar(file);
    c.spoil(file, json);
    // The spoiled JSON is written back, unless the sidecar was removed or only the bin was
    // changed.
    if (std::filesystem::exists(firmware::SidecarPath(file)) && std::string(c.name) != "a flipped byte") {
      // The damaged case holds "{" as a JSON string. It is written as raw text, so the sidecar no
      // longer parses.
      if (json.is_string()) {
        ASSERT_TRUE(platform::WriteFileAtomically(firmware::SidecarPath(file), json.get<std::string>()));
      } else {
        SetSidecar(file, json);
      }
    }
    const std::string refusal = Refusal(file);
    // Every refusal starts with the same sentence naming the file, then gives its reason.
    EXPECT_NE(refusal.find("The backup cannot be used: backup.bin, "), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
  }
}

// The scanner's answers are not always UTF-8; the backup is written all the same.
TEST_F(FlashBackupFiles, AnIdentityThatIsNotTextStillGivesABackup) {
  // The serial bytes are not UTF-8, and the inquiry has an embedded NUL. The length argument keeps
  // the NUL and the byte after it.
  auto identity = Identity("\xFF\xFE");
  identity.inquiry = std::string("VEXOR\0\x80", 7);
  const auto file = dir_ / "odd.bin";
  ASSERT_NO_THROW(firmware::WriteBackup(file, TwoBlocks(), identity));
  EXPECT_EQ(firmware::LoadBackup(file, map_).size(), 2u);
}

TEST_F(FlashBackupFiles, AFolderThatCannotBeWrittenGivesAnErrorAndLeavesNothing) {
  // A plain file where the folder should be.
  ASSERT_TRUE(platform::WriteFileAtomically(dir_ / "blocked", "x"));
  // Both the folder form and the file form must throw BackupError.
  EXPECT_THROW(firmware::WriteNewBackup(dir_ / "blocked", TwoBlocks(), Identity()), firmware::BackupError);
  EXPECT_THROW(firmware::WriteBackup(dir_ / "blocked" / "b.bin", TwoBlocks(), Identity()), firmware::BackupError);
}

TEST_F(FlashBackupFiles, PruningKeepsTheNewestOfOneScannerOnly) {
  const auto folder = dir_ / "backups";
  std::vector<std::filesystem::path> mine;
  for (int index = 0; index < 7; ++index) {
    // Seven backups are made for serial A, then given modified times of 10 down to 4 hours ago, so
    // index 0 is the oldest.
    mine.push_back(firmware::WriteNewBackup(folder, TwoBlocks(), Identity("A")));
    // Names of one second are numbered; the times still order them.
    std::filesystem::last_write_time(mine.back(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(10 - index));
  }
  // A_B is a different serial whose name also begins with A, and it must survive the pruning of A.
  const auto other = firmware::WriteNewBackup(folder, TwoBlocks(), Identity("A_B"));
  ASSERT_TRUE(platform::WriteFileAtomically(folder / "notes.txt", "keep me"));

  // Keeping 5 of 7 removes the two oldest, indexes 0 and 1, with their sidecars. notes.txt is not
  // a backup and stays.
  const auto removed = firmware::PruneBackups(folder, "A", 5);
  ASSERT_EQ(removed.size(), 2u);
  for (int index = 0; index < 7; ++index) {
    SCOPED_TRACE(mine[index].filename().string());
    EXPECT_EQ(std::filesystem::exists(mine[index]), index >= 2);
    EXPECT_EQ(std::filesystem::exists(firmware::SidecarPath(mine[index])), index >= 2);
  }
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
  // A folder that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(firmware::PruneBackups(dir_ / "none", "A", 5).empty());
}

// The firmware load with a backup folder, on the virtual scanner.
class FirmwareLoadBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scanner_.Connect(firmware::Scanner::kConnectIdentify));
    scanner_.Transport().ClearCommands();
  }
  // Runs the whole load with only the backup folder set in the options.
  firmware::LoadSummary Load(const std::filesystem::path& file, const std::filesystem::path& folder) {
    firmware::LoadOptions options;
    options.backupDirectory = folder;
    return firmware::RunFirmwareLoad(scanner_, file, {}, options);
  }
  std::vector<std::uint8_t> Block(int index) const {
    return device_.ReadFlash(map_.GetBlockAddress(index), map_.GetBlockSize(index));
  }

  testsupport::TempDir dir_;
  mutable sim::VirtualScanner device_;
  flashtest::SimFirmwareScanner scanner_{device_};
  CLumoFlash map_;
};

TEST_F(FirmwareLoadBackup, KeepsTheBlocksAsTheyWereBeforeTheFirstEraseAndRestoresThem) {
  // The blocks holding the file's three records, at 0x10070000, 0x10094000 and 0x40000000.
  const std::vector<int> touched = {7, 9, 20};
  std::map<int, std::vector<std::uint8_t>> before;
  for (int index : touched) {
    before[index] = Block(index);
  }
  const auto file = SRecordFile()
                        .Data(0x10070000, Pattern(0x200, 3))
                        .Data(0x10094000, Pattern(0x100, 4))
                        .Data(0x40000000, Pattern(0x40, 5))
                        .Save(dir_ / "new.mot");
  const auto summary = Load(file, dir_ / "backups");
  ASSERT_TRUE(summary.succeeded) << summary.failureText;
  ASSERT_FALSE(summary.backupFile.empty());
  EXPECT_EQ(summary.backupFile.parent_path(), dir_ / "backups");

  // Every flash read of the backup comes before the first erase.
  const auto commands = scanner_.Transport().FlashCommands();
  const auto firstErase = std::ranges::find_if(commands, [](const auto& c) { return c.Opcode() == kErase; });
  ASSERT_NE(firstErase, commands.end());
  std::uint64_t readBefore = 0;
  // Everything before the first erase must be a read. Their lengths add up to the three blocks: 64
  // KB + 64 KB + 4 KB.
  for (auto command = commands.begin(); command != firstErase; ++command) {
    EXPECT_EQ(command->Opcode(), kRead);
    readBefore += command->length;
  }
  EXPECT_EQ(readBefore, 0x10000u + 0x10000u + 0x1000u);

  const auto backup = firmware::LoadBackup(summary.backupFile, map_);
  ASSERT_EQ(backup.size(), touched.size());
  for (std::size_t index = 0; index < touched.size(); ++index) {
    SCOPED_TRACE(touched[index]);
    EXPECT_EQ(backup[index]->GetAddress(), map_.GetBlockAddress(touched[index]));
    EXPECT_TRUE(std::ranges::equal(backup[index]->GetData(), before[touched[index]]));
    // Each block changed, so the restore below has real work to do.
    EXPECT_NE(Block(touched[index]), before[touched[index]]) << "the load changed nothing";
  }

  // The scanner now sits in its boot program; the restore uses it there.
  ASSERT_TRUE(scanner_.IsBootMode());
  scanner_.Transport().ClearCommands();
  const auto restored = firmware::RestoreBackup(scanner_, summary.backupFile, {});
  ASSERT_TRUE(restored.succeeded) << restored.failureText;
  // The scanner is already in its boot program, so the restore does not send it there. 0x21000 is
  // the three blocks compared.
  EXPECT_FALSE(restored.sentIntoBootProgram);
  EXPECT_EQ(restored.blocks, 3u);
  EXPECT_EQ(restored.compared, 0x21000);
  for (int index : touched) {
    EXPECT_EQ(Block(index), before[index]) << "block " << index;
  }
}

TEST_F(FirmwareLoadBackup, ABackupThatCannotBeWrittenStopsTheLoadBeforeTheScannerIsSwitched) {
  // A plain file stands where the backup folder should be.
  ASSERT_TRUE(platform::WriteFileAtomically(dir_ / "blocked", "x"));
  const auto before = Block(3);
  const auto file = SRecordFile().Data(0x10030000, Pattern(0x100, 6)).Save(dir_ / "new.mot");
  const auto summary = Load(file, dir_ / "blocked");
  EXPECT_FALSE(summary.succeeded);
  EXPECT_FALSE(summary.sentIntoBootProgram);
  EXPECT_NE(summary.failureText.find("The backup of the flash could not be written:"), std::string::npos)
      << summary.failureText;
  EXPECT_NE(summary.failureText.find("Nothing was erased."), std::string::npos);
  EXPECT_FALSE(scanner_.IsBootMode());
  for (const auto& command : scanner_.Transport().Commands()) {
    EXPECT_NE(command.Opcode(), kErase);
    EXPECT_NE(command.Opcode(), kWrite);
    // The size check keeps cdb[2] inside the CDB.
    EXPECT_FALSE(command.Opcode() == 0xFF && command.cdb.size() > 2 && command.cdb[2] == 0x65) << "EnterBootMode";
  }
  EXPECT_EQ(Block(3), before);
}

TEST_F(FirmwareLoadBackup, AnInterruptedLoadNamesTheBackupAndHowToRestoreIt) {
  const auto before = Block(2);
  const auto file = SRecordFile().Data(0x10020000, Pattern(0x10000, 7)).Save(dir_ / "new.mot");
  sim::Fault fault;
  // Commands matching 2D fail with a hardware error after 20 of them pass. The load therefore
  // stops partway through block 2, after its backup was taken.
  fault.match = *sim::CommandMatch::Parse("2D");
  fault.sense = sim::sense::kHardwareError;
  fault.passBefore = 20;
  device_.InjectFault(fault);
  const auto summary = Load(file, dir_ / "backups");
  EXPECT_FALSE(summary.succeeded);
  ASSERT_FALSE(summary.backupFile.empty());
  EXPECT_NE(summary.failureText.find("the scanner is in its boot program."), std::string::npos) << summary.failureText;
  EXPECT_NE(summary.failureText.find("lumoctl flash restore " + summary.backupFile.string()), std::string::npos)
      << summary.failureText;
  // Block 2 is partly written, so the restore has something to put back.
  EXPECT_NE(Block(2), before);

  // With the faults cleared, the restore from the named backup brings block 2 back.
  device_.ClearFaults();
  ASSERT_TRUE(firmware::RestoreBackup(scanner_, summary.backupFile, {}).succeeded);
  EXPECT_EQ(Block(2), before);
}

TEST_F(FirmwareLoadBackup, ARestoreChecksTheBackupBeforeItSendsAnything) {
  const auto file = dir_ / "b.bin";
  firmware::WriteBackup(file, TwoBlocks(), Identity());
  // Without its sidecar the backup is refused before any command is sent.
  std::filesystem::remove(firmware::SidecarPath(file));
  const auto summary = firmware::RestoreBackup(scanner_, file, {});
  EXPECT_FALSE(summary.succeeded);
  EXPECT_NE(summary.failureText.find("The backup cannot be used"), std::string::npos);
  EXPECT_TRUE(scanner_.Transport().Commands().empty());
  EXPECT_FALSE(scanner_.IsBootMode());
}

// The dry run's plan counts the very commands a load then sends.
TEST_F(FirmwareLoadBackup, APlanCountsTheCommandsTheLoadSends) {
  const auto file = SRecordFile()
                        .Data(0x10070000, Pattern(0x200, 3))
                        .Data(0x100F8000, Pattern(0x2000, 4))
                        .Data(0x40000000, Pattern(0x40, 5))
                        .Save(dir_ / "plan.mot");
  const auto plan = firmware::PlanLoad(file, map_, true, true);
  ASSERT_EQ(plan.blocks.size(), 3u);
  // The plan has three blocks: block 7 whole at 64 KB, the 8 KB block at 0x100F8000 and the 4 KB
  // block at 0x40000000, 0x13000 bytes in all.
  EXPECT_EQ(plan.blocks[1].address, 0x100F8000u);
  EXPECT_EQ(plan.bytes, 0x10000u + 0x2000u + 0x1000u);
  // Block 7's data lies in the lead area, so the plan erases it first.
  EXPECT_TRUE(plan.leadEraseFirst);
  EXPECT_GT(plan.expectedTime, std::chrono::seconds(6 + 4));
  EXPECT_TRUE(scanner_.Transport().Commands().empty()) << "planning sends nothing";

  ASSERT_TRUE(Load(file, dir_ / "backups").succeeded);
  const auto sent = scanner_.Transport().Commands();
  const auto count = [&sent](auto match) { return static_cast<int>(std::ranges::count_if(sent, match)); };
  // Each planned count must equal the number of commands of that opcode the load sent. Reads are
  // the backup's plus the comparison's.
  EXPECT_EQ(count([](const auto& c) { return c.Opcode() == kErase; }), plan.erases);
  EXPECT_EQ(count([](const auto& c) { return c.Opcode() == kWrite; }), plan.writes);
  EXPECT_EQ(count([](const auto& c) { return c.Opcode() == kRead; }), plan.backupReads + plan.compareReads);
  // The load sends exactly one EnterBootMode.
  EXPECT_EQ(count([](const auto& c) { return c.Opcode() == 0xFF && c.cdb[2] == 0x65; }), 1);

  const auto lines = firmware::DescribePlan(plan);
  EXPECT_EQ(lines.front(), "erase and write 10070000h, 65536 bytes");
  // 77824 is 0x13000, the three blocks' bytes.
  EXPECT_NE(std::ranges::find(lines, "3 blocks, 77824 bytes written and compared"), lines.end());

  const auto outside = SRecordFile().Data(0x07000000, {1}).Save(dir_ / "far.mot");
  // A file outside the flash makes the plan throw FlashFitError instead of returning.
  EXPECT_THROW(firmware::PlanLoad(outside, map_, true, true), firmware::FlashFitError);
}

}  // namespace
