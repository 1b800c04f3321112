/*
 * Implements the scanner commands of vendor family 0xFF and its register form. Most operations
 * build a block with FamilyCdb from a sub-command and a data length. Each then either reads an
 * answer through ReadAnswer, which is given the operation's name, or fills a small CMsgBuffer and
 * sends it with WritePage. SendWord, SendByte and DriveMotor carry the shared two-byte, one-byte
 * and speed-plus-flags payload shapes. The only shared state is the remembered switch byte, which
 * is read and changed under one mutex.
 */
#include <algorithm>
#include <mutex>
#include <numeric>

#include "base/Log.h"
#include "link/CCmdError.h"
#include "link/VendorCommandSupport.h"
#include "link/VendorCommands.h"

namespace vendor {

using detail::FamilyCdb;
using detail::ReadAnswer;
using detail::WritePage;

namespace {

// Sends a two-byte page with `value` at offset 0; the document sensor (0x2B) and feed sensor
// (0x4E) setters share it.
void SendWord(CCommandObject& device, std::uint8_t subCommand, std::uint16_t value) {
  CMsgBuffer data(2);
  data.SetU16(0, value);
  WritePage(device, FamilyCdb(subCommand, 2), data);
}

// Takes a ready block rather than a sub-command because the switch, DFD adjust and imprinter
// operations each build their own; the block is moved into WritePage.
void SendByte(CCommandObject& device, CCDB cdb, std::uint8_t value) {
  CMsgBuffer data(1);
  data.SetByte(0, value);
  WritePage(device, std::move(cdb), data);
}

// Byte 2 adds 2 for reverse and 1 for colour, so reverse colour gives 3 and neither gives 0.
void DriveMotor(CCommandObject& device, std::uint8_t subCommand, std::uint16_t speed, bool reverse, bool colour) {
  CMsgBuffer data(3);
  data.SetU16(0, speed);
  data.SetByte(2, (reverse ? 2 : 0) + (colour ? 1 : 0));
  WritePage(device, FamilyCdb(subCommand, 3), data);
}

// Register form of sub-command 0x80: the register number in bytes 4..5 and
// the length in bytes 7..8.
CCDB RegisterCdb(std::uint16_t registerNumber, std::uint16_t length) {
  auto cdb = FamilyCdb(0x80, 0);
  cdb.SetU16(4, registerNumber);
  cdb.SetU16(7, length);
  return cdb;
}

// The same length goes into the block's length field here and is then moved by ReadVendorData or
// WriteVendorData.
CCDB VendorDataCdb(std::uint8_t code, std::uint32_t parameter, std::size_t length) {
  auto cdb = FamilyCdb(code, 0);
  cdb.SetU24(3, parameter);
  detail::SetLength(cdb, length);
  return cdb;
}

// Guards rememberedSwitches so that the change-send-store in SetSwitches and the read in
// RememberedSwitches never interleave.
std::mutex switchLock;
std::uint8_t rememberedSwitches = 0;

}  // namespace

CMsgBuffer ReadAnaproData(CCommandObject& device) {
  return ReadAnswer(device, FamilyCdb(0x10, 32), 32, "ReadAnaproData");
}

void GetLightAdjMode(CCommandObject& device, tagLIGHTADJMODE& values) {
  const auto answer =
      ReadAnswer(device, FamilyCdb(0x1E, CCDB_LightAdjMode::kSize), CCDB_LightAdjMode::kSize, "GetLightAdjMode");
  // The answer is copied at the page's fixed size; ReadInto then updates only the fields that the
  // page carries.
  CCDB_LightAdjMode page;
  page.Assign(answer.Data(), CCDB_LightAdjMode::kSize);
  page.ReadInto(values);
}

void SetLightAdjMode(CCommandObject& device, const tagLIGHTADJMODE& values) {
  const auto cdb = FamilyCdb(0x1F, CCDB_LightAdjMode::kSize);
  // Logged before the write, so the log shows the values even when the command then fails.
  LogLightAdjMode(values);
  WritePage(device, cdb, CCDB_LightAdjMode(values));
}

CMsgBuffer ReadDfdData(CCommandObject& device) {
  return ReadAnswer(device, FamilyCdb(0x20, 64), 64, "ReadDfdData");
}

void WriteDfdData(CCommandObject& device, const std::array<std::uint16_t, 4>& values) {
  CMsgBuffer page(64);
  for (std::size_t i = 0; i < values.size(); ++i) {
    page.SetU16(2 * i, values[i]);
  }
  WritePage(device, FamilyCdb(0x21, 64), page);
}

void WriteDfdData(CCommandObject& device, const CMsgBuffer& page) {
  CMsgBuffer data(64);
  // Copies at most 64 bytes: a 40-byte page fills bytes 0..39 and leaves 40..63 zero, while a
  // 100-byte page loses bytes 64..99.
  std::copy_n(page.Data(), std::min(page.Size(), data.Size()), data.Data());
  WritePage(device, FamilyCdb(0x21, 64), data);
}

CMsgBuffer ReadUltrasonicData(CCommandObject& device) {
  // Unlike most reads here, this one passes an extra 0 to ReadAnswer, and the answer is returned
  // at the length the transport reported.
  return ReadAnswer(device, FamilyCdb(0x29, 128), 128, 0, "ReadUltrasonicData");
}

void SetDocumentSensorValue(CCommandObject& device, std::uint16_t value) {
  SendWord(device, 0x2B, value);
}

ResistData GetResistData(CCommandObject& device, std::uint16_t qualifier) {
  auto cdb = FamilyCdb(0x47, 4);
  // kResistSheet (0) selects the sheet pair, kResistImprinter (1) the imprinter pair.
  cdb.SetQualifier(qualifier);
  const auto answer = ReadAnswer(device, cdb, 4, "GetResistData");
  return ResistData{answer.GetU16(0), answer.GetU16(2)};
}

void SetResistData(CCommandObject& device, std::uint16_t qualifier, ResistData values) {
  auto cdb = FamilyCdb(0x48, 4);
  cdb.SetQualifier(qualifier);
  CMsgBuffer data(4);
  data.SetU16(0, values.first);
  data.SetU16(2, values.second);
  // Logged as signed 16-bit values, second first: first 0xFFFE and second 5 log as "5 - -2".
  const int first = static_cast<std::int16_t>(values.first);
  const int second = static_cast<std::int16_t>(values.second);
  if (qualifier == kResistImprinter) {
    LogPrint("Set Imprinter Resist Data = %d - %d\n", second, first);
  } else {
    LogPrint("Set Resist Data = %d - %d\n", second, first);
  }
  WritePage(device, cdb, data);
}

std::uint16_t GetFeedSensorValue(CCommandObject& device) {
  return ReadAnswer(device, FamilyCdb(0x4D, 2), 2, "GetFeedSensorValue").GetU16(0);
}

void SetFeedSensorValue(CCommandObject& device, std::uint16_t value) {
  SendWord(device, 0x4E, value);
}

void DriveMainMotor(CCommandObject& device, std::uint16_t speed, bool reverse, bool colour) {
  DriveMotor(device, 0x50, speed, reverse, colour);
}

void DrivePickMotor(CCommandObject& device, std::uint16_t speed, bool reverse, bool colour) {
  DriveMotor(device, 0x5E, speed, reverse, colour);
}

void MovePickMotor(CCommandObject& device, bool run, std::uint16_t value1, std::uint16_t value2, bool secondFlag) {
  CMsgBuffer data(8);
  data.SetByte(0, run ? 0x11 : 0x12);
  data.SetU16(2, value1);
  data.SetU16(4, value2);
  data.SetByte(7, secondFlag ? 0 : 1);
  WritePage(device, FamilyCdb(0x5E, 8), data);
}

void DriveFlatbedMotor(CCommandObject& device, bool run, bool colour, bool reverse) {
  CMsgBuffer data(3);
  data.SetU16(0, run ? 1 : 0);
  data.SetByte(2, (colour ? 1 : 0) + (reverse ? 2 : 0));
  WritePage(device, FamilyCdb(0x5F, 3), data);
}

std::uint32_t GetSensorStatus(CCommandObject& device) {
  // Resize(4) pads a shorter answer so GetU32 reads zeros for the missing bytes; two bytes 0x12
  // 0x34 give 0x12340000.
  auto answer = ReadAnswer(device, FamilyCdb(0x52, 2), 4, 0, "GetSensorStatus");
  answer.Resize(4);
  return answer.GetU32(0);
}

void SetLedState(CCommandObject& device, const LedStateBits& leds) {
  CMsgBuffer data(5);
  // Front colours take bits 6..4 and back colours bits 2..0, so front red plus back blue gives
  // 0x41.
  data.SetByte(0, (leds.frontRed ? 0x40 : 0) | (leds.frontGreen ? 0x20 : 0) | (leds.frontBlue ? 0x10 : 0) |
                      (leds.backRed ? 0x04 : 0) | (leds.backGreen ? 0x02 : 0) | (leds.backBlue ? 0x01 : 0));
  data.SetByte(2, leds.opposite ? 1 : 0);
  WritePage(device, FamilyCdb(0x53, 5), data);
}

CMsgBuffer ReadAdData(CCommandObject& device) {
  return ReadAnswer(device, FamilyCdb(0x55, 16), 16, "ReadAdData");
}

void SetSwitches(CCommandObject& device, std::uint8_t switchBit, bool on) {
  // The lock is held across the command, so two threads changing different switches cannot both
  // start from the same old byte. The byte is stored only after SendByte returns, so a failed
  // command leaves it unchanged. Example: with 0x03 remembered, clearing kSwitchShutter (0x02)
  // sends and stores 0x01.
  const std::lock_guard lock(switchLock);
  const auto next =
      static_cast<std::uint8_t>(on ? (rememberedSwitches | switchBit) : (rememberedSwitches & ~switchBit));
  SendByte(device, FamilyCdb(0x5F, 1), next);
  rememberedSwitches = next;
}

std::uint8_t RememberedSwitches() {
  const std::lock_guard lock(switchLock);
  return rememberedSwitches;
}

void EnterBootMode(CCommandObject& device) {
  device.ExecuteCommand(FamilyCdb(0x65, 0));
}
void ChangeBootMode(CCommandObject& device) {
  device.ExecuteCommand(FamilyCdb(0x66, 0));
}
void Reselect(CCommandObject& device) {
  device.ExecuteCommand(FamilyCdb(0xC7, 0));
}
void InitializeScanner(CCommandObject& device) {
  device.ExecuteCommand(FamilyCdb(0xFC, 0));
}

// Reads register 0x50, while SetDfdCalValue writes register 0x51.
std::uint8_t GetDfdCalValue(CCommandObject& device) {
  return ReadAnswer(device, RegisterCdb(0x0050, 1), 1, "GetDfdCalValue").GetByte(0);
}

void SetDfdCalValue(CCommandObject& device, std::uint8_t value) {
  CMsgBuffer data(1);
  data.SetByte(0, value);
  device.WriteData(RegisterCdb(0x0051, 1), data);
}

void SetDfdAdjustMode(CCommandObject& device, bool on) {
  SendByte(device, FamilyCdb(0xC9, 1), on ? 1 : 0);
}

void ImprinterCommand(CCommandObject& device, std::uint8_t count) {
  // Only the low 7 bits go out: 200 (0xC8) is sent as 0x48.
  SendByte(device, FamilyCdb(0xCC, 1), count & 0x7F);
}

bool ReadModuleVersion(CCommandObject& device, std::uint16_t index, std::string& name, std::string& version) {
  auto cdb = FamilyCdb(0xCF, 24);
  cdb.SetU16(4, index);
  const auto answer = ReadAnswer(device, cdb, 24, "GetModuleVersion");
  // An all-zero answer means no data, and `name` and `version` are then left as they were.
  if (answer.Sum() == 0) {
    return false;
  }
  // The name comes from bytes 0..15 and the version from bytes 16..23.
  name = answer.GetText(0, 16);
  version = answer.GetText(16, 8);
  return true;
}

bool GetModuleVersion(CCommandObject& device, std::uint16_t index, std::string& name, std::string& version) {
  // Only CCmdError becomes false; any other exception still reaches the caller.
  try {
    return ReadModuleVersion(device, index, name, version);
  } catch (const CCmdError&) {
    return false;
  }
}

ImprinterStatus ReadImprinterStatus(CCommandObject& device) {
  const auto answer = ReadAnswer(device, FamilyCdb(0xD6, 10), 10, "ReadImprinterStatus");
  // Both flags are true when their bit is clear: byte 3 = 0x20 gives headDetected false, and byte
  // 2 = 0x00 gives supplyOn true.
  return ImprinterStatus{(answer.GetByte(3) & 0x20) == 0, (answer.GetByte(2) & 0x80) == 0};
}

void ReadVendorData(CCommandObject& device, std::uint8_t code, std::uint32_t parameter, std::uint8_t* buffer,
                    std::size_t length) {
  // `buffer` must hold at least `length` bytes, the count given both to the block and to the
  // transfer.
  device.ReadData(VendorDataCdb(code, parameter, length), buffer, length);
}

void WriteVendorData(CCommandObject& device, std::uint8_t code, std::uint32_t parameter, const std::uint8_t* buffer,
                     std::size_t length) {
  device.WriteData(VendorDataCdb(code, parameter, length), buffer, length);
}

}  // namespace vendor
