#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/CMsgBuffer.h"
#include "link/CCommandObject.h"
#include "link/DataPages.h"
#include "link/LightAdjMode.h"

// The catalogue of every command the tool sends to the scanner. Each
// operation builds its CDB from the command's template, patches the fields
// it names, and sends it through the transport it is given; a failed command
// throws CCmdError unless an operation says otherwise. An answer too short
// for the positions an operation takes from it throws a text-shaped
// CCmdError; nothing here reads outside a buffer.
namespace vendor {

// Receives a progress text (already localised where the text is fixed).
using ProgressCallback = std::function<void(const std::string&)>;

// ---- six-byte commands -------------------------------------------------

void TestUnitReady(CCommandObject& device);
// TEST UNIT READY that swallows a command error; true when it succeeded.
bool TouchScanner(CCommandObject& device);
// Standard INQUIRY of `length` bytes (36 at connection).
CMsgBuffer Inquiry(CCommandObject& device, std::uint8_t length);
// INQUIRY of the vendor page 0xF0 (30, 38 or 48 bytes).
CMsgBuffer InquiryVendorPage(CCommandObject& device, std::uint8_t length);
// MODE SELECT(6) with the measurement unit page.
void SetMeasurementUnit(CCommandObject& device, std::uint16_t divisor = 1200);
// The identifier that a window code (read mode) selects: 253, 510, 511 give
// 0xFE, 255 gives 0xFF, any other code its low byte.
std::uint8_t WindowIdentifier(int windowCode);
void StartScan(CCommandObject& device, bool duplex, int windowCode);
// The scanner's error code (the 32-bit value at byte 4 of the answer).
std::uint32_t ReadDiagnosticResult(CCommandObject& device);
CCDB_DefineScanModeData GetScanMode(CCommandObject& device);
// Sends one of the 20-byte pages 0x32, 0x36 or 0x30.
void DefineScanMode(CCommandObject& device, const CPageData& page);
void DefineImprinterScanMode(CCommandObject& device, const CCDB_DefineImprinterScanModeData& page);

// ---- ten-byte commands, standard form ----------------------------------

void SetWindow(CCommandObject& device, const CCDB_SetWindowData& page);

constexpr std::size_t kImageBlockSize = 1048576;
// One READ(10) of image data for the whole of `block`. Returns true at the
// end of the data (the scanner reported a short transfer): `block` then
// keeps only the bytes that came (requested - residue).
bool ReadImageBlock(CCommandObject& device, CMsgBuffer& block);
using ImageBlockSink = std::function<void(std::unique_ptr<CMsgBuffer>)>;
// Reads 1 MiB blocks, handing each to `sink`, until the short transfer that
// ends the page. `endOfPage` is cleared before the first read and set when
// the data ends.
void ReadImageData(CCommandObject& device, const ImageBlockSink& sink, bool& endOfPage);
// The 16-byte page information that follows a page (data type 0x80).
CMsgBuffer ReadPageInformation(CCommandObject& device);

// The 8 bytes of panel data.
CMsgBuffer ReadPanelBytes(CCommandObject& device);
// Byte 3 of the panel data (the panel digit).
std::uint8_t ReadPanelData(CCommandObject& device);
// Reads the panel data until an all-zero answer, at most `maxReads` times;
// a command error ends the draining. Returns the number of reads sent.
int DrainPanelData(CCommandObject& device, int maxReads = 100);
// Byte 2 = 2 to blink the power LED; byte 3 = the digit ('0'..'9', other
// characters give 0).
void WritePanelData(CCommandObject& device, bool blink, char digit);
void BlinkPowerLed(CCommandObject& device, bool on);

CServiceData ReadServiceData(CCommandObject& device);
CServiceData ReadServiceData2(CCommandObject& device);
void WriteServiceData(CCommandObject& device, const CServiceData& page);
void WriteServiceData2(CCommandObject& device, const CServiceData& page);

// The 16-bit value at byte 3 when the firmware version text sorts before
// "0.13", else the one at byte 7.
std::uint16_t ReadAdjustValue(CCommandObject& device, std::string_view firmwareVersion);

constexpr std::uint8_t kPositionPaperOut = 4;
constexpr std::uint8_t kPositionFeed = 5;
// OBJECT POSITION with the position function in byte 1 (bits 0..2).
void ObjectPosition(CCommandObject& device, std::uint8_t function);

CCDB_AdjustData GetAdjustData(CCommandObject& device);
void SetAdjustData(CCommandObject& device, const CCDB_AdjustData& page);

// ---- ten-byte commands, address form ------------------------------------

constexpr std::size_t kFlashChunkSize = 1024;
void EraseFlashBlock(CCommandObject& device, std::uint32_t address);
// Flash writes and reads in pieces of at most 1024 bytes, the address
// advancing with each piece. The progress forms report after each piece
// "Write Flash :" / "Read Flash :" followed by
// "addres 0x%x , write %d/%d[byte]" / "addres 0x%x , read %d/%d[byte]".
void WriteFlashData(CCommandObject& device, std::uint32_t address, std::span<const std::uint8_t> bytes);
void WriteFlashWithProgress(CCommandObject& device, std::uint32_t address, std::span<const std::uint8_t> bytes,
                            const ProgressCallback& progress);
void ReadFlashWithProgress(CCommandObject& device, std::uint32_t address, std::span<std::uint8_t> destination,
                           const ProgressCallback& progress);

// Scanner memory and registers; `buffer`'s size is the length.
void ReadMemory(CCommandObject& device, std::uint32_t address, CMsgBuffer& buffer);
void WriteMemory(CCommandObject& device, std::uint32_t address, const CMsgBuffer& buffer);
std::uint8_t ReadMemoryByte(CCommandObject& device, std::uint32_t address);
std::uint16_t ReadMemoryWord(CCommandObject& device, std::uint32_t address);
std::uint32_t ReadMemoryDWord(CCommandObject& device, std::uint32_t address);
void WriteMemoryByte(CCommandObject& device, std::uint32_t address, std::uint8_t value);
void WriteMemoryWord(CCommandObject& device, std::uint32_t address, std::uint16_t value);
void WriteMemoryDWord(CCommandObject& device, std::uint32_t address, std::uint32_t value);
// Logs the two analog front end status words ("Anapro Dump->" ...).
void LogAnaproDump(CCommandObject& device);

// ---- vendor family 0xFF ----------------------------------------------------

CMsgBuffer ReadAnaproData(CCommandObject& device);
// Reads the light adjustment page into `values` (fields the page does not
// carry keep their value).
void GetLightAdjMode(CCommandObject& device, tagLIGHTADJMODE& values);
// Logs the dump of `values`, then writes the page.
void SetLightAdjMode(CCommandObject& device, const tagLIGHTADJMODE& values);

CMsgBuffer ReadDfdData(CCommandObject& device);
// Four 16-bit values at bytes 0, 2, 4, 6; the rest 0.
void WriteDfdData(CCommandObject& device, const std::array<std::uint16_t, 4>& values);
// A page read with ReadDfdData and changed: its first 64 bytes (missing
// bytes 0).
void WriteDfdData(CCommandObject& device, const CMsgBuffer& page);

// The answer as it came (128 bytes unless the transport reports less).
CMsgBuffer ReadUltrasonicData(CCommandObject& device);
void SetDocumentSensorValue(CCommandObject& device, std::uint16_t value);

// Registration values: qualifier 0 the sheet pair, 1 the imprinter pair.
struct ResistData {
  std::uint16_t first = 0;   // bytes 0..1
  std::uint16_t second = 0;  // bytes 2..3
};
constexpr std::uint16_t kResistSheet = 0;
constexpr std::uint16_t kResistImprinter = 1;
ResistData GetResistData(CCommandObject& device, std::uint16_t qualifier = kResistSheet);
// Logs "Set Resist Data = %d - %d\n" (imprinter: "Set Imprinter Resist
// Data = %d - %d\n") with the second value first, both signed.
void SetResistData(CCommandObject& device, std::uint16_t qualifier, ResistData values);

std::uint16_t GetFeedSensorValue(CCommandObject& device);
void SetFeedSensorValue(CCommandObject& device, std::uint16_t value);

// Feed and pick motors: the speed, then 2 for reverse plus 1 for colour.
// Speed 0 without flags stops the motor.
void DriveMainMotor(CCommandObject& device, std::uint16_t speed, bool reverse, bool colour);
void DrivePickMotor(CCommandObject& device, std::uint16_t speed, bool reverse, bool colour);
// Jog of the separation motor: byte 0 = 0x11 (run) or 0x12, two 16-bit
// values, byte 7 = 1 when `secondFlag` is off.
void MovePickMotor(CCommandObject& device, bool run, std::uint16_t value1, std::uint16_t value2, bool secondFlag);
// Flatbed motor: bytes 0..1 = 1 to run, then 1 for colour plus 2 for reverse.
void DriveFlatbedMotor(CCommandObject& device, bool run, bool colour, bool reverse);

// The sensor status word (answer bytes 0..3 big-endian; a shorter answer
// leaves the missing bytes 0).
std::uint32_t GetSensorStatus(CCommandObject& device);

struct LedStateBits {
  bool frontRed = false;    // byte 0 bit 6
  bool frontGreen = false;  // bit 5
  bool frontBlue = false;   // bit 4
  bool backRed = false;     // bit 2
  bool backGreen = false;   // bit 1
  bool backBlue = false;    // bit 0
  bool opposite = false;    // byte 2
};
void SetLedState(CCommandObject& device, const LedStateBits& leds);

CMsgBuffer ReadAdData(CCommandObject& device);

// The three switches share one byte that the process remembers (initially
// 0). A change ORs in or clears the switch's bit, sends the new byte and
// stores it when the command succeeded; the whole sequence is atomic across
// threads.
constexpr std::uint8_t kSwitchClutch = 0x01;
constexpr std::uint8_t kSwitchShutter = 0x02;
constexpr std::uint8_t kSwitchFlapper = 0x04;
void SetSwitches(CCommandObject& device, std::uint8_t switchBit, bool on);
std::uint8_t RememberedSwitches();

void EnterBootMode(CCommandObject& device);
void ChangeBootMode(CCommandObject& device);
void Reselect(CCommandObject& device);
void InitializeScanner(CCommandObject& device);

// The double-feed sensor calibration value (register form, registers 0x50
// and 0x51, one byte).
std::uint8_t GetDfdCalValue(CCommandObject& device);
void SetDfdCalValue(CCommandObject& device, std::uint8_t value);
void SetDfdAdjustMode(CCommandObject& device, bool on);
// Sends the count's low 7 bits.
void ImprinterCommand(CCommandObject& device, std::uint8_t count);

// Module `index`: true when the 24-byte answer holds data (a non-zero
// sum); a command error gives false. `name` (at most 16 characters) and
// `version` (at most 8) are cut at their first zero byte.
bool GetModuleVersion(CCommandObject& device, std::uint16_t index, std::string& name, std::string& version);
// The same, but a command error reaches the caller.
bool ReadModuleVersion(CCommandObject& device, std::uint16_t index, std::string& name, std::string& version);

struct ImprinterStatus {
  bool headDetected = false;  // byte 3 bit 5 clear
  bool supplyOn = false;      // byte 2 bit 7 clear (16 V supply)
};
ImprinterStatus ReadImprinterStatus(CCommandObject& device);

// Register form of 0xFF: sub-command `code`, 24-bit `parameter` at bytes
// 3..5, the length at bytes 6..8.
void ReadVendorData(CCommandObject& device, std::uint8_t code, std::uint32_t parameter, std::uint8_t* buffer,
                    std::size_t length);
void WriteVendorData(CCommandObject& device, std::uint8_t code, std::uint32_t parameter, const std::uint8_t* buffer,
                     std::size_t length);

// ---- names ------------------------------------------------------------------

// The catalogue's operation that sends a command block, for traces.
struct CommandName {
  std::string_view operation;  // "GetLightAdjMode"; "unknown" for a block no operation sends
  std::string text;            // "VENDOR(FF) get light adjustment data"
};
// `writes`: the command sends data (the register form reads or writes).
CommandName NameOf(std::span<const std::uint8_t> cdb, bool writes = false);

}  // namespace vendor
