#pragma once

// The virtual scanner's imaging model: two contact image sensors with their
// LEDs and analog front end, the paper path with its sensors, the ultrasonic
// double-feed sensor, and the scan data that READ(10) returns.
//
// How the device core wires it (one ImagingModel per virtual scanner; every
// public call is thread-safe, calls are serialised by an internal mutex):
//
//   Pages the tool sends -> forward the data-out bytes, answer by the result
//     SET WINDOW (0x24) ............ ApplyWindowPage(data)
//     DefineScanMode (0xD6) ........ ApplyModePage(data)  (0x32, 0x36, 0x30, 0x34)
//     SetAdjustData (0xE1, q 3) .... ApplySensorPage(data)  (with the channel
//                                    bytes 3/7 and the opposite LEDs 14..19)
//     SetLightAdjMode (0xFF/0x1F) .. ApplyLightAdjustPage(data)
//     MODE SELECT(6) (0x15) ........ ApplyMeasurementUnitPage(data)
//   A rejected page (PageResult::accepted == false) is answered with CHECK
//   CONDITION, ILLEGAL REQUEST, invalid field in parameter list (badByte).
//   Read-back: GetScanMode (0xD5) -> Setup().ScanModePage(); GetAdjustData
//   (0xE0) -> Setup().SensorPage(); GetLightAdjMode (0xFF/0x1E) ->
//   Setup().LightAdjustPage(). The core may keep the light adjustment page in
//   its flash image and hand it over with RestoreLightAdjustPage at start-up.
//
//   StartScan (0x1B): StartScan(identifiers), the 1 or 2 data-out bytes.
//     Identifier 0xFF = dark read (LEDs off, read modes 255), 0xFE = white read
//     of whatever faces the sensors (253, 254, 510, 511), 0xFD = adjustment read
//     with the paper moving (509), window ids 0/1 = page scan (feeds a sheet
//     from the path or the feeder). Two identifiers = duplex.
//     StartStatus::Started -> GOOD. NoPaper -> CHECK CONDITION with the core's
//     "no paper" sense. InvalidSetup -> ILLEGAL REQUEST (windows missing,
//     unsupported bits, width or resolution). A new StartScan replaces a scan
//     that was not read to its end.
//
//   Data: lines of P plane-lines (P = 3 for composition 5, else 1), each of
//     S x W samples (S = 2 duplex), packed to the window's bits and rounded up
//     to 16 bits. 12/16-bit: duplex line order in the six-segment read-out
//     order, simplex and pixel order (window byte 37 = 32) in pixel order, the
//     full window with its dummy pixels. 8-bit page scans: filter mode 3 gives
//     the sensor read-out order (raw level / 16); other filter modes give the
//     image processor's shaded data in the page converter's segment layout.
//
//   ReadImageBlock (READ(10), data type 0x00, n bytes):
//     const std::size_t got = ReadImageBlock(buffer_of_n_bytes);
//     got == n -> GOOD with n bytes.
//     got <  n -> the data ended: return the `got` bytes, CHECK CONDITION with
//                 ILI and residue n - got (the end-of-data condition); the scan
//                 is over. When the data end exactly with a full read, the
//                 next read gives got = 0 and ends the scan the same way.
//     ScanActive() is true from StartScan until that short read; a read with
//     no active scan is a command sequence error of the core's choosing.
//     RemainingBytes() tells before a read how many bytes are left.
//   Page information (READ(10), data type 0x80, 16 bytes): PageInformation().
//
//   Paper: SensorStatusBits() gives the paper path's bits of the sensor status
//     word (0x01000000 sheet in the feeder, 0x00000100 feed sensor, 0x02000000
//     exit sensor), with the stuck-bit faults applied; OR them with the core's
//     keys and cover bits, then pass the whole word through
//     ApplyStuckBits(word). Each call also moves the paper while motors run
//     (motion follows platform::Clock and advances at least one step per call,
//     so polling loops see the sheet move at any clock scale).
//     DriveMainMotor (0xFF/0x50) ... SetMainMotor(running, speed, reverse)
//     DrivePickMotor/MovePickMotor . SetPickMotor(running, speed, reverse)
//     ObjectPosition (0x31) ........ ObjectPosition(function): 5 feed a sheet to
//                                    the scan line, 4 eject, others: no motion.
//   Control surface: LoadFeeder, LoadDoubleFeed, SetWhitePlate (the white plate
//     of the light adjustment by plate), PlaceSheetAtScanLine (a shading or
//     calibration sheet laid in by hand), ClearPath, ClearPaper (path, feeder
//     and plate).
//
//   Registration: the core keeps the resist values (0xFF/0x47, 0x48) and hands
//     every change to SetRegistration(first, second); page scans then place the
//     leading and trailing edges by them (1/600 inch).
//
//   Ultrasonic sensor: SetDfdCalValue / register 0x51 / DFD_CUR_DAC ->
//     SetDfdCalibration(v); GetDfdCalValue -> DfdCalibration(). WriteDfdData ->
//     SetDfdData(64 bytes); ReadAdData -> AdReading() (16 bytes);
//     ReadUltrasonicData -> UltrasonicReading() (128 bytes); ReadAdjustValue ->
//     DfdAdjustValue() (place it at bytes 3..4 and 7..8 of the 16-byte answer);
//     ReadVendorData code 0x80 parameter 0xFF ("DFD &Wave") -> DfdWaveform(n).
//
//   Faults: SetFaults / GetFaults (dead LED, disconnected sensor, covered glass,
//     raised dark level, stuck status bits, noisy ultrasonic sensor).
//   Firmware restart: ResetSetup() forgets the pages (not the light adjustment
//     page, the paper or the faults).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/imaging/ImagingFaults.h"
#include "sim/imaging/Media.h"
#include "sim/imaging/ScanFormat.h"
#include "sim/imaging/ScanSetup.h"
#include "sim/imaging/Scene.h"

namespace sim {

enum class StartStatus : std::uint8_t { Started, NoPaper, InvalidSetup };

// Paper path status bits (big-endian 32-bit sensor status word).
inline constexpr std::uint32_t kStatusSheetInFeeder = 0x01000000;
inline constexpr std::uint32_t kStatusExitSensor = 0x02000000;
inline constexpr std::uint32_t kStatusFeedSensor = 0x00000100;

class ImagingEngine;

class ImagingModel {
 public:
  explicit ImagingModel(std::uint64_t seed = 0x5270);
  ~ImagingModel();
  ImagingModel(const ImagingModel&) = delete;
  ImagingModel& operator=(const ImagingModel&) = delete;

  // ---- pages ----
  PageResult ApplyWindowPage(std::span<const std::uint8_t> page);
  PageResult ApplyModePage(std::span<const std::uint8_t> page);
  PageResult ApplySensorPage(std::span<const std::uint8_t> page);
  PageResult ApplyLightAdjustPage(std::span<const std::uint8_t> page);
  PageResult ApplyMeasurementUnitPage(std::span<const std::uint8_t> page);
  void RestoreLightAdjustPage(const std::array<std::uint8_t, ScanSetup::kLightAdjustPageSize>& page);
  // The light adjustment page of a scanner as it leaves the factory (the
  // model starts with it; a fresh state file may store it).
  static std::array<std::uint8_t, ScanSetup::kLightAdjustPageSize> FactoryLightAdjustPage();
  // A copy of the current set-up (pages for read-back, parsed values).
  ScanSetup Setup() const;
  // Firmware restart: cancels the scan and forgets windows, mode pages, the
  // sensor setting page and the measurement unit. The light adjustment page
  // (kept in flash), the paper, the ultrasonic state and the faults stay.
  void ResetSetup();

  // ---- scanning ----
  StartStatus StartScan(std::span<const std::uint8_t> identifiers);
  std::size_t ReadImageBlock(std::span<std::uint8_t> destination);
  std::uint64_t RemainingBytes() const;
  bool ScanActive() const;
  void CancelScan();
  std::array<std::uint8_t, 16> PageInformation() const;

  // ---- paper ----
  std::uint32_t SensorStatusBits();
  std::uint32_t ApplyStuckBits(std::uint32_t statusWord) const;
  void SetMainMotor(bool running, std::uint16_t speed, bool reverse);
  void SetPickMotor(bool running, std::uint16_t speed, bool reverse);
  // Returns false when function 5 finds no sheet to feed.
  bool ObjectPosition(std::uint8_t function);
  void LoadFeeder(Media media, int sheets);
  void LoadDoubleFeed(Media media);  // two sheets stuck together, fed as one
  void SetWhitePlate(bool inserted);
  void PlaceSheetAtScanLine(Media media, bool doubled = false);
  void ClearPath();
  void ClearPaper();
  int SheetsInFeeder() const;
  bool SheetInPath() const;
  // The paper as a state file keeps it: which sheets of the feeder are two
  // stuck together, and the sheet lying across the scan line, if any.
  struct RestingSheet {
    Media media = Media::PlainPaper;
    bool doubled = false;
  };
  std::vector<std::uint32_t> DoubledFeederSheets() const;
  std::optional<RestingSheet> SheetAtScanLine() const;
  // Puts `sheets` sheets into the feeder; those at `doubled` (0: the first
  // one fed) are two stuck together.
  void LoadFeederSheets(Media media, int sheets, std::span<const std::uint32_t> doubled);

  // ---- registration (resist values, 1/600 inch) ----
  void SetRegistration(std::int16_t first, std::int16_t second);

  // ---- ultrasonic double-feed sensor ----
  void SetDfdCalibration(std::uint8_t value);
  std::uint8_t DfdCalibration() const;
  void SetDfdData(std::span<const std::uint8_t> page);
  void SetDfdAdjustMode(bool on);
  std::array<std::uint8_t, 16> AdReading();
  std::array<std::uint8_t, 128> UltrasonicReading();
  std::uint16_t DfdAdjustValue() const;
  std::vector<std::uint8_t> DfdWaveform(std::size_t bytes);

  // ---- faults ----
  void SetFaults(const Faults& faults);
  Faults GetFaults() const;
  // SetLedState's byte 0 (see ImagingEngine::SetLedSwitches).
  void SetLedSwitches(std::uint8_t switches);

  // ---- expectations (for tests of the tool against this scanner) ----
  // Expected 12-bit output, before clamping and noise, of every window pixel
  // of one side and plane: the current sensor settings and faults, LEDs on
  // or off, the given view (for example the far reference).
  std::vector<double> ExpectedLine(const ScanFormat& format, int xResolution, Side side, int plane, bool lightsOn,
                                   const scene::View& view);
  // Deviation, in output counts, of the read noise of one sample of a line
  // read with the current sensor settings.
  double ReadNoiseDeviation(const ScanFormat& format) const;

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<ImagingEngine> engine_;
};

}  // namespace sim
