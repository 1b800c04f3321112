/*
 * Tests the vendor command builders by running each one against a RecordingCommandObject, which
 * captures every command it receives: CDB bytes, direction, outbound data and read length. The
 * captured commands are compared with a catalogue of expected commands. A second test feeds each
 * captured CDB to vendor::NameOf and checks it maps back to the operation that sent it, or to the
 * operation it is built on. A third test gives NameOf hand-built CDBs where only the transfer
 * length, a parameter byte or the write flag separates two names, plus truncated and empty CDBs.
 * The catalogue is built once and shared by the first two tests.
 */
#include "link/VendorCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RecordingCommandObject.h"
#include "link/CCmdError.h"

namespace {

using linktest::Direction;
using linktest::RecordingCommandObject;
using Bytes = std::vector<std::uint8_t>;

// `size` zero bytes with the given runs of bytes placed at their offsets.
Bytes Page(std::size_t size, std::initializer_list<std::pair<std::size_t, Bytes>> runs = {}) {
  // The page starts all zero, so a case lists only its non-zero bytes. Runs are copied in order,
  // so a later run overwrites an earlier one where they overlap. Each offset plus its run length
  // must stay within size.
  Bytes page(size, 0);
  for (const auto& [offset, run] : runs) {
    std::copy(run.begin(), run.end(), page.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return page;
}

// One command the device should receive. The None, In and Out helpers always zero the fields that
// the direction leaves unused. Because the test compares every field, a stray data block or read
// length on a command is also caught.
struct ExpectedCommand {
  Bytes cdb;
  Direction direction;
  Bytes dataOut;           // Out
  std::size_t readLength;  // In
};

// No data phase, so the test checks that both the outbound data and the read length are empty.
ExpectedCommand None(Bytes cdb) {
  return {std::move(cdb), Direction::None, {}, 0};
}
ExpectedCommand In(Bytes cdb, std::size_t length) {
  return {std::move(cdb), Direction::In, {}, length};
}
ExpectedCommand Out(Bytes cdb, Bytes data) {
  return {std::move(cdb), Direction::Out, std::move(data), 0};
}

// The name's text before its first space is the operation name that the naming test expects. send
// runs the operation on the recording device. expected lists commands in the order they are sent,
// and holds more than one where an operation issues several, such as LogAnaproDump.
struct CatalogueCase {
  const char* name;
  std::function<void(CCommandObject&)> send;
  std::vector<ExpectedCommand> expected;
};

// Each field lands in its own place in SetWindow's 52-byte page. Both resolutions of 300 appear as
// 0x012C at bytes 10 and 12, and the window id is at byte 8. The expected page shows left, top,
// width and length as four big-endian bytes, each four times the value given: 150 gives 600
// (0x0258), 300 gives 1200 (0x04B0), 2550 gives 10200 (0x27D8) and 3300 gives 13200 (0x3390).
tagWINDOWPAGE SampleWindow() {
  tagWINDOWPAGE window;
  window.windowId = 1;
  window.xResolution = 300;
  window.yResolution = 300;
  window.left = 150;
  window.top = 300;
  window.width = 2550;
  window.length = 3300;
  window.gray = true;
  window.bitsPerPixel = 8;
  window.option = 0x20;
  window.vendorFlag = true;
  return window;
}

// Only two modes and two single adjustments are set, so every other byte of the 176-byte page must
// stay zero. The expected page puts the first three front values of gray big-endian at bytes 0–5,
// and those of red emphasis at 56–61. The fourth values, 7 and 9, go in a separate area at 144 and
// 160. embossFront lands at 128 and grayBack at 18.
tagLIGHTADJMODE SampleLight() {
  tagLIGHTADJMODE values;
  values.modes[kLightGray].front = {0x0102, 0x0304, 0x0506, 7};
  values.modes[kLightRedEmphasis].front = {0x1112, 0x1314, 0x1516, 9};
  values.gain.embossFront = 0x21;
  values.offset.grayBack = 0x22;
  return values;
}

// The table is a function-local static, so it is built on the first call and reused. Each lambda
// takes auto&, which lets it convert to std::function<void(CCommandObject&)>. Example: Inquiry 36
// puts 36 = 0x24 in CDB byte 4 and expects a 36-byte read. SetMeasurementUnit 1200 puts 1200 =
// 0x04B0 at bytes 8–9 of its 12-byte block.
const std::vector<CatalogueCase>& Catalogue() {
  using namespace vendor;
  // The StartScan rows pin the edges of the count byte. Duplex sends one byte per side, simplex
  // one byte in total. Duplex 509 gives FD FD, while both 510 and 511 give FE FE. Simplex 253 and
  // 254 both give FE, and 255 gives FF.
  static const std::vector<CatalogueCase> cases = {
      {"TestUnitReady", [](auto& d) { TestUnitReady(d); }, {None({0x00, 0, 0, 0, 0x00, 0})}},
      {"TouchScanner", [](auto& d) { TouchScanner(d); }, {None({0x00, 0, 0, 0, 0x00, 0})}},
      {"Inquiry 36", [](auto& d) { Inquiry(d, 36); }, {In({0x12, 0, 0, 0, 0x24, 0}, 36)}},
      {"InquiryVendorPage 30", [](auto& d) { InquiryVendorPage(d, 30); }, {In({0x12, 0x01, 0xF0, 0, 0x1E, 0}, 30)}},
      {"InquiryVendorPage 38", [](auto& d) { InquiryVendorPage(d, 38); }, {In({0x12, 0x01, 0xF0, 0, 0x26, 0}, 38)}},
      {"SetMeasurementUnit",
       [](auto& d) { SetMeasurementUnit(d, 1200); },
       {Out({0x15, 0x10, 0, 0, 0x0C, 0}, {0, 0, 0, 0, 0x03, 0x06, 0, 0, 0x04, 0xB0, 0, 0})}},
      {"StartScan duplex 0", [](auto& d) { StartScan(d, true, 0); }, {Out({0x1B, 0, 0, 0, 2, 0}, {0x00, 0x01})}},
      {"StartScan simplex 0", [](auto& d) { StartScan(d, false, 0); }, {Out({0x1B, 0, 0, 0, 1, 0}, {0x00})}},
      {"StartScan duplex 511", [](auto& d) { StartScan(d, true, 511); }, {Out({0x1B, 0, 0, 0, 2, 0}, {0xFE, 0xFE})}},
      {"StartScan duplex 510", [](auto& d) { StartScan(d, true, 510); }, {Out({0x1B, 0, 0, 0, 2, 0}, {0xFE, 0xFE})}},
      {"StartScan simplex 253", [](auto& d) { StartScan(d, false, 253); }, {Out({0x1B, 0, 0, 0, 1, 0}, {0xFE})}},
      {"StartScan simplex 254", [](auto& d) { StartScan(d, false, 254); }, {Out({0x1B, 0, 0, 0, 1, 0}, {0xFE})}},
      {"StartScan simplex 255", [](auto& d) { StartScan(d, false, 255); }, {Out({0x1B, 0, 0, 0, 1, 0}, {0xFF})}},
      {"StartScan duplex 509", [](auto& d) { StartScan(d, true, 509); }, {Out({0x1B, 0, 0, 0, 2, 0}, {0xFD, 0xFD})}},
      {"ReadDiagnosticResult", [](auto& d) { ReadDiagnosticResult(d); }, {In({0x1C, 0, 0, 0, 0x08, 0}, 8)}},
      {"GetScanMode", [](auto& d) { GetScanMode(d); }, {In({0xD5, 0x10, 0x32, 0, 0x14, 0}, 20)}},
      {"DefineScanMode scan mode page",
       [](auto& d) {
         // The expected block compared below puts page code 0x32 and length 0x0E at bytes 4–5 of
         // the 20-byte block, followed by the bytes these setters produce.
         CCDB_DefineScanModeData page;
         page.SetDuplex(true);
         page.SetFirstModeSwitch(true);
         page.SetModeByte(32);
         DefineScanMode(d, page);
       },
       {Out({0xD6, 0x10, 0, 0, 0x14, 0}, Page(20, {{4, {0x32, 0x0E, 0x02, 0x01}}, {10, {0x30}}}))}},
      {"DefineScanMode filter page",
       [](auto& d) {
         // In the expected block, 0x05 lands at byte 7 and the four values at bytes 11–14 after
         // the 0x36/0x0E page header.
         CCDB_DefineFilterScanModeData page;
         page.Set(0x05, {1, 2, 3, 4}, true, false);
         DefineScanMode(d, page);
       },
       {Out({0xD6, 0x10, 0, 0, 0x14, 0}, Page(20, {{4, {0x36, 0x0E, 0, 0x05}}, {11, {1, 2, 3, 4}}, {17, {64, 4}}}))}},
      {"DefineScanMode additional page",
       [](auto& d) {
         // In the expected block, only header 0x30/0x0E and a 1 at byte 6 are non-zero.
         CCDB_DefineAddScanModeData page;
         page.SetAdditionalMode(true);
         DefineScanMode(d, page);
       },
       {Out({0xD6, 0x10, 0, 0, 0x14, 0}, Page(20, {{4, {0x30, 0x0E, 0x01}}}))}},
      {"DefineImprinterScanMode",
       [](auto& d) {
         // This builds a 90-byte block rather than 20. The text starts at byte 6, after the
         // 0x34/0x54 header, and the position is big-endian at bytes 72–73. With both switches
         // set, the expected block has 3 at byte 86.
         CCDB_DefineImprinterScanModeData page;
         page.SetText("AB");
         page.SetPosition(0x1234);
         page.SetImprinterSwitch(true);
         page.SetOptionSwitch(true);
         DefineImprinterScanMode(d, page);
       },
       {Out({0xD6, 0x10, 0, 0, 90, 0},
            Page(90, {{4, {0x34, 0x54, 'A', 'B'}}, {72, {0x12, 0x34, 32}}, {86, {3}}}))}},
      {"SetWindow",
       [](auto& d) { SetWindow(d, CCDB_SetWindowData(SampleWindow())); },
       {Out({0x24, 0, 0, 0, 0, 0, 0, 0, 0x34, 0}, Page(52, {{6, {0, 44, 1, 0, 0x01, 0x2C, 0x01, 0x2C}},
                                                          {14, {0, 0, 0x02, 0x58, 0, 0, 0x04, 0xB0}},
                                                          {22, {0, 0, 0x27, 0xD8, 0, 0, 0x33, 0x90}},
                                                          {33, {2, 8}},
                                                          {37, {0x20, 0x10}},
                                                          {50, {8}}}))}},
      {"ReadImageBlock",
       [](auto& d) {
         // The buffer's size sets the transfer: 1000 = 0x03E8 goes in CDB bytes 7–8, and 1000 is
         // also the read length.
         CMsgBuffer block(1000);
         ReadImageBlock(d, block);
       },
       {In({0x28, 0, 0, 0, 0, 0, 0, 0x03, 0xE8, 0}, 1000)}},
      {"ReadPageInformation", [](auto& d) { ReadPageInformation(d); }, {In({0x28, 0, 0x80, 0, 0, 0, 0, 0, 0x10, 0}, 16)}},
      {"ReadPanelData", [](auto& d) { ReadPanelData(d); }, {In({0x28, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0}, 8)}},
      {"WritePanelData blink '7'",
       [](auto& d) { WritePanelData(d, true, '7'); },
       {Out({0x2A, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0}, {0, 0, 2, 7, 0, 0, 0, 0})}},
      {"WritePanelData 'x'",
       [](auto& d) { WritePanelData(d, false, 'x'); },
       {Out({0x2A, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0}, Page(8))}},
      {"BlinkPowerLed",
       [](auto& d) { BlinkPowerLed(d, true); },
       {Out({0x2A, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0}, {0, 0, 2, 0, 0, 0, 0, 0})}},
      {"ReadServiceData", [](auto& d) { ReadServiceData(d); }, {In({0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, 128)}},
      {"ReadServiceData2", [](auto& d) { ReadServiceData2(d); }, {In({0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0}, 128)}},
      {"WriteServiceData",
       [](auto& d) {
         // SetU32 stores the value big-endian, so bytes 4–7 of the 128-byte block read A1 B2 C3 D4
         // and the rest stays zero.
         CServiceData page;
         page.SetU32(4, 0xA1B2C3D4);
         WriteServiceData(d, page);
       },
       {Out({0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, Page(128, {{4, {0xA1, 0xB2, 0xC3, 0xD4}}}))}},
      {"WriteServiceData2",
       [](auto& d) { WriteServiceData2(d, CServiceData()); },
       {Out({0x2A, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0}, Page(128))}},
      {"ReadAdjustValue", [](auto& d) { ReadAdjustValue(d, "0.13"); }, {In({0x28, 0, 0x99, 0, 0, 0, 0, 0, 0x10, 0}, 16)}},
      {"ObjectPosition feed", [](auto& d) { ObjectPosition(d, kPositionFeed); }, {None({0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0})}},
      {"ObjectPosition paper out",
       [](auto& d) { ObjectPosition(d, kPositionPaperOut); },
       {None({0x31, 4, 0, 0, 0, 0, 0, 0, 0, 0})}},
      {"GetAdjustData", [](auto& d) { GetAdjustData(d); }, {In({0xE0, 0, 0, 0, 0, 3, 0, 0, 0x28, 0}, 40)}},
      {"SetAdjustData",
       [](auto& d) {
         // Each side fills a 20-byte half. It holds three bytes, a zero, three bytes, a zero, then
         // three 16-bit values big-endian. The back side starts at byte 20.
         tagADJUSTSIDE front{{1, 2, 3}, {4, 5, 6}, {0x0708, 0x090A, 0x0B0C}};
         tagADJUSTSIDE back{{11, 12, 13}, {14, 15, 16}, {0x1718, 0x191A, 0x1B1C}};
         SetAdjustData(d, CCDB_AdjustData(front, back));
       },
       {Out({0xE1, 0, 0, 0, 0, 3, 0, 0, 0x28, 0},
            Page(40, {{0, {1, 2, 3, 0, 4, 5, 6, 0, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C}},
                      {20, {11, 12, 13, 0, 14, 15, 16, 0, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C}}}))}},
      {"EraseFlashBlock",
       [](auto& d) { EraseFlashBlock(d, 0x00123456); },
       {None({0x2C, 0, 0x00, 0x12, 0x34, 0x56, 0, 0, 0, 0})}},
      {"WriteFlashData",
       [](auto& d) {
         // The address goes big-endian in CDB bytes 2–5 and the data length, 3, in byte 8. The
         // data itself is the outbound block.
         const Bytes data{9, 8, 7};
         WriteFlashData(d, 0x00010000, data);
       },
       {Out({0x2D, 0, 0x00, 0x01, 0x00, 0x00, 0, 0, 3, 0}, {9, 8, 7})}},
      {"ReadFlashWithProgress",
       [](auto& d) {
         // With a null progress callback, the expected capture is still a single 5-byte read from
         // the address in bytes 2–5.
         Bytes data(5);
         ReadFlashWithProgress(d, 0x00020000, data, nullptr);
       },
       {In({0x2E, 0, 0x00, 0x02, 0x00, 0x00, 0, 0, 5, 0}, 5)}},
      {"ReadMemory",
       [](auto& d) {
         // The address 0x05FFFFC2 fills CDB bytes 2–5 and 300 = 0x012C fills bytes 7–8, so the
         // read length comes from the buffer size.
         CMsgBuffer buffer(300);
         ReadMemory(d, 0x05FFFFC2, buffer);
       },
       {In({0x3B, 0, 0x05, 0xFF, 0xFF, 0xC2, 0, 0x01, 0x2C, 0}, 300)}},
      {"ReadMemoryByte", [](auto& d) { ReadMemoryByte(d, 0x10); }, {In({0x3B, 0, 0, 0, 0, 0x10, 0, 0, 1, 0}, 1)}},
      {"ReadMemoryWord", [](auto& d) { ReadMemoryWord(d, 0x10); }, {In({0x3B, 0, 0, 0, 0, 0x10, 0, 0, 2, 0}, 2)}},
      {"ReadMemoryDWord", [](auto& d) { ReadMemoryDWord(d, 0x10); }, {In({0x3B, 0, 0, 0, 0, 0x10, 0, 0, 4, 0}, 4)}},
      {"WriteMemory",
       [](auto& d) { WriteMemory(d, 0x20, CMsgBuffer{1, 2, 3}); },
       {Out({0x3C, 0, 0, 0, 0, 0x20, 0, 0, 3, 0}, {1, 2, 3})}},
      {"WriteMemoryByte",
       [](auto& d) { WriteMemoryByte(d, 0x0E000056, 0xAB); },
       {Out({0x3C, 0, 0x0E, 0, 0, 0x56, 0, 0, 1, 0}, {0xAB})}},
      {"WriteMemoryWord",
       [](auto& d) { WriteMemoryWord(d, 0x0E000056, 0xABCD); },
       {Out({0x3C, 0, 0x0E, 0, 0, 0x56, 0, 0, 2, 0}, {0xAB, 0xCD})}},
      {"WriteMemoryDWord",
       [](auto& d) { WriteMemoryDWord(d, 0x0E000056, 0x11223344); },
       {Out({0x3C, 0, 0x0E, 0, 0, 0x56, 0, 0, 4, 0}, {0x11, 0x22, 0x33, 0x44})}},
      {"LogAnaproDump",
       [](auto& d) { LogAnaproDump(d); },
       {In({0x3B, 0, 0x05, 0xFF, 0xFF, 0xC2, 0, 0, 2, 0}, 2), In({0x3B, 0, 0x0E, 0x00, 0x00, 0x56, 0, 0, 2, 0}, 2)}},
      {"ReadAnaproData", [](auto& d) { ReadAnaproData(d); }, {In({0xFF, 0, 0x10, 0, 0, 0, 0, 0, 0x20, 0}, 32)}},
      {"GetLightAdjMode",
       [](auto& d) {
         // Only the request is checked: one 176-byte read. The recording device supplies no reply
         // worth decoding into values.
         tagLIGHTADJMODE values;
         GetLightAdjMode(d, values);
       },
       {In({0xFF, 0, 0x1E, 0, 0, 0, 0, 0, 0xB0, 0}, 176)}},
      {"SetLightAdjMode",
       [](auto& d) { SetLightAdjMode(d, SampleLight()); },
       {Out({0xFF, 0, 0x1F, 0, 0, 0, 0, 0, 0xB0, 0},
            Page(176, {{0, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
                       {18, {0x22}},
                       {56, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16}},
                       {128, {0x21}},
                       {144, {7}},
                       {160, {9}}}))}},
      {"ReadDfdData", [](auto& d) { ReadDfdData(d); }, {In({0xFF, 0, 0x20, 0, 0, 0, 0, 0, 0x40, 0}, 64)}},
      {"WriteDfdData values",
       [](auto& d) { WriteDfdData(d, std::array<std::uint16_t, 4>{0x0001, 0x0203, 0x0405, 0x0607}); },
       {Out({0xFF, 0, 0x21, 0, 0, 0, 0, 0, 0x40, 0}, Page(64, {{0, {0, 1, 2, 3, 4, 5, 6, 7}}}))}},
      {"WriteDfdData page",
       [](auto& d) {
         // Setting the last byte shows the 64-byte page goes out whole and unchanged, in contrast
         // to the four-value overload above.
         CMsgBuffer page(64);
         page.SetByte(63, 0x5A);
         WriteDfdData(d, page);
       },
       {Out({0xFF, 0, 0x21, 0, 0, 0, 0, 0, 0x40, 0}, Page(64, {{63, {0x5A}}}))}},
      {"ReadUltrasonicData", [](auto& d) { ReadUltrasonicData(d); }, {In({0xFF, 0, 0x29, 0, 0, 0, 0, 0, 0x80, 0}, 128)}},
      {"SetDocumentSensorValue",
       [](auto& d) { SetDocumentSensorValue(d, 0x1234); },
       {Out({0xFF, 0, 0x2B, 0, 0, 0, 0, 0, 2, 0}, {0x12, 0x34})}},
      {"GetResistData sheet", [](auto& d) { GetResistData(d, kResistSheet); }, {In({0xFF, 0, 0x47, 0, 0, 0, 0, 0, 4, 0}, 4)}},
      {"GetResistData imprinter",
       [](auto& d) { GetResistData(d, kResistImprinter); },
       {In({0xFF, 0, 0x47, 0, 0, 1, 0, 0, 4, 0}, 4)}},
      {"SetResistData",
       [](auto& d) { SetResistData(d, kResistSheet, {100, static_cast<std::uint16_t>(-100)}); },
       {Out({0xFF, 0, 0x48, 0, 0, 0, 0, 0, 4, 0}, {0x00, 0x64, 0xFF, 0x9C})}},
      {"SetResistData imprinter",
       [](auto& d) { SetResistData(d, kResistImprinter, {1, 2}); },
       {Out({0xFF, 0, 0x48, 0, 0, 1, 0, 0, 4, 0}, {0, 1, 0, 2})}},
      {"GetFeedSensorValue", [](auto& d) { GetFeedSensorValue(d); }, {In({0xFF, 0, 0x4D, 0, 0, 0, 0, 0, 2, 0}, 2)}},
      {"SetFeedSensorValue",
       [](auto& d) { SetFeedSensorValue(d, 0x00FF); },
       {Out({0xFF, 0, 0x4E, 0, 0, 0, 0, 0, 2, 0}, {0x00, 0xFF})}},
      {"DriveMainMotor",
       [](auto& d) { DriveMainMotor(d, 0x0300, true, true); },
       {Out({0xFF, 0, 0x50, 0, 0, 0, 0, 0, 3, 0}, {0x03, 0x00, 0x03})}},
      {"DriveMainMotor stop",
       [](auto& d) { DriveMainMotor(d, 0, false, false); },
       {Out({0xFF, 0, 0x50, 0, 0, 0, 0, 0, 3, 0}, {0, 0, 0})}},
      {"GetSensorStatus", [](auto& d) { GetSensorStatus(d); }, {In({0xFF, 0, 0x52, 0, 0, 0, 0, 0, 4, 0}, 4)}},
      {"SetLedState front red and blue",
       [](auto& d) { SetLedState(d, LedStateBits{true, false, true, false, false, false, false}); },
       {Out({0xFF, 0, 0x53, 0, 0, 0, 0, 0, 5, 0}, {0x50, 0, 0, 0, 0})}},
      {"SetLedState back and opposite",
       [](auto& d) { SetLedState(d, LedStateBits{false, true, false, true, true, true, true}); },
       {Out({0xFF, 0, 0x53, 0, 0, 0, 0, 0, 5, 0}, {0x27, 0, 1, 0, 0})}},
      {"ReadAdData", [](auto& d) { ReadAdData(d); }, {In({0xFF, 0, 0x55, 0, 0, 0, 0, 0, 0x10, 0}, 16)}},
      {"DrivePickMotor",
       [](auto& d) { DrivePickMotor(d, 0x0120, false, true); },
       {Out({0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 3, 0}, {0x01, 0x20, 0x01})}},
      {"MovePickMotor jog",
       [](auto& d) { MovePickMotor(d, true, 0x0456, 0, false); },
       {Out({0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 8, 0}, {0x11, 0, 0x04, 0x56, 0, 0, 0, 0x01})}},
      {"MovePickMotor stop",
       [](auto& d) { MovePickMotor(d, false, 0, 0, false); },
       {Out({0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 8, 0}, {0x12, 0, 0, 0, 0, 0, 0, 0x01})}},
      {"MovePickMotor both values, second flag",
       [](auto& d) { MovePickMotor(d, true, 0x0102, 0x0304, true); },
       {Out({0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 8, 0}, {0x11, 0, 0x01, 0x02, 0x03, 0x04, 0, 0})}},
      {"DriveFlatbedMotor colour",
       [](auto& d) { DriveFlatbedMotor(d, true, true, false); },
       {Out({0xFF, 0, 0x5F, 0, 0, 0, 0, 0, 3, 0}, {0x00, 0x01, 0x01})}},
      {"DriveFlatbedMotor reverse",
       [](auto& d) { DriveFlatbedMotor(d, true, false, true); },
       {Out({0xFF, 0, 0x5F, 0, 0, 0, 0, 0, 3, 0}, {0x00, 0x01, 0x02})}},
      {"EnterBootMode", [](auto& d) { EnterBootMode(d); }, {None({0xFF, 0, 0x65, 0, 0, 0, 0, 0, 0, 0})}},
      {"ChangeBootMode", [](auto& d) { ChangeBootMode(d); }, {None({0xFF, 0, 0x66, 0, 0, 0, 0, 0, 0, 0})}},
      {"Reselect", [](auto& d) { Reselect(d); }, {None({0xFF, 0, 0xC7, 0, 0, 0, 0, 0, 0, 0})}},
      {"InitializeScanner", [](auto& d) { InitializeScanner(d); }, {None({0xFF, 0, 0xFC, 0, 0, 0, 0, 0, 0, 0})}},
      {"GetDfdCalValue", [](auto& d) { GetDfdCalValue(d); }, {In({0xFF, 0, 0x80, 0, 0, 0x50, 0, 0, 1, 0}, 1)}},
      {"SetDfdCalValue",
       [](auto& d) { SetDfdCalValue(d, 0x7F); },
       {Out({0xFF, 0, 0x80, 0, 0, 0x51, 0, 0, 1, 0}, {0x7F})}},
      {"SetDfdAdjustMode on",
       [](auto& d) { SetDfdAdjustMode(d, true); },
       {Out({0xFF, 0, 0xC9, 0, 0, 0, 0, 0, 1, 0}, {1})}},
      {"SetDfdAdjustMode off",
       [](auto& d) { SetDfdAdjustMode(d, false); },
       {Out({0xFF, 0, 0xC9, 0, 0, 0, 0, 0, 1, 0}, {0})}},
      {"ImprinterCommand",
       [](auto& d) { ImprinterCommand(d, 0xFF); },
       {Out({0xFF, 0, 0xCC, 0, 0, 0, 0, 0, 1, 0}, {0x7F})}},
      {"GetModuleVersion",
       [](auto& d) {
         // The module number 3 goes in CDB byte 5, and the reply is a fixed 24-byte read whatever
         // the strings hold.
         std::string name, version;
         GetModuleVersion(d, 3, name, version);
       },
       {In({0xFF, 0, 0xCF, 0, 0, 3, 0, 0, 0x18, 0}, 24)}},
      {"ReadImprinterStatus", [](auto& d) { ReadImprinterStatus(d); }, {In({0xFF, 0, 0xD6, 0, 0, 0, 0, 0, 0x0A, 0}, 10)}},
      {"ReadVendorData",
       [](auto& d) {
         // The subcode 0x80 goes in byte 2 and the parameter 0xFF in byte 5. The length 1024 =
         // 0x0400 goes in bytes 7–8.
         Bytes buffer(1024);
         ReadVendorData(d, 0x80, 0xFF, buffer.data(), buffer.size());
       },
       {In({0xFF, 0, 0x80, 0, 0, 0xFF, 0, 0x04, 0x00, 0}, 1024)}},
      {"WriteVendorData",
       [](auto& d) {
         // The subcode 0x12 goes in byte 2, and the parameter 0x345678 fills bytes 3–5 big-endian.
         const Bytes data{0xA, 0xB, 0xC};
         WriteVendorData(d, 0x12, 0x345678, data.data(), data.size());
       },
       {Out({0xFF, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 3, 0}, {0xA, 0xB, 0xC})}},
  };
  // The caller gets a reference to the static, so no copy of the lambdas is made per test.
  return cases;
}

// Comparing names as strings makes a failure print "in" or "out" instead of a raw enum value. "?"
// covers any value outside the three enumerators.
const char* DirectionName(Direction direction) {
  switch (direction) {
    case Direction::None:
      return "none";
    case Direction::In:
      return "in";
    case Direction::Out:
      return "out";
  }
  return "?";
}

// Each case gets a fresh device, so commands recorded for one case cannot appear in the next.
TEST(VendorCommands, EveryOperationSendsItsBytes) {
  for (const auto& test : Catalogue()) {
    SCOPED_TRACE(test.name);
    RecordingCommandObject device;
    test.send(device);
    // ASSERT_EQ returns from the whole test function. A count mismatch therefore stops checking
    // the remaining catalogue cases, and it also prevents indexing past the end of
    // device.commands.
    ASSERT_EQ(device.commands.size(), test.expected.size());
    for (std::size_t i = 0; i < test.expected.size(); ++i) {
      const auto& sent = device.commands[i];
      const auto& expected = test.expected[i];
      EXPECT_EQ(sent.cdb, expected.cdb);
      EXPECT_STREQ(DirectionName(sent.direction), DirectionName(expected.direction));
      EXPECT_EQ(sent.dataOut, expected.dataOut);
      EXPECT_EQ(sent.readLength, expected.readLength);
    }
  }
}

// Traces name each command after the catalogue's operation that sends it:
// every command of every operation has its own operation's name, or that of
// the operation it is built on.
TEST(VendorCommands, EveryCommandIsNamedAfterItsOperation) {
  // Maps helper operations to the operation whose command they reuse, because NameOf reports that
  // command under the base operation's name.
  const std::map<std::string, std::string> builtOn = {
      {"TouchScanner", "TestUnitReady"},       {"DefineImprinterScanMode", "DefineScanMode"},
      {"BlinkPowerLed", "WritePanelData"},     {"GetDfdCalValue", "ReadVendorData"},
      {"SetDfdCalValue", "WriteVendorData"},   {"LogAnaproDump", "ReadMemory"},
      {"ReadMemoryByte", "ReadMemory"},        {"ReadMemoryWord", "ReadMemory"},
      {"ReadMemoryDWord", "ReadMemory"},       {"WriteMemoryByte", "WriteMemory"},
      {"WriteMemoryWord", "WriteMemory"},      {"WriteMemoryDWord", "WriteMemory"},
      {"ReadServiceData2", "ReadServiceData"}, {"WriteServiceData2", "WriteServiceData"},
  };
  for (const auto& test : Catalogue()) {
    SCOPED_TRACE(test.name);
    RecordingCommandObject device;
    test.send(device);
    std::string operation = test.name;
    // This keeps the text before the first space: "StartScan duplex 0" gives "StartScan". When
    // there is no space, find returns npos and substr keeps the whole name, as with
    // "TestUnitReady".
    operation = operation.substr(0, operation.find(' '));
    if (const auto found = builtOn.find(operation); found != builtOn.end()) {
      operation = found->second;
    }
    for (const auto& sent : device.commands) {
      // NameOf is told whether the command carried outbound data, since the captured CDB alone
      // does not say.
      const auto name = vendor::NameOf(sent.cdb, sent.direction == Direction::Out);
      EXPECT_EQ(name.operation, operation);
      // Every catalogued command must get a known description, not just the right operation name.
      EXPECT_EQ(name.text.find("unknown"), std::string::npos) << name.text;
    }
  }
}

// Same-opcode commands here are told apart only by fields outside the opcode. With opcode FF and
// subcode 5E, a length of 8 names MovePickMotor and a length of 3 names DrivePickMotor. With 5F, a
// length of 1 names SetSwitches and 3 names DriveFlatbedMotor. Byte 5 picks service data 1 or 2
// and the imprinter variant.
TEST(VendorCommands, NamesTellApartWhatOnlyTheBlockTells) {
  struct Case {
    Bytes cdb;
    bool writes;
    const char* operation;
    const char* text;
  };
  // A full 10-byte FF 00 99 CDB names ReadVendorData with its parameter. The 3-byte prefix is too
  // short and falls back to "unknown" followed by the bytes in hex. An empty CDB gets its own
  // text.
  const std::vector<Case> cases = {
      {{0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 8, 0}, true, "MovePickMotor", "VENDOR(FF) jog pick motor"},
      {{0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 3, 0}, true, "DrivePickMotor", "VENDOR(FF) drive pick motor"},
      {{0xFF, 0, 0x5F, 0, 0, 0, 0, 0, 1, 0}, true, "SetSwitches", "VENDOR(FF) set switches"},
      {{0xFF, 0, 0x5F, 0, 0, 0, 0, 0, 3, 0}, true, "DriveFlatbedMotor", "VENDOR(FF) drive flatbed motor"},
      {{0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0}, false, "ReadServiceData", "READ(10) service data 2"},
      {{0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, true, "WriteServiceData", "WRITE(10) service data 1"},
      {{0xFF, 0, 0x47, 0, 0, 1, 0, 0, 4, 0}, false, "GetResistData", "VENDOR(FF) get registration data (imprinter)"},
      {{0xFF, 0, 0x80, 0, 0, 0x50, 0, 0, 1, 0}, false, "ReadVendorData", "VENDOR(FF) read register data 000050"},
      {{0xFF, 0, 0x80, 0, 0, 0x51, 0, 0, 1, 0}, true, "WriteVendorData", "VENDOR(FF) write register data 000051"},
      {{0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0}, false, "ObjectPosition", "OBJECT POSITION (feed)"},
      {{0x12, 1, 0xF0, 0, 0x1E, 0}, false, "InquiryVendorPage", "INQUIRY vendor page F0"},
      {{0x12, 0, 0, 0, 0x24, 0}, false, "Inquiry", "INQUIRY"},
      {{0xFF, 0, 0x99, 0, 0, 2, 0, 0, 1, 0},
       false,
       "ReadVendorData",
       "VENDOR(FF) read vendor data 99, parameter 000002"},
      {{0xFF, 0, 0x99}, false, "unknown", "unknown FF 00 99"},
      {{0x77}, false, "unknown", "unknown 77"},
      {{}, false, "unknown", "unknown (no CDB)"},
  };
  for (const auto& test : cases) {
    // The expected text labels each case, because several cases share an operation name.
    SCOPED_TRACE(test.text);
    const auto name = vendor::NameOf(test.cdb, test.writes);
    EXPECT_EQ(name.operation, test.operation);
    EXPECT_EQ(name.text, test.text);
  }
}

}  // namespace
