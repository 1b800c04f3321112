#include <gtest/gtest.h>

#include <fstream>

#include "SimCommands.h"
#include "platform/AtomicFile.h"
#include "sim/StateFile.h"
#include "sim/VirtualScanner.h"
#include "support/TempDir.h"

namespace {

using namespace simtest;

class StateFileTest : public ::testing::Test {
 protected:
  sim::VirtualScanner::Options Options() const { return ScannerOptions(sim::Model::Mx5270A, path_); }

  testsupport::TempDir dir_;
  std::filesystem::path path_ = dir_ / "scanner.state";
};

TEST_F(StateFileTest, MissingFileStartsFromFactoryStateAndIsCreatedSmall) {
  {
    sim::VirtualScanner scanner(Options());
    EXPECT_EQ(scanner.GetStatus().service.SerialNumber(), "DM000001");
  }
  ASSERT_TRUE(std::filesystem::exists(path_));
  EXPECT_LT(std::filesystem::file_size(path_), 2048u);  // no flash block differs from the factory image
}

TEST_F(StateFileTest, WhatTheScannerKeepsSurvivesARestartOfTheProgram) {
  {
    sim::VirtualScanner scanner(Options());
    auto& device = *scanner.Device();
    auto page = Read(device, Cdb10(0x28, 0x8C, 0, 128), 128).data;
    std::copy_n("ZX123456", 8, page.begin() + 108);
    ASSERT_TRUE(Write(device, Cdb10(0x2A, 0x8C, 0, 128), page).Good());
    ASSERT_TRUE(Write(device, VendorCdb(0x80, 0xA8, 2), {0x01, 0x90}).Good());
    ASSERT_TRUE(Write(device, Cdb10(0xFF, 0x48, 0, 4), {0x00, 0x28, 0xFF, 0xEC}).Good());
    ASSERT_TRUE(Exec(device, Cdb10(0xFF, 0x65, 0, 0)).Good());
    ASSERT_TRUE(scanner.WaitUntilOnline());
    ASSERT_TRUE(Exec(device, AddressCdb(0x2C, 0x40005000, 0)).Good());
    ASSERT_TRUE(Write(device, AddressCdb(0x2D, 0x40005000, 3), {0xA1, 0xB2, 0xC3}).Good());
  }
  sim::VirtualScanner again(Options());
  auto& device = *again.Device();
  EXPECT_EQ(again.GetStatus().program, sim::Program::Boot);  // still in its boot program, as a powered scanner
  EXPECT_EQ(again.ReadFlash(0x40005000, 4), (Bytes{0xA1, 0xB2, 0xC3, 0xFF}));
  ASSERT_TRUE(Exec(device, Cdb10(0xFF, 0xC7, 0, 0)).Good());
  ASSERT_TRUE(again.WaitUntilOnline());
  EXPECT_EQ(std::string(Read(device, Cdb10(0x28, 0x8C, 0, 128), 128).Text(108, 16).c_str()), "ZX123456");
  EXPECT_EQ(Read(device, VendorCdb(0x80, 0x9E, 2), 2).U16(0), 0x0190u);
  EXPECT_EQ(Read(device, Cdb10(0xFF, 0x47, 0, 4), 4).data, (Bytes{0x00, 0x28, 0xFF, 0xEC}));
}

TEST_F(StateFileTest, ThePhysicalSituationSurvivesToo) {
  {
    sim::VirtualScanner scanner(Options());
    scanner.LoadPaper(3);
    scanner.SetCoverOpen(true);
    scanner.HoldKey(sim::PanelKey::Up);
    scanner.FailNextCommand(sim::sense::kNoPaper, *sim::CommandMatch::Parse("31"));
    scanner.AddFlashBitError(0x40007000, 0x80);
  }
  sim::VirtualScanner again(Options());
  const auto status = again.GetStatus();
  EXPECT_EQ(status.sheetsInFeeder, 3);
  EXPECT_TRUE(status.coverOpen);
  EXPECT_EQ(status.heldKeys, 1u << 29);
  ASSERT_EQ(status.faults.size(), 1u);
  EXPECT_EQ(status.faults[0].sense, sim::sense::kNoPaper);
  EXPECT_EQ(again.ReadFlash(0x40007000, 1)[0] & 0x80, 0x80);
}

TEST_F(StateFileTest, UnpluggedScannerStaysUnpluggedForTheNextProgram) {
  {
    sim::VirtualScanner scanner(Options());
    scanner.Unplug();
  }
  sim::VirtualScanner again(Options());
  EXPECT_FALSE(again.IsOnline());
  again.Plug();
  EXPECT_TRUE(Exec(*again.Device(), Cdb6(0x00, 0, 0, 0)).Good());
}

TEST_F(StateFileTest, DamagedFilesAreRefusedAndLeftAlone) {
  { sim::VirtualScanner scanner(Options()); }
  const auto good = *platform::ReadWholeFile(path_);
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"flipped byte",
       [&] {
         std::string s = good;
         s[s.size() / 2] = static_cast<char>(s[s.size() / 2] ^ 0x10);
         return s;
       }()},
      {"cut off", good.substr(0, good.size() - 7)},
      {"empty", ""},
      {"someone else's file", "[General]\nKey=1\n"},
  };
  for (const auto& [name, bytes] : damaged) {
    ASSERT_TRUE(platform::WriteFileAtomically(path_, bytes));
    EXPECT_THROW(sim::VirtualScanner scanner(Options()), sim::StateFileError) << name;
    EXPECT_EQ(*platform::ReadWholeFile(path_), bytes) << name;
  }
}

TEST_F(StateFileTest, ErrorNamesTheFile) {
  ASSERT_TRUE(platform::WriteFileAtomically(path_, "garbage"));
  try {
    sim::VirtualScanner scanner(Options());
    FAIL() << "a damaged file was accepted";
  } catch (const sim::StateFileError& error) {
    EXPECT_NE(std::string(error.what()).find(path_.string()), std::string::npos);
  }
}

TEST_F(StateFileTest, ChangesFromAnotherProgramReachARunningScanner) {
  sim::VirtualScanner running(Options());
  ASSERT_TRUE(Exec(*running.Device(), Cdb6(0x00, 0, 0, 0)).Good());
  running.Flush();
  {
    // A second program (for example the command-line tool) opens the cover.
    sim::VirtualScanner other(Options());
    other.SetCoverOpen(true);
  }
  const auto status = Read(*running.Device(), Cdb10(0xFF, 0x52, 0, 4), 4);
  EXPECT_EQ(status.U32(0) & 0x04000000u, 0x04000000u);
}

TEST(StateFileFormat, SerializeAndParseRoundTrip) {
  sim::StateFile::Contents contents{sim::StoredState::Factory(sim::Model::Mx5290A), {}, sim::Program::Boot};
  contents.stored.flash.EraseBlock(3);
  contents.stored.service.SetCounter(sim::ServicePages::kTotalCount, 1234);
  contents.situation.sheetsInFeeder = 5;
  contents.situation.jamNextSheet = true;
  sim::Fault fault;
  fault.kind = sim::Fault::Kind::ShortRead;
  fault.match = *sim::CommandMatch::Parse("28:00");
  fault.keepBytes = 1000;
  fault.remaining = -1;
  contents.situation.faults.push_back(fault);
  fault.passBefore = 7;
  contents.situation.faults.push_back(fault);
  contents.situation.imprinterSupplyOff = true;
  const auto parsed = sim::StateFile::Parse(sim::StateFile::Serialize(contents), "test");
  EXPECT_EQ(parsed.stored.model, sim::Model::Mx5290A);
  EXPECT_EQ(parsed.program, sim::Program::Boot);
  EXPECT_TRUE(parsed.stored.flash == contents.stored.flash);
  EXPECT_TRUE(parsed.stored.service == contents.stored.service);
  EXPECT_TRUE(parsed.stored.calibration == contents.stored.calibration);
  EXPECT_TRUE(parsed.situation == contents.situation);
  EXPECT_EQ(parsed.situation.faults.at(1).passBefore, 7);
}

// A situation with nothing beyond the first layout writes no extra section,
// so older programs still read the file.
TEST(StateFileFormat, PlainSituationsKeepTheFirstLayout) {
  sim::StateFile::Contents contents{sim::StoredState::Factory(sim::Model::Mx5270A), {}, sim::Program::Main};
  contents.situation.faults.push_back({});
  const std::string plain = sim::StateFile::Serialize(contents);
  contents.situation.faults.back().passBefore = 1;
  const std::string delayed = sim::StateFile::Serialize(contents);
  EXPECT_GT(delayed.size(), plain.size());
  EXPECT_EQ(sim::StateFile::Parse(plain, "plain").situation.faults.at(0).passBefore, 0);
}

}  // namespace
