/*
 * Turns the window setup, the sensor tables, the analog registers, the paper path and the faults
 * into scan jobs and sensor readings. StartScan reads the identifiers to choose a read kind,
 * checks the window with FormatFor, and builds one or more template lines with BuildTemplate,
 * which prices each pixel through Reflectances and OutputAt. It hands them to a ScanJob, which
 * Read and PageInformation then drain and report on. The paper path is shared state: the sensor,
 * motor and position calls move it, and then pass every sheet that went by the ultrasonic sensor
 * to MeasurePassedSheets.
 */
#include "sim/imaging/ImagingEngine.h"

#include <algorithm>
#include <cmath>

#include "sim/imaging/AnalogFrontEnd.h"
#include "sim/imaging/Random.h"
#include "sim/imaging/SensorGeometry.h"

namespace sim {

namespace {

// Also marks a disconnected sensor, blanked pixels and stream slots with no pixel.
constexpr std::int16_t kForcedZero = -1000;  // stays 0 whatever noise is added
// The first identifier byte chooses the read kind; any other value means a page read.
constexpr std::uint8_t kDarkIdentifier = 0xFF;
constexpr std::uint8_t kWhiteIdentifier = 0xFE;
constexpr std::uint8_t kAdjustIdentifier = 0xFD;
// Each LED on-time register is capped here before the two light guides are summed.
constexpr int kMaxLed = 8191;
constexpr double kProcessedNoise = 0.6;
// A white minus dark span below this makes shading output 0 rather than divide by a tiny span.
constexpr double kMinimumWhiteSpan = 8.0;

// Clamps before rounding, so the result always fits between `low` and `high`.
std::int16_t ToTemplate(double value, double low, double high) {
  return static_cast<std::int16_t>(std::lround(std::clamp(value, low, high)));
}

// Smallest integer not below a / b for b > 0.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  // For a negative `a`, division truncates toward zero, which is the ceiling: -7/2 gives -3 and
  // 7/2 gives (7+1)/2 = 4.
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

}  // namespace

// The ultrasonic model's seed is derived from `seed` through SplitMix64, so its random stream
// differs from the sensor's.
ImagingEngine::ImagingEngine(std::uint64_t seed)
    : seed_(seed), sensor_(seed), ultrasonic_(SplitMix64(seed ^ 0x0055'5300)) {}

// Returns nullopt when the composition is not 2 or 5, when the bit depth is not 8, 12 or 16, or
// when the window leaves the sensor. Composition 5 gives three planes.
std::optional<ScanFormat> ImagingEngine::FormatFor(const WindowSetup& window, int sides, ReadKind kind) const {
  ScanFormat f;
  f.sides = sides;
  if (window.composition != 2 && window.composition != 5) {
    return std::nullopt;
  }
  f.planes = window.composition == 5 ? 3 : 1;
  f.bits = window.bitsPerPixel;
  if (f.bits != 8 && f.bits != 12 && f.bits != 16) {
    return std::nullopt;
  }
  const int maxWidth = geometry::SensorPixelsAt(window.xResolution);
  f.width = static_cast<int>(setup_.PixelsFrom(window.width, window.xResolution));
  f.left = static_cast<int>(setup_.PixelsFrom(window.left, window.xResolution));
  // Testing left against maxWidth - width, rather than left + width against maxWidth, rejects a
  // window that runs past the sensor's last pixel.
  if (f.width <= 0 || f.width > maxWidth || f.left < 0 || f.left > maxWidth - f.width) {
    return std::nullopt;
  }
  f.pixelOrder = window.rgbOrder == 32;
  const bool pageBytes = kind == ReadKind::Page && f.bits == 8;
  if (f.pixelOrder) {
    f.order = SampleOrder::Pixel;
  } else if (pageBytes) {
    // Only 8-bit page reads use segment or readout order; filter mode 3 selects readout order.
    f.order = setup_.FilterMode() == 3 ? SampleOrder::Readout8 : SampleOrder::PageSegments8;
  } else {
    f.order = sides == 2 ? SampleOrder::DuplexSegments : SampleOrder::Pixel;
  }
  // The segmented orders split the line into thirds, so the width must divide by 3.
  if (f.order != SampleOrder::Pixel && f.width % 3 != 0) {
    return std::nullopt;
  }
  // The shift applies only to full-width 8-bit page reads at 300 or 600 dpi, and is scaled from
  // the 600-dpi dummy count by resolution.
  if (f.order == SampleOrder::PageSegments8 && f.left == 0 && f.width == maxWidth &&
      (window.xResolution == 300 || window.xResolution == 600)) {
    f.segmentShift = geometry::kMiddleDummies600 * window.xResolution / geometry::kNativeResolution;
  }
  return f;
}

// Returns the converter input before clamping, which can be negative or above 4095; a disconnected
// side gives kForcedZero.
double ImagingEngine::OutputAt(const ScanFormat& format, const ResolutionTables& tables, Side side, int plane, int x,
                               bool lightsOn, double reflectance, bool ignoreCover) const {
  const auto s = static_cast<std::size_t>(side);
  if (faults_.sensorDisconnected[s]) {
    return kForcedZero;
  }
  const SidePixels& px = tables.sides[s];
  const int sx = format.left + x;
  const SideAnalog analog = setup_.Analog(side);
  int channel = px.segment[sx];
  if (format.pixelOrder) {
    // The flatbed's channels: red, blue or gray even, green or gray odd.
    static constexpr std::array<int, 3> kColourChannel = {0, 2, 1};
    channel = format.planes == 3 ? kColourChannel[plane] : (sx % 2 == 0 ? 1 : 2);
  }
  double signal = 0.0;
  if (lightsOn) {
    // ignoreCover lets the shading white see reflectance 1 even through covered glass.
    const double seen = faults_.glassCovered[s] && !ignoreCover ? scene::kCoveredGlass : reflectance;
    // A gray read sums all three colours, while a colour plane uses only its own LED.
    for (int c = 0; c < 3; ++c) {
      // Both light guides light the same line; a dead LED colour (its
      // driver) leaves both dark.
      if ((format.planes == 1 || c == plane) && !faults_.deadLed[s][c] && LedLit(static_cast<int>(s), c)) {
        const int onTime = std::min<int>(analog.led[c], kMaxLed) + std::min<int>(analog.oppositeLed[c], kMaxLed);
        signal += onTime * px.response[c][sx] * seen;
      }
    }
    // Saturation caps only the light; dark and offset are applied after it.
    signal = std::min<double>(signal, px.saturation[sx]);
  }
  const double dark = px.dark[sx] + faults_.darkExcess[s];
  const afe::Stage stage =
      afe::SegmentStage(analog.gain[channel], analog.offset[channel], analog.channelGain, analog.channelOffset);
  // With every register 0 the amplification is 1 and the offset 0, so the output is signal + dark.
  // A channel gain of 100 alone gives 335/235, about 1.43.
  return stage.amplification * (signal + dark - stage.offsetInput);
}

// Averages the scene over each output pixel's 600-dpi bin, skipping positions that map below 0.
// For a bin from 4 to 6 in which position 5 maps below 0, position 4's reflectance is used alone;
// a bin with no usable position gives 0.
std::vector<double> ImagingEngine::Reflectances(const ScanFormat& format, const ResolutionTables& tables, Side side,
                                                const scene::View& view) const {
  std::vector<double> out(format.width, 0.0);
  const SidePixels& px = tables.sides[static_cast<std::size_t>(side)];
  for (int x = 0; x < format.width; ++x) {
    const int sx = format.left + x;
    double sum = 0.0;
    int count = 0;
    for (int p = px.binStart600[sx]; p < px.binEnd600[sx]; ++p) {
      const int j = geometry::ImageIndex600(p);
      if (j >= 0) {
        sum += scene::Reflectance(view, side, j, seed_);
        ++count;
      }
    }
    out[x] = count > 0 ? sum / count : 0.0;
  }
  return out;
}

// Noise-free and unclamped: one plane's output for each pixel of the window under the exposure.
std::vector<double> ImagingEngine::ExpectedLine(const ScanFormat& format, int xResolution, Side side, int plane,
                                                const Exposure& exposure) {
  const ResolutionTables& tables = sensor_.Tables(xResolution);
  const std::vector<double> reflectance = Reflectances(format, tables, side, exposure.view);
  std::vector<double> out(format.width);
  for (int x = 0; x < format.width; ++x) {
    out[x] = OutputAt(format, tables, side, plane, x, exposure.lightsOn, reflectance[x], false);
  }
  return out;
}

// Returns one line in stream order. Raw 8-bit values are the clamped output shifted right by 4
// (4095 gives 255, 1000 gives 62). Raw 12- and 16-bit values keep the rounded output between -1000
// and 5000. `blank` forces every pixel to kForcedZero.
std::vector<std::int16_t> ImagingEngine::BuildTemplate(const ScanFormat& format, const ResolutionTables& tables,
                                                       bool lightsOn, const Views& views, bool processed, bool blank) {
  // values[side][plane][x]
  std::vector<std::vector<std::vector<std::int16_t>>> values(
      format.sides, std::vector<std::vector<std::int16_t>>(format.planes, std::vector<std::int16_t>(format.width)));
  for (int s = 0; s < format.sides; ++s) {
    const Side side = s == 0 ? Side::Front : Side::Back;
    const std::vector<double> reflectance = Reflectances(format, tables, side, s == 0 ? views.front : views.back);
    for (int plane = 0; plane < format.planes; ++plane) {
      std::vector<std::int16_t>& row = values[s][plane];
      for (int x = 0; x < format.width; ++x) {
        const double out = OutputAt(format, tables, side, plane, x, lightsOn, reflectance[x], false);
        if (blank || out <= kForcedZero) {
          row[x] = kForcedZero;
          continue;
        }
        const double clamped = std::clamp(out, 0.0, static_cast<double>(afe::kMaxOutput));
        if (!processed) {
          row[x] = format.bits == 8 ? static_cast<std::int16_t>(static_cast<int>(clamped) >> 4)
                                    : ToTemplate(out, kForcedZero, 5000.0);
          continue;
        }
        // The image processor's shading: dark level to 0, a perfect white
        // at the glass to kProcessedWhite.
        const double dark = std::clamp(OutputAt(format, tables, side, plane, x, false, 0.0, false), 0.0, 4095.0);
        const double white = std::clamp(OutputAt(format, tables, side, plane, x, true, 1.0, true), 0.0, 4095.0);
        row[x] = white - dark < kMinimumWhiteSpan
                     ? kForcedZero
                     : ToTemplate(kProcessedWhite * (clamped - dark) / (white - dark), kForcedZero, 255.0);
      }
    }
  }
  const std::vector<StreamSlot> stream = BuildStream(format);
  std::vector<std::int16_t> line(stream.size());
  for (std::size_t k = 0; k < stream.size(); ++k) {
    const StreamSlot& slot = stream[k];
    // Stream slots with a negative pixel carry no image and stay at forced zero.
    line[k] = slot.pixel < 0 ? kForcedZero : values[slot.side][slot.plane][slot.pixel];
  }
  return line;
}

// Shows the sheet at the scan line if there is one, otherwise the white plate or the far
// reference.
scene::View ImagingEngine::ViewAtScanLine() const {
  if (const PaperPath::Sheet* sheet = paper_.SheetAtScanLine()) {
    return {scene::Surface::Sheet, sheet->media};
  }
  return {paper_.WhitePlate() ? scene::Surface::WhitePlate : scene::Surface::FarReference, Media::PlainPaper};
}

// Only the amplification is used, so the offsets are passed as 0. The result averages the three
// segment gains of each side. With all gains 0 it equals kTemporalNoise; 8-bit output divides it
// by 16 to match the right shift by 4, but never goes below 0.35.
double ImagingEngine::NoiseDeviation(const ScanFormat& format) const {
  double amplification = 0.0;
  for (int s = 0; s < format.sides; ++s) {
    const SideAnalog analog = setup_.Analog(s == 0 ? Side::Front : Side::Back);
    for (const std::uint8_t gain : analog.gain) {
      amplification += afe::SegmentStage(gain, 0, analog.channelGain, 0).amplification;
    }
  }
  const double deviation = amplification / (3.0 * format.sides) * SensorModel::kTemporalNoise;
  return format.bits == 8 ? std::max(0.35, deviation / 16.0) : deviation;
}

StartStatus ImagingEngine::StartScan(std::span<const std::uint8_t> identifiers) {
  // Cancelling first means any failure below leaves no job at all.
  CancelScan();
  if (identifiers.empty() || identifiers.size() > 2) {
    return StartStatus::InvalidSetup;
  }
  // One identifier means simplex and two mean duplex; the first identifier alone sets the kind.
  const int sides = static_cast<int>(identifiers.size());
  ReadKind kind = ReadKind::Page;
  switch (identifiers[0]) {
    case kDarkIdentifier:
      kind = ReadKind::Dark;
      break;
    case kWhiteIdentifier:
      kind = ReadKind::White;
      break;
    case kAdjustIdentifier:
      kind = ReadKind::Adjust;
      break;
    default:
      break;
  }
  // Window 0 is used when defined, otherwise window 1.
  const WindowSetup& window = setup_.Window(0).defined ? setup_.Window(0) : setup_.Window(1);
  if (!window.defined) {
    return StartStatus::InvalidSetup;
  }
  const std::optional<ScanFormat> format = FormatFor(window, sides, kind);
  const std::uint64_t windowLines = setup_.PixelsFrom(window.length, window.yResolution);
  if (!format || windowLines == 0) {
    return StartStatus::InvalidSetup;
  }
  const ResolutionTables& tables = sensor_.Tables(window.xResolution);
  // Only 8-bit page reads outside readout order are shaded, and those use the fixed
  // kProcessedNoise.
  const bool processed = kind == ReadKind::Page && format->bits == 8 && format->order != SampleOrder::Readout8;
  std::vector<std::vector<std::int16_t>> templates;
  // Each run pairs a first row with a template index; row 0 starts on template 0.
  std::vector<ScanJob::Run> runs{{0, 0}};
  std::uint64_t lines = windowLines;

  if (kind != ReadKind::Page) {
    const scene::View view = ViewAtScanLine();
    // A dark, white or adjust read repeats one template of whatever sits at the scan line now;
    // only a dark read has the lights off.
    templates.push_back(BuildTemplate(*format, tables, kind != ReadKind::Dark, {view, view}, false, false));
  } else {
    const std::optional<PaperPath::Sheet> sheet = paper_.TakeSheetForScan();
    if (!sheet) {
      return StartStatus::NoPaper;
    }
    ultrasonic_.MeasureFeed(sheet->doubled ? 2 : 1, faults_.noisyUltrasonic);
    lastScanDoubleFeed_ = ultrasonic_.DoubleFeedDetected();
    const scene::View background{paper_.WhitePlate() ? scene::Surface::WhitePlate : scene::Surface::FarReference,
                                 Media::PlainPaper};
    const scene::View paper{scene::Surface::Sheet, sheet->media};
    // Templates are 0 background before the sheet, 1 the sheet, and 2 after it: blank when shaded,
    // otherwise a copy of the background.
    templates.push_back(BuildTemplate(*format, tables, true, {background, background}, processed, false));
    templates.push_back(BuildTemplate(*format, tables, true, {paper, paper}, processed, false));
    if (processed) {
      templates.push_back(BuildTemplate(*format, tables, true, {background, background}, processed, true));
    } else {
      templates.push_back(templates.front());
    }
    // Row r shows the sheet at (top + r) x 600 / Y resolution + second + leading error (1/600 inch).
    const std::int64_t yResolution = window.yResolution;
    const std::int64_t topRows = setup_.PixelsFrom(window.top, window.yResolution);
    const std::int64_t shift = registrationSecond_ + kLeadingEdgeError600;
    // At 300 dpi with topRows 0 and shift 11, a sheet position of 1200 gives ceil(1189 x 300 /
    // 600) = ceil(594.5) = 595. Rows before the window clamp to 0.
    const auto firstRowAt = [&](std::int64_t y600) {
      return std::max<std::int64_t>(0, CeilDiv((y600 - shift) * yResolution, 600) - topRows);
    };
    runs.push_back({static_cast<std::uint64_t>(firstRowAt(0)), 1});
    runs.push_back({static_cast<std::uint64_t>(firstRowAt(scene::kSheetLength600)), 2});
    // The line count ends at the trailing edge plus registrationFirst_ and the trailing error,
    // kept between 1 and the window's line count.
    if (setup_.EndAtPaperEnd()) {
      const std::int64_t end = firstRowAt(scene::kSheetLength600 + registrationFirst_ + kTrailingEdgeError600);
      lines = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(end, 1)), 1, windowLines);
    }
  }

  // The counter gives each scan a new seed, so repeated scans differ in noise.
  const std::uint64_t jobSeed = SplitMix64(seed_ ^ (++scanCounter_ * 0xD1B54A32D192ED03ull));
  const double deviation = processed ? kProcessedNoise : NoiseDeviation(*format);
  job_ = std::make_unique<ScanJob>(*format, lines, std::move(templates), std::move(runs),
                                   MakeNoiseTable(deviation, format->SamplesPerLine(), jobSeed), jobSeed);
  // An adjust read moves the sheet by the scanned length in millimetres: 300 lines at 300 dpi move
  // it 25.4.
  if (kind == ReadKind::Adjust) {
    paper_.MoveSheetAtScanLine(static_cast<double>(lines) * 25.4 / window.yResolution);
  }
  return StartStatus::Started;
}

std::size_t ImagingEngine::Read(std::span<std::uint8_t> destination) {
  if (!job_) {
    return 0;
  }
  const std::size_t n = job_->Read(destination);
  // A read shorter than asked marks the end as reported.
  if (n < destination.size()) {
    endReported_ = true;
  }
  return n;
}

// Four big-endian 32-bit fields: lines delivered, bytes per line, total lines, then byte 12 with
// bit 0 for finished and bit 1 for a double feed on the last page scan. All are zero without a
// job; 600 lines is written as 00 00 02 58.
std::array<std::uint8_t, 16> ImagingEngine::PageInformation() const {
  std::array<std::uint8_t, 16> info{};
  const auto put32 = [&info](std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) {
      info[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
  };
  if (job_) {
    put32(0, job_->LinesDelivered());
    put32(4, job_->Format().LineBytes());
    put32(8, job_->Lines());
    info[12] = static_cast<std::uint8_t>((job_->Finished() ? 1 : 0) | (lastScanDoubleFeed_ ? 2 : 0));
  }
  return info;
}

// Measures each sheet that passed the ultrasonic sensor once; a doubled sheet counts as 2.
void ImagingEngine::MeasurePassedSheets() {
  for (const PaperPath::Sheet& sheet : paper_.TakePassedUltrasonic()) {
    ultrasonic_.MeasureFeed(sheet.doubled ? 2 : 1, faults_.noisyUltrasonic);
  }
}

std::uint32_t ImagingEngine::SensorStatusBits(std::uint64_t nowMs) {
  paper_.Advance(nowMs, true);
  MeasurePassedSheets();
  // Stuck-off bits are cleared after stuck-on bits are set, so stuck-off wins.
  return (paper_.StatusBits() | faults_.stuckOnBits) & ~faults_.stuckOffBits;
}

void ImagingEngine::SetMainMotor(bool running, std::uint16_t speed, bool reverse, std::uint64_t nowMs) {
  paper_.SetMainMotor(running, speed, reverse, nowMs);
  MeasurePassedSheets();
}

void ImagingEngine::SetPickMotor(bool running, std::uint16_t speed, bool reverse, std::uint64_t nowMs) {
  paper_.SetPickMotor(running, speed, reverse, nowMs);
  MeasurePassedSheets();
}

// Function 5 feeds to the scan line and returns its result, 4 ejects everything, and other values
// only measure passed sheets and return true.
bool ImagingEngine::ObjectPosition(std::uint8_t function) {
  bool ok = true;
  if (function == 5) {
    ok = paper_.FeedToScanLine();
  } else if (function == 4) {
    paper_.EjectAll();
  }
  MeasurePassedSheets();
  return ok;
}

std::array<std::uint8_t, 16> ImagingEngine::AdReading() {
  // Reads the sensor bits without advancing the paper path, unlike SensorStatusBits.
  const std::uint32_t bits = paper_.StatusBits();
  return ultrasonic_.AdReading(paper_.SheetsAtUltrasonic(), (bits & kStatusFeedSensor) != 0,
                               (bits & kStatusExitSensor) != 0, faults_.noisyUltrasonic);
}

std::array<std::uint8_t, 128> ImagingEngine::UltrasonicReading() {
  return ultrasonic_.Reading(paper_.SheetsAtUltrasonic(), faults_.noisyUltrasonic);
}

std::vector<std::uint8_t> ImagingEngine::DfdWaveform(std::size_t bytes) {
  return ultrasonic_.Waveform(bytes, paper_.SheetsAtUltrasonic(), faults_.noisyUltrasonic);
}

}  // namespace sim
