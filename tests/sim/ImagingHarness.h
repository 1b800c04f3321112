#pragma once

// Drives the imaging model the way the service tool drives a scanner: scan
// mode pages, windows, the sensor setting page, StartScan, 1 MiB reads until
// the short read, 12-bit unpacking, the duplex read-out order, averaging and
// the removal of the dummy pixels. The adjustment helpers apply the tool's
// own formulas to the captures, so the tests show that the tool converges
// on the model.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/imaging/ImagingModel.h"

namespace imagingtest {

inline constexpr std::uint8_t kWhiteRead = 0xFE;
inline constexpr std::uint8_t kDarkRead = 0xFF;
inline constexpr std::uint8_t kAdjustRead = 0xFD;

struct CaptureSettings {
  int resolution = 600;
  int planes = 3;
  bool duplex = true;
  int bits = 12;
  int rgb = 16;
  int lines = 8;
  int width = 0;  // 0: full sensor width at the resolution
  // Analog settings; the tool writes one value per side into all segments.
  std::array<int, 2> gain{};
  std::array<int, 2> offset{};
  std::array<std::array<int, 3>, 2> led{};  // [side][colour]
  // The opposite LEDs (light group 2, the page's spare bytes 14..19).
  std::array<std::array<int, 3>, 2> oppositeLed{};  // [side][colour]
  // The side's channel gain and offset (the sensor page's spare bytes 3 and
  // 7), in force for segments whose own value is 0.
  std::array<int, 2> channelGain{};
  std::array<int, 2> channelOffset{};

  int Sides() const { return duplex ? 2 : 1; }
  int Width() const;
  std::size_t LineBytes() const;
};

// Settings as the model-based lamp adjustment leaves them on a good scanner.
CaptureSettings AdjustedSettings(int resolution, int planes, bool duplex = true);

std::vector<std::uint8_t> WindowPage(std::uint8_t id, int xres, int yres, int widthPx, int lengthLines, int planes,
                                     int bits, int rgb, int leftPx = 0, int topLines = 0);
std::vector<std::uint8_t> ScanModePage(bool duplex, bool endAtPaperEnd);
std::vector<std::uint8_t> FilterPage(std::uint8_t filterMode);
std::vector<std::uint8_t> SensorPage(const CaptureSettings& s);

// Reads every byte of the current scan in blocks, as the tool's read loop
// does; checks that only the last read is short.
std::vector<std::uint8_t> ReadAll(sim::ImagingModel& model, std::size_t block = 1 << 20);

// 12-bit unpacking and the duplex read-out order, written from the line
// format description (independent of the model's packing code).
std::vector<std::uint16_t> Expand12(const std::uint8_t* data, std::size_t count);
std::vector<std::uint16_t> ExpandDuplexLine(const std::uint8_t* data, std::size_t count);

// Sends the set-up, scans and returns every line unpacked into pixel order:
// lines x (planes x sides x width) values, dummy pixels still in.
std::vector<std::vector<std::uint16_t>> CaptureRaw(sim::ImagingModel& model, const CaptureSettings& s,
                                                   std::uint8_t readMode);

// The tool's capture: the average of the lines per pixel, dummy pixels
// removed (planes x sides x 5104 values at 600 dpi, 2552 at 300 dpi).
std::vector<double> Capture(sim::ImagingModel& model, const CaptureSettings& s, std::uint8_t readMode);

// An 8-bit page (gray, line order) as the tool's page converter reads it:
// per position one byte of segment 2, 1 and 3 (front, back), the kept range
// of each segment joined. Rows of 5104 (600 dpi) or 2552 (300 dpi) per side.
std::vector<std::vector<int>> ConvertPage(const std::vector<std::uint8_t>& data, int width, bool duplex,
                                          int resolution);

// Splits a capture into [plane][side] parts of equal length.
std::vector<std::vector<std::vector<double>>> Split(const std::vector<double>& line, const CaptureSettings& s);
double Min(const std::vector<double>& v);
double Max(const std::vector<double>& v);

// The tool's model-based lamp and front-end adjustment (offset, three-step
// light, gain, offset); returns the settings it leaves.
struct LevelResult {
  std::array<int, 2> level{};
  std::array<std::array<int, 3>, 2> planeMax{};
};
LevelResult MeasureLevels(sim::ImagingModel& model, CaptureSettings s, int type);
void ModelOffsetAdjustment(sim::ImagingModel& model, CaptureSettings& s);
void LightAdjustment(sim::ImagingModel& model, CaptureSettings& s);
void ModelGainAdjustment(sim::ImagingModel& model, CaptureSettings& s, int target = 3000);
void AdjustLampAnapro(sim::ImagingModel& model, CaptureSettings& s);

// The tool's iterative sensor adjustment sequence (LED adjustment, the
// offset-gain-offset sequence, bit adjustment) and its connection check.
// Each returns an empty text on success, else the error the tool raises.
struct IterativeResult {
  std::string error;
  std::array<std::array<int, 3>, 2> adjustedLed{};
  std::array<std::array<int, 3>, 2> ledTarget{};  // level above the dark minimum each row aimed at
  std::array<int, 2> darkMinimum{};
  int gainLoopPasses = 0;
};
std::string OffsetSinglePass(sim::ImagingModel& model, CaptureSettings& s, int offset);
IterativeResult AdjustLed(sim::ImagingModel& model, CaptureSettings& s);
IterativeResult SensorAdjustment(sim::ImagingModel& model, CaptureSettings& s);
std::string CheckSensorConnection(sim::ImagingModel& model);

}  // namespace imagingtest
