// How the catalogue reads the scanner's answers, its loops and its state.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "RecordingCommandObject.h"
#include "link/CCmdError.h"
#include "link/VendorCommands.h"

namespace {

using linktest::Direction;
using linktest::RecordingCommandObject;
using linktest::SenseError;
using Bytes = std::vector<std::uint8_t>;

// ---- image data -------------------------------------------------------------

TEST(ImageRead, ShortReadKeepsRequestedMinusResidue) {
  // RecordingCommandObject answers each command with the next scripted reply and keeps every
  // command in commands.
  RecordingCommandObject device;
  // An ILI error whose information field is the residue. kImageBlockSize − 48576 = 1000000 gives a
  // block size of 1048576 (0x100000), matching the length bytes 0x10 0x00 0x00 checked in the next
  // test.
  device.ScriptError(SenseError(0, 0, 0, /*ili=*/true, /*information=*/48576));
  CMsgBuffer block(vendor::kImageBlockSize);
  // The short read still counts as success, and the buffer is cut to what arrived.
  EXPECT_TRUE(vendor::ReadImageBlock(device, block));
  EXPECT_EQ(block.Size(), 1000000u);
}

TEST(ImageRead, LoopDeliversBlocksUntilTheShortTransfer) {
  RecordingCommandObject device;
  device.ScriptData(Bytes(16, 0x11));
  device.ScriptData(Bytes(16, 0x22));
  // The third read brings 16 bytes together with an ILI error whose residue is all the rest; that
  // short transfer ends the loop.
  device.Script({Bytes(16, 0x33), SenseError(0, 0, 0, true, vendor::kImageBlockSize - 16)});
  std::vector<std::unique_ptr<CMsgBuffer>> blocks;
  bool endOfPage = true;  // left over from an earlier page: must not stop the read
  vendor::ReadImageData(
      device, [&](std::unique_ptr<CMsgBuffer> block) { blocks.push_back(std::move(block)); }, endOfPage);
  EXPECT_TRUE(endOfPage);
  ASSERT_EQ(blocks.size(), 3u);
  // Full blocks keep the full size; only the last one is cut, to 16 bytes.
  EXPECT_EQ(blocks[0]->Size(), vendor::kImageBlockSize);
  EXPECT_EQ(blocks[1]->GetByte(0), 0x22);
  ASSERT_EQ(blocks[2]->Size(), 16u);
  EXPECT_EQ(blocks[2]->GetByte(15), 0x33);
  for (const auto& command : device.commands) {
    EXPECT_EQ(command.readLength, vendor::kImageBlockSize);
    // CDB bytes 6 to 8 carry the requested length big-endian, the full block size on every read
    // including the last.
    EXPECT_EQ((Bytes{command.cdb.begin() + 6, command.cdb.begin() + 9}), (Bytes{0x10, 0x00, 0x00}));
  }
}

TEST(ImageRead, EmptyLastBlockIsStillHandedOn) {
  RecordingCommandObject device;
  // A residue equal to the whole block means nothing arrived, yet the empty block is still handed
  // on, once.
  device.ScriptError(SenseError(0, 0, 0, true, vendor::kImageBlockSize));
  int delivered = 0;
  bool endOfPage = false;
  vendor::ReadImageData(
      device,
      [&](std::unique_ptr<CMsgBuffer> block) {
        EXPECT_TRUE(block->Empty());
        ++delivered;
      },
      endOfPage);
  EXPECT_EQ(delivered, 1);
}

TEST(ImageRead, OtherErrorsEndTheLoopAndPropagate) {
  struct Case {
    const char* name;
    CCmdError error;
  };
  // A sense error, a residue larger than the block (so not a short read) and a plain text error
  // all end the loop. The first block has already been delivered by then, and endOfPage stays
  // false.
  const std::vector<Case> cases = {
      {"paper jam", SenseError(3, 0x80, 0x00)},
      {"residue beyond the request", SenseError(0, 0, 0, true, vendor::kImageBlockSize + 1)},
      {"text error", CCmdError(std::string("broken"))},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    RecordingCommandObject device;
    device.ScriptData(Bytes(4, 1));
    device.ScriptError(test.error);
    int delivered = 0;
    bool endOfPage = false;
    EXPECT_THROW(vendor::ReadImageData(
                     device, [&](std::unique_ptr<CMsgBuffer>) { ++delivered; }, endOfPage),
                 CCmdError);
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(endOfPage);
  }
}

// ---- flash -----------------------------------------------------------------

TEST(Flash, WriteIsSentInPiecesOfAtMost1024BytesWithProgress) {
  RecordingCommandObject device;
  // 2500 bytes split into pieces of 1024, 1024 and 452.
  Bytes data(2500);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(i * 7);
  }
  std::vector<std::string> progress;
  const std::uint32_t start = 0x00FF0000;
  vendor::WriteFlashWithProgress(device, start, data, [&](const std::string& text) { progress.push_back(text); });

  ASSERT_EQ(device.commands.size(), 3u);
  const std::size_t sizes[] = {1024, 1024, 452};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& command = device.commands[i];
    const std::uint32_t address = start + static_cast<std::uint32_t>(i * 1024);
    // Each piece's CDB is 0x2D, 0, the 32-bit address big-endian in bytes 2 to 5, 0, and the piece
    // length big-endian in bytes 7 and 8. For the third piece that is address 0xFF0800 and length
    // 452 = 0x01C4.
    EXPECT_EQ(command.cdb,
              (Bytes{0x2D, 0, static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
                     static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0,
                     static_cast<std::uint8_t>(sizes[i] >> 8), static_cast<std::uint8_t>(sizes[i]), 0}));
    EXPECT_EQ(command.direction, Direction::Out);
    EXPECT_EQ(command.dataOut, (Bytes{data.begin() + static_cast<std::ptrdiff_t>(i * 1024),
                                      data.begin() + static_cast<std::ptrdiff_t>(i * 1024 + sizes[i])}));
  }
  // There is one line per piece, giving its address and the bytes sent before it, so the last line
  // shows 2048, not 2500.
  EXPECT_EQ(progress, (std::vector<std::string>{"Write Flash :addres 0xff0000 , write 0/2500[byte]",
                                                "Write Flash :addres 0xff0400 , write 1024/2500[byte]",
                                                "Write Flash :addres 0xff0800 , write 2048/2500[byte]"}));
}

TEST(Flash, WriteWithoutProgressSendsTheSamePieces) {
  RecordingCommandObject device;
  vendor::WriteFlashData(device, 0x1000, Bytes(2048, 0xA5));
  ASSERT_EQ(device.commands.size(), 2u);
  // The second piece starts at 0x1000 + 1024 = 0x1400 and is 1024 = 0x0400 bytes long.
  EXPECT_EQ(device.commands[1].cdb, (Bytes{0x2D, 0, 0, 0, 0x14, 0x00, 0, 0x04, 0x00, 0}));
}

TEST(Flash, NothingToTransferSendsNothing) {
  RecordingCommandObject device;
  vendor::WriteFlashData(device, 0x1000, Bytes{});
  Bytes none;
  // The callback fails the test if it is ever called, so an empty read must not report progress
  // either.
  vendor::ReadFlashWithProgress(device, 0x1000, none, [](const std::string&) { FAIL(); });
  EXPECT_TRUE(device.commands.empty());
}

TEST(Flash, ReadAssemblesThePiecesWithProgress) {
  RecordingCommandObject device;
  device.responder = [](const linktest::RecordedCommand& command) {
    // Every piece answers with byte 4 of its own address (0x00 / 0x04).
    return linktest::Reply{Bytes(command.readLength, command.cdb[4]), std::nullopt};
  };
  Bytes destination(1500, 0xFF);
  std::vector<std::string> progress;
  vendor::ReadFlashWithProgress(device, 0x20010, destination,
                                [&](const std::string& text) { progress.push_back(text); });
  ASSERT_EQ(device.commands.size(), 2u);
  // 1500 = 1024 + 476, so the second piece asks for 476 bytes and fills destination[1024] to
  // destination[1499].
  EXPECT_EQ(device.commands[1].readLength, 476u);
  EXPECT_EQ(destination[0], 0x00);
  EXPECT_EQ(destination[1023], 0x00);
  EXPECT_EQ(destination[1024], 0x04);
  EXPECT_EQ(destination[1499], 0x04);
  EXPECT_EQ(device.commands[1].cdb[4], 0x04);
  EXPECT_EQ(progress, (std::vector<std::string>{"Read Flash :addres 0x20010 , read 0/1500[byte]",
                                                "Read Flash :addres 0x20410 , read 1024/1500[byte]"}));
}

TEST(Flash, FailedPieceStopsTheTransfer) {
  RecordingCommandObject device;
  // The first piece succeeds with no reply data and the second fails, so the third piece of the
  // 3000 bytes is never sent.
  device.ScriptData({});
  device.ScriptError(SenseError(4, 0x80, 0x04));
  std::vector<std::string> progress;
  EXPECT_THROW(vendor::WriteFlashWithProgress(device, 0, Bytes(3000),
                                              [&](const std::string& text) { progress.push_back(text); }),
               CCmdError);
  EXPECT_EQ(device.commands.size(), 2u);
  // The failed second piece added no progress line, so a line appears only after its piece has
  // gone through.
  EXPECT_EQ(progress.size(), 1u);
}

// ---- switches ----------------------------------------------------------------

TEST(Switches, RememberedByteIsSharedAndStoredOnlyOnSuccess) {
  RecordingCommandObject device;
  // Returns the data byte of the latest command.
  const auto sent = [&] { return device.commands.back().dataOut; };
  // The remembered byte is shared process-wide, so this test needs it to start at 0.
  ASSERT_EQ(vendor::RememberedSwitches(), 0);

  vendor::SetSwitches(device, vendor::kSwitchClutch, true);
  EXPECT_EQ(sent(), Bytes{0x01});
  vendor::SetSwitches(device, vendor::kSwitchShutter, true);
  // Clutch is 0x01 and shutter 0x02; each change sends the whole byte with the other bits kept,
  // and flapper's 0x04 shows below.
  EXPECT_EQ(sent(), Bytes{0x03});
  vendor::SetSwitches(device, vendor::kSwitchClutch, false);
  EXPECT_EQ(sent(), Bytes{0x02});
  EXPECT_EQ(device.commands.back().cdb, (Bytes{0xFF, 0, 0x5F, 0, 0, 0, 0, 0, 1, 0}));

  device.ScriptError(SenseError(4, 0x80, 0x04));
  EXPECT_THROW(vendor::SetSwitches(device, vendor::kSwitchFlapper, true), CCmdError);
  // The failed flapper change did send 0x06, but the remembered byte stays 0x02 because it is
  // stored only after success.
  EXPECT_EQ(sent(), Bytes{0x06});
  EXPECT_EQ(vendor::RememberedSwitches(), 0x02);

  // The lock was released on the error path: the next change goes through.
  vendor::SetSwitches(device, vendor::kSwitchShutter, false);
  EXPECT_EQ(sent(), Bytes{0x00});
  EXPECT_EQ(vendor::RememberedSwitches(), 0);
}

TEST(Switches, ChangesFromTwoThreadsNeverLoseABit) {
  // The switch byte is sent under the switch lock, so the recording device
  // is only ever used by one thread at a time.
  RecordingCommandObject device;
  const auto toggle = [&](std::uint8_t bit) {
    for (int i = 0; i < 200; ++i) {
      vendor::SetSwitches(device, bit, true);
      vendor::SetSwitches(device, bit, false);
    }
  };
  std::thread clutch(toggle, vendor::kSwitchClutch);
  std::thread flapper(toggle, vendor::kSwitchFlapper);
  clutch.join();
  flapper.join();

  // 2 threads × 200 rounds × 2 calls = 800 commands.
  ASSERT_EQ(device.commands.size(), 800u);
  std::uint8_t previous = 0;
  for (const auto& command : device.commands) {
    const std::uint8_t sent = command.dataOut.at(0);
    // XOR with the previous byte leaves exactly the bits that changed. Any other value means a
    // change was built on a byte that was out of date.
    const std::uint8_t changed = sent ^ previous;
    EXPECT_TRUE(changed == vendor::kSwitchClutch || changed == vendor::kSwitchFlapper)
        << int(previous) << "->" << int(sent);
    previous = sent;
  }
  // Every bit was set and cleared again, so the shared byte ends at 0 for later tests.
  EXPECT_EQ(vendor::RememberedSwitches(), 0);
}

// ---- answers -----------------------------------------------------------------

TEST(Answers, ReadAdjustValueDependsOnTheFirmwareVersion) {
  struct Case {
    const char* version;
    std::uint16_t expected;
  };
  // Below "0.13", and for the empty text, the value comes from bytes 3 and 4 (0x0304). From "0.13"
  // on, it comes from bytes 7 and 8 (0x0708). "0.129" still falls on the older side and "0.2" on
  // the newer.
  const Case cases[] = {{"0.12", 0x0304}, {"0.129", 0x0304}, {"", 0x0304},
                        {"0.13", 0x0708}, {"0.2", 0x0708},   {"1.00", 0x0708}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.version);
    RecordingCommandObject device;
    device.ScriptData({0, 0, 0, 0x03, 0x04, 0, 0, 0x07, 0x08, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(vendor::ReadAdjustValue(device, test.version), test.expected);
  }
}

TEST(Answers, ValuesAreTakenFromTheirPositions) {
  RecordingCommandObject device;
  // Bytes 4 to 7 read big-endian give 0x00000E30; the leading 9s are ignored.
  device.ScriptData({9, 9, 9, 9, 0x00, 0x00, 0x0E, 0x30});
  EXPECT_EQ(vendor::ReadDiagnosticResult(device), 0x0E30u);

  device.ScriptData({0x01, 0x02, 0x03, 0x04});
  EXPECT_EQ(vendor::GetSensorStatus(device), 0x01020304u);

  // Two big-endian 16-bit values: 0x0064 = 100, and 0xFF9C, which is −100 as a signed 16-bit
  // number.
  device.ScriptData({0x00, 0x64, 0xFF, 0x9C});
  const auto resist = vendor::GetResistData(device);
  EXPECT_EQ(resist.first, 100);
  EXPECT_EQ(static_cast<std::int16_t>(resist.second), -100);

  // 0x012C = 300.
  device.ScriptData({0x01, 0x2C});
  EXPECT_EQ(vendor::GetFeedSensorValue(device), 300);

  device.ScriptData({0x5A});
  EXPECT_EQ(vendor::GetDfdCalValue(device), 0x5A);

  // The panel value is byte 3 of the 8-byte answer.
  device.ScriptData({0, 0, 0, 0x37, 0, 0, 0, 0});
  EXPECT_EQ(vendor::ReadPanelData(device), 0x37);

  device.ScriptData({0xAB, 0xCD});
  // Both memory reads are big-endian: two bytes for the word, four for the double word.
  EXPECT_EQ(vendor::ReadMemoryWord(device, 0), 0xABCD);
  device.ScriptData({0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(vendor::ReadMemoryDWord(device, 0), 0x12345678u);
}

TEST(Answers, ImprinterStatusFlagsAreSetWhenTheirBitIsClear) {
  struct Case {
    std::uint8_t byte2, byte3;
    bool head, supply;
  };
  // headDetected is set when bit 0x80 of byte 2 is clear, and supplyOn when bit 0x20 of byte 3 is
  // clear. The 0x7F/0xDF case shows that every other bit is ignored.
  const Case cases[] = {{0x00, 0x00, true, true},
                        {0x80, 0x00, true, false},
                        {0x00, 0x20, false, true},
                        {0x7F, 0xDF, true, true},
                        {0xFF, 0xFF, false, false}};
  for (const auto& test : cases) {
    RecordingCommandObject device;
    device.ScriptData({0, 0, test.byte2, test.byte3, 0, 0, 0, 0, 0, 0});
    const auto status = vendor::ReadImprinterStatus(device);
    EXPECT_EQ(status.headDetected, test.head) << int(test.byte2) << "/" << int(test.byte3);
    EXPECT_EQ(status.supplyOn, test.supply) << int(test.byte2) << "/" << int(test.byte3);
  }
}

TEST(Answers, ModuleVersionTextsAndFailures) {
  RecordingCommandObject device;
  Bytes answer(24, 0);
  const std::string fullName = "ABCDEFGHIJKLMNOP";  // 16 characters, no terminator
  std::copy(fullName.begin(), fullName.end(), answer.begin());
  const std::string fullVersion = "12345678";
  // The name fills bytes 0 to 15 and the version bytes 16 to 23; without a terminator, all 16 and
  // 8 characters are kept.
  std::copy(fullVersion.begin(), fullVersion.end(), answer.begin() + 16);
  device.ScriptData(answer);
  std::string name, version;
  ASSERT_TRUE(vendor::GetModuleVersion(device, 0, name, version));
  EXPECT_EQ(name, fullName);
  EXPECT_EQ(version, fullVersion);

  Bytes shortTexts(24, 0);
  shortTexts[0] = 'M';
  shortTexts[1] = 'A';
  shortTexts[16] = '1';
  shortTexts[18] = 'x';  // after the terminator: not part of the text
  device.ScriptData(shortTexts);
  ASSERT_TRUE(vendor::GetModuleVersion(device, 1, name, version));
  EXPECT_EQ(name, "MA");
  EXPECT_EQ(version, "1");

  // An all-zero answer gives empty texts and returns false, and so does a device error; neither of
  // them throws.
  device.ScriptData(Bytes(24, 0));
  EXPECT_FALSE(vendor::GetModuleVersion(device, 2, name, version));
  device.ScriptError(SenseError(5, 0x24, 0x00));
  EXPECT_FALSE(vendor::GetModuleVersion(device, 3, name, version));
}

TEST(Answers, PanelDrainingStopsAtZeroAtErrorOrAfter100Reads) {
  {
    RecordingCommandObject device;
    // The count includes the all-zero read: two non-zero answers and then the zero one give 3, and
    // the fourth scripted answer is never asked for. The second answer keeps the loop going
    // through byte 7, not byte 3, so any non-zero byte counts.
    device.ScriptData({0, 0, 0, 1, 0, 0, 0, 0});
    device.ScriptData({0, 0, 0, 0, 0, 0, 0, 9});
    device.ScriptData(Bytes(8, 0));
    device.ScriptData({1});
    EXPECT_EQ(vendor::DrainPanelData(device), 3);
  }
  {
    RecordingCommandObject device;
    // Every answer is non-zero, so only the cap of 100 reads stops the loop.
    device.responder = [](const linktest::RecordedCommand&) { return linktest::Reply{Bytes(8, 0xFF), std::nullopt}; };
    EXPECT_EQ(vendor::DrainPanelData(device), 100);
    EXPECT_EQ(device.commands.size(), 100u);
  }
  {
    RecordingCommandObject device;
    device.ScriptData({1});
    // The error on the second read stops the loop; the count of 2 includes that failed read, and
    // the third answer is never requested.
    device.ScriptError(SenseError(2, 0x04, 0x00));
    device.ScriptData({1});
    EXPECT_EQ(vendor::DrainPanelData(device), 2);
    EXPECT_EQ(device.commands.size(), 2u);
  }
}

TEST(Answers, LightAdjustmentPageIsReadIntoTheRecord) {
  RecordingCommandObject device;
  Bytes page(176, 0);
  page[56] = 0x12;  // RedEmphasis front red
  page[57] = 0x34;
  page[166] = 0x44;  // YG Emboss front
  page[132] = 0x55;  // offset Emboss front
  device.ScriptData(page);
  tagLIGHTADJMODE values;
  values.modes[kLightEmboss].back.red = 0x0BAD;  // not on the page: stays
  vendor::GetLightAdjMode(device, values);
  EXPECT_EQ(values.modes[kLightRedEmphasis].front.red, 0x1234);
  EXPECT_EQ(values.modes[kLightEmboss].front.yg, 0x44);
  EXPECT_EQ(values.offset.embossFront, 0x55);
  EXPECT_EQ(values.modes[kLightEmboss].back.red, 0x0BAD);
}

// ---- garbage from the device ----------------------------------------------------

TEST(Garbage, ShortAnswersBecomeCommandErrors) {
  struct Case {
    const char* name;
    std::function<void(CCommandObject&)> read;
  };
  const std::vector<Case> cases = {
      {"ReadDiagnosticResult", [](CCommandObject& d) { vendor::ReadDiagnosticResult(d); }},
      {"GetResistData", [](CCommandObject& d) { vendor::GetResistData(d); }},
      {"ReadAdjustValue", [](CCommandObject& d) { vendor::ReadAdjustValue(d, "0.13"); }},
      {"GetLightAdjMode",
       [](CCommandObject& d) {
         tagLIGHTADJMODE values;
         vendor::GetLightAdjMode(d, values);
       }},
      {"ReadServiceData", [](CCommandObject& d) { vendor::ReadServiceData(d); }},
      {"ReadMemoryDWord", [](CCommandObject& d) { vendor::ReadMemoryDWord(d, 0); }},
      {"ReadImprinterStatus", [](CCommandObject& d) { vendor::ReadImprinterStatus(d); }},
      {"Inquiry", [](CCommandObject& d) { vendor::Inquiry(d, 36); }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    RecordingCommandObject device;
    // With answerLength set, the 2-byte scripted answer is reported as only 2 bytes, a short
    // transfer for every read below.
    device.answerLength = true;
    device.ScriptData({1, 2});
    try {
      test.read(device);
      ADD_FAILURE() << "no error";
    } catch (const CCmdError& error) {
      // Short answers become text errors, not SCSI errors, and each names the short answer in its
      // text.
      EXPECT_FALSE(error.IsScsiError());
      EXPECT_NE(error.GetErrorText().find("Short answer from the scanner"), std::string::npos);
    }
  }
}

TEST(Garbage, ShortAndLongAnswersWhereTheOperationAllowsThem) {
  RecordingCommandObject device;
  device.answerLength = true;

  device.ScriptData({0x01, 0x02});
  // GetSensorStatus accepts a short answer and reads the missing bytes as 0: {0x01, 0x02} gives
  // 0x01020000.
  EXPECT_EQ(vendor::GetSensorStatus(device), 0x01020000u);

  device.ScriptData(Bytes(40, 0x07));
  // The ultrasonic read keeps whatever length came back, here all 40 bytes.
  EXPECT_EQ(vendor::ReadUltrasonicData(device).Size(), 40u);

  device.ScriptData({1, 2, 3});
  std::string name, version;
  // A 3-byte answer makes GetModuleVersion return false instead of throwing.
  EXPECT_FALSE(vendor::GetModuleVersion(device, 0, name, version));

  // Long answers: only the page's own bytes are used.
  device.ScriptData(Bytes(300, 0x01));
  // Of 300 bytes, only the scan-mode page's 20 are kept.
  EXPECT_EQ(vendor::GetScanMode(device).Size(), 20u);
  device.ScriptData(Bytes(9, 0xFF));
  EXPECT_EQ(vendor::GetSensorStatus(device), 0xFFFFFFFFu);
}

TEST(Garbage, TransferLengthThatDoesNotFitIsRefusedBeforeSending) {
  RecordingCommandObject device;
  // 0x1000000 is one more than the largest 24-bit value, 0xFFFFFF. Both calls throw before any
  // command is recorded.
  CMsgBuffer huge(0x1000000);
  EXPECT_THROW(vendor::ReadMemory(device, 0, huge), CCmdError);
  std::vector<std::uint8_t> buffer(0x1000000);
  EXPECT_THROW(vendor::ReadVendorData(device, 0x80, 0, buffer.data(), buffer.size()), CCmdError);
  EXPECT_TRUE(device.commands.empty());
}

// ---- log records -----------------------------------------------------------------

TEST(LogRecords, ResistDataIsLoggedSecondValueFirst) {
  linktest::LogCapture log;
  RecordingCommandObject device;
  // Each record prints the second value before the first, both as signed 16-bit numbers, so {100,
  // −100} logs "-100 - 100".
  vendor::SetResistData(device, vendor::kResistSheet, {100, static_cast<std::uint16_t>(-100)});
  vendor::SetResistData(device, vendor::kResistImprinter, {static_cast<std::uint16_t>(-5), 7});
  EXPECT_EQ(log.Records(),
            (std::vector<std::string>{"Set Resist Data = -100 - 100\n", "Set Imprinter Resist Data = 7 - -5\n"}));
}

TEST(LogRecords, AnaproDumpLogsBothStatusWords) {
  linktest::LogCapture log;
  RecordingCommandObject device;
  // Each status word is read big-endian and logged as four hex digits: 0x1234 and 0x000A.
  device.ScriptData({0x12, 0x34});
  device.ScriptData({0x00, 0x0A});
  vendor::LogAnaproDump(device);
  EXPECT_EQ(log.Records(), (std::vector<std::string>{"Anapro Dump->\n", "SH PortB = 1234\n", "Bypass Mode = 000A\n",
                                                     "Anapro Dump<-\n"}));
}

}  // namespace
