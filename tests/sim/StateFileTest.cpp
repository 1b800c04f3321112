/*
 * Checks that a sim::VirtualScanner keeps its stored state and its physical situation in a state
 * file across instances, that damaged files are refused and left untouched, and that the StateFile
 * format round-trips. Each fixture test gets a fresh temporary folder, and every scanner built
 * with Options() on that path plays another run or another program using the same file. Tests end
 * a scanner's scope before the next one reads the file. The format tests call Serialize and Parse
 * directly, and WithBody rebuilds a file around an edited body so one field at a time can be
 * damaged.
 */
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
  // dir_ is declared before path_, so the folder exists when the path is formed from it.
  std::filesystem::path path_ = dir_ / "scanner.state";
};

TEST_F(StateFileTest, MissingFileStartsFromFactoryStateAndIsCreatedSmall) {
  {
    sim::VirtualScanner scanner(Options());
    EXPECT_EQ(scanner.GetStatus().service.SerialNumber(), "DM000001");
  }
  // Closing a scanner that changed nothing still writes the file.
  ASSERT_TRUE(std::filesystem::exists(path_));
  EXPECT_LT(std::filesystem::file_size(path_), 2048u);  // no flash block differs from the factory image
}

TEST_F(StateFileTest, WhatTheScannerKeepsSurvivesARestartOfTheProgram) {
  {
    sim::VirtualScanner scanner(Options());
    auto& device = *scanner.Device();
    auto page = Read(device, Cdb10(0x28, 0x8C, 0, 128), 128).data;
    // Puts an eight-character text at offset 108 of the page read back from 8Ch before writing the
    // page back.
    std::copy_n("ZX123456", 8, page.begin() + 108);
    ASSERT_TRUE(Write(device, Cdb10(0x2A, 0x8C, 0, 128), page).Good());
    // Written through parameter A8h; the reopened scanner reads the same 0x0190 through 9Eh.
    ASSERT_TRUE(Write(device, VendorCdb(0x80, 0xA8, 2), {0x01, 0x90}).Good());
    ASSERT_TRUE(Write(device, Cdb10(0xFF, 0x48, 0, 4), {0x00, 0x28, 0xFF, 0xEC}).Good());
    // The test waits for the scanner to be online again after 65h before sending the address
    // commands.
    ASSERT_TRUE(Exec(device, Cdb10(0xFF, 0x65, 0, 0)).Good());
    ASSERT_TRUE(scanner.WaitUntilOnline());
    // Runs with no data before the three-byte write at the same address; reading four bytes later
    // shows FFh after the three written ones.
    ASSERT_TRUE(Exec(device, AddressCdb(0x2C, 0x40005000, 0)).Good());
    ASSERT_TRUE(Write(device, AddressCdb(0x2D, 0x40005000, 3), {0xA1, 0xB2, 0xC3}).Good());
  }
  sim::VirtualScanner again(Options());
  auto& device = *again.Device();
  EXPECT_EQ(again.GetStatus().program, sim::Program::Boot);  // still in its boot program, as a powered scanner
  EXPECT_EQ(again.ReadFlash(0x40005000, 4), (Bytes{0xA1, 0xB2, 0xC3, 0xFF}));
  // The reopened scanner needs C7h and another wait before the page, vendor and FFh reads below.
  ASSERT_TRUE(Exec(device, Cdb10(0xFF, 0xC7, 0, 0)).Good());
  ASSERT_TRUE(again.WaitUntilOnline());
  // c_str() cuts the 16-byte field at its first zero byte, so only the text before it is compared.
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
  // Holding Up shows as bit 29 of heldKeys, with no other bit set.
  EXPECT_EQ(status.heldKeys, 1u << 29);
  ASSERT_EQ(status.faults.size(), 1u);
  EXPECT_EQ(status.faults[0].sense, sim::sense::kNoPaper);
  // The mask checks only the bit the injected error touched.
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
  // Opcode 00h is TEST UNIT READY; it succeeds once the scanner is plugged back in.
  EXPECT_TRUE(Exec(*again.Device(), Cdb6(0x00, 0, 0, 0)).Good());
}

TEST_F(StateFileTest, DamagedFilesAreRefusedAndLeftAlone) {
  { sim::VirtualScanner scanner(Options()); }
  // A file freshly written from a factory state is the base every damaged variant is made from.
  const auto good = *platform::ReadWholeFile(path_);
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"flipped byte",
       [&] {
         std::string s = good;
         // XOR with 0x10 flips a single bit of the middle byte.
         s[s.size() / 2] = static_cast<char>(s[s.size() / 2] ^ 0x10);
         return s;
       }()},
      {"cut off", good.substr(0, good.size() - 7)},
      {"empty", ""},
      {"someone else's file", "[General]\nKey=1\n"},
  };
  for (const auto& [name, bytes] : damaged) {
    // Each pass replaces the whole file, so a case never sees leftovers of the previous one.
    ASSERT_TRUE(platform::WriteFileAtomically(path_, bytes));
    EXPECT_THROW(sim::VirtualScanner scanner(Options()), sim::StateFileError) << name;
    // The refused file must stay byte for byte as written.
    EXPECT_EQ(*platform::ReadWholeFile(path_), bytes) << name;
  }
}

TEST_F(StateFileTest, ErrorNamesTheFile) {
  ASSERT_TRUE(platform::WriteFileAtomically(path_, "garbage"));
  try {
    sim::VirtualScanner scanner(Options());
    FAIL() << "a damaged file was accepted";
  } catch (const sim::StateFileError& error) {
    // The message must contain the full path of the state file.
    EXPECT_NE(std::string(error.what()).find(path_.string()), std::string::npos);
  }
}

TEST_F(StateFileTest, ChangesFromAnotherProgramReachARunningScanner) {
  sim::VirtualScanner running(Options());
  ASSERT_TRUE(Exec(*running.Device(), Cdb6(0x00, 0, 0, 0)).Good());
  // Flush writes the running scanner's state out before the second scanner opens the same file.
  running.Flush();
  {
    // A second program (for example the command-line tool) opens the cover.
    sim::VirtualScanner other(Options());
    other.SetCoverOpen(true);
  }
  // The test expects bit 0x04000000 of this big-endian word to be set once the other scanner
  // opened the cover.
  const auto status = Read(*running.Device(), Cdb10(0xFF, 0x52, 0, 4), 4);
  EXPECT_EQ(status.U32(0) & 0x04000000u, 0x04000000u);
}

TEST(StateFileFormat, SerializeAndParseRoundTrip) {
  sim::StateFile::Contents contents{sim::StoredState::Factory(sim::Model::Mx5290A), {}, sim::Program::Boot};
  // Erasing a block and setting a counter make the compared state differ from the factory one.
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
  // The second fault differs from the first only in passBefore, which is checked on its own below.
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
  // A nonzero passBefore makes Serialize add bytes, so the file without it is strictly shorter.
  EXPECT_GT(delayed.size(), plain.size());
  // Reading the shorter layout gives passBefore 0.
  EXPECT_EQ(sim::StateFile::Parse(plain, "plain").situation.faults.at(0).passBefore, 0);
}

// The sensors' faults and the paper a person laid in the path are part of
// the situation: the next program meets them.
TEST_F(StateFileTest, SensorFaultsAndPaperInThePathSurviveTheProgram) {
  sim::Faults faults;
  faults.deadLed[0][0] = true;
  faults.glassCovered[1] = true;
  faults.stuckOnBits = 0x100;
  faults.noisyUltrasonic = true;
  faults.darkExcess[1] = 250.5F;
  {
    sim::VirtualScanner scanner(Options());
    scanner.LoadPaper(1);
    scanner.LoadDoubleFeed();
    scanner.LoadPaper(1);
    scanner.PlaceSheetInPath(sim::Media::ShadingSheet, true);
    scanner.SetImagingFaults(faults);
  }
  {
    // A command makes the scanner take the paper's layout from its model
    // again: what it restored is what it writes back.
    sim::VirtualScanner again(Options());
    EXPECT_EQ(again.GetStatus().imagingFaults, faults);
    EXPECT_TRUE(again.GetStatus().sheetInPath);
    ASSERT_TRUE(Exec(*again.Device(), Cdb6(0x00, 0, 0, 0)).Good());
    again.Flush();
  }
  const auto contents = sim::StateFile::Load(path_);
  ASSERT_TRUE(contents.has_value());
  // One sheet, a double feed and another sheet make three; doubledInFeeder holds index 1, the
  // middle one.
  EXPECT_EQ(contents->situation.sheetsInFeeder, 3u);
  EXPECT_EQ(contents->situation.doubledInFeeder, (std::vector<std::uint32_t>{1}));
  // Two sheets at the scan line follow PlaceSheetInPath with its second argument true.
  EXPECT_EQ(contents->situation.sheetsAtScanLine, 2);
  EXPECT_EQ(contents->situation.scanLineMedia, static_cast<std::uint8_t>(sim::Media::ShadingSheet));
  EXPECT_EQ(contents->situation.imagingFaults, faults);

  {
    sim::VirtualScanner cleared(Options());
    // Clearing faults and removing paper must also be written, or the last scanner would restore
    // the old situation.
    cleared.ClearFaults();
    cleared.RemovePaper();
  }
  sim::VirtualScanner last(Options());
  EXPECT_EQ(last.GetStatus().imagingFaults, sim::Faults{});
  EXPECT_FALSE(last.GetStatus().sheetInPath);
}

TEST(StateFileFormat, SensorFaultsAndPaperLayoutRoundTripAndStayOutOfPlainFiles) {
  sim::StateFile::Contents contents{sim::StoredState::Factory(sim::Model::Mx5270A), {}, sim::Program::Main};
  contents.situation.sheetsInFeeder = 4;
  // Serialized before any new field is set, this gives the layout without the extra sections.
  const std::string plain = sim::StateFile::Serialize(contents);
  auto& faults = contents.situation.imagingFaults;
  faults.deadLed[1] = {false, true, true};
  faults.sensorDisconnected[0] = true;
  faults.stuckOffBits = 0x01000000;
  faults.darkExcess[0] = 4095.0F;
  contents.situation.doubledInFeeder = {0, 3};
  contents.situation.sheetsAtScanLine = 1;
  contents.situation.scanLineMedia = static_cast<std::uint8_t>(sim::Media::WhiteCalibration);
  const auto parsed = sim::StateFile::Parse(sim::StateFile::Serialize(contents), "test");
  EXPECT_TRUE(parsed.situation == contents.situation);
  // A file of a program that knew none of this reads as no fault, no paper laid in.
  const auto old = sim::StateFile::Parse(plain, "plain");
  EXPECT_EQ(old.situation.imagingFaults, sim::Faults{});
  EXPECT_TRUE(old.situation.doubledInFeeder.empty());
  EXPECT_EQ(old.situation.sheetsAtScanLine, 0);
}

// The file rebuilt around a changed body, with a correct length and checksum:
// only the change itself can make it fail.
std::string WithBody(const std::string& file, const std::string& body) {
  // Keeps the first 12 bytes of the file, then writes the body length as four big-endian bytes,
  // the body, and its Checksum as four big-endian bytes.
  std::string rebuilt = file.substr(0, 12);
  for (const int shift : {24, 16, 8, 0}) {
    rebuilt.push_back(static_cast<char>((body.size() >> shift) & 0xFF));
  }
  rebuilt += body;
  const std::uint32_t crc = sim::StateFile::Checksum(body);
  for (const int shift : {24, 16, 8, 0}) {
    rebuilt.push_back(static_cast<char>((crc >> shift) & 0xFF));
  }
  return rebuilt;
}

TEST(StateFileFormat, DamagedSensorFaultAndPaperSectionsAreRefused) {
  sim::StateFile::Contents contents{sim::StoredState::Factory(sim::Model::Mx5270A), {}, sim::Program::Main};
  contents.situation.sheetsInFeeder = 3;
  contents.situation.imagingFaults.noisyUltrasonic = true;
  contents.situation.doubledInFeeder = {1};
  contents.situation.sheetsAtScanLine = 1;
  const std::string file = sim::StateFile::Serialize(contents);
  // The body lies between the 16-byte prefix (12 header bytes plus length) and the 4-byte
  // checksum.
  const std::string body = file.substr(16, file.size() - 20);
  // The last two sections: the imaging faults (5 + 19 bytes), then the paper
  // layout (5 + 6 + 4 bytes).
  const std::size_t paper = body.size() - 15;
  const std::size_t imaging = paper - 24;
  // These asserts fail first if the section layout changes, before any offset below is used.
  ASSERT_EQ(body[imaging], 9);
  ASSERT_EQ(body[paper], 10);
  struct Case {
    const char* what;
    std::size_t at;
    std::string bytes;
  };
  const Case cases[] = {
      {"unknown side fault flag", imaging + 5, std::string(1, '\x20')},
      {"ultrasonic flag not 0 or 1", imaging + 15, std::string(1, '\x02')},
      {"dark excess beyond 4095", imaging + 16, std::string("\x00\x06\x40\x00", 4)},
      {"three sheets at the scan line", paper + 5, std::string(1, '\x03')},
      {"unknown paper at the scan line", paper + 6, std::string(1, '\x09')},
      {"stuck pair beyond the feeder", paper + 11, std::string("\x00\x00\x00\x03", 4)},
      {"more pairs than the record holds", paper + 7, std::string("\x00\x00\x00\x02", 4)},
  };
  // The unchanged body must parse, so every throw below comes from the edited bytes alone.
  ASSERT_NO_THROW(sim::StateFile::Parse(WithBody(file, body), "unchanged"));
  for (const Case& c : cases) {
    std::string damaged = body;
    // replace keeps the size, so length and checksum from WithBody stay consistent with the
    // damaged body.
    damaged.replace(c.at, c.bytes.size(), c.bytes);
    EXPECT_THROW(sim::StateFile::Parse(WithBody(file, damaged), c.what), sim::StateFileError) << c.what;
  }
}

}  // namespace
