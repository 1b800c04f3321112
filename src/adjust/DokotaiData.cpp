/*
 * Builds the white-sheet correction data. A measurement callback fills two entry lists, one for
 * the sheet and one for the reference, with one entry per resolution and mode. BuildDokotaiFiles
 * turns each entry pair into a scaled ratio line split into front and back, keeps it raw and
 * smoothed, and serialises both as little-endian byte images. BuildDokotaiData then writes the two
 * files and sends the smoothed one to the scanner. MeasureWhiteSheet keeps the analog state that
 * each mode's lamp adjustment left, so the reference pass reads with the same settings, and it
 * subtracts that mode's dark line from both lines. The filter width is checked before anything is
 * measured.
 */
#include "adjust/DokotaiData.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <system_error>

#include "adjust/GaussianSmooth.h"
#include "adjust/LampAdjustment.h"
#include "adjust/PlateMeasurement.h"
#include "base/Localisation.h"
#include "base/Log.h"
#include "link/CCmdError.h"
#include "platform/Directories.h"
#include "platform/SettingsStore.h"
#include "scanner/AdjustData.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"

namespace {

// Number of feed tries before "No paper" is raised.
constexpr int kFeedAttempts = 3;
constexpr int kDarkCaptures = 4;
constexpr int kSheetCaptures = 4;
constexpr int kReferenceCaptures = 10;
constexpr int kMeasureResolution = 300;
// Command error code raised when an entry cannot be appended for lack of memory.
constexpr std::uint32_t kSystemErrorNoMemory = 8;

// Writes the low byte first; bits above 16 are dropped.
void PutU16(std::string& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<char>(value & 0xFF));
  bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Writes the low half, then the high half, giving four bytes little-endian; for example,
// 0x12345678 becomes 78 56 34 12.
void PutU32(std::string& bytes, std::uint32_t value) {
  PutU16(bytes, value & 0xFFFF);
  PutU16(bytes, value >> 16);
}

// Each failed ObjectPosition(5) is logged and retried. Only command errors are caught; other
// exceptions leave at once.
void FeedWhiteSheet(CScanner& scanner) {
  for (int attempt = 1; attempt <= kFeedAttempts; ++attempt) {
    try {
      scanner.ObjectPosition(5);
      return;
    } catch (const CCmdError& error) {
      LogPrint("Feeding the white sheet failed (attempt %d): %s\n", attempt, error.what());
    }
  }
  throw CCmdError(std::string("No paper"));
}

// The values of one block as 16-bit little-endian numbers, 65535 at most.
void AppendValues(std::string& bytes, const std::vector<std::uint32_t>& values) {
  for (const std::uint32_t value : values) {
    // Values above 16 bits are clamped rather than truncated; for example, 70000 is written as
    // 65535.
    PutU16(bytes, value > 0xFFFF ? 0xFFFF : value);
  }
}

// The header is taken by value, so the caller's copy keeps its side and smoothed fields for the
// next block.
void AppendBlock(std::string& bytes, tagLCAINFOHEADER header, std::uint16_t side, std::uint32_t smoothed,
                 const std::vector<std::uint32_t>& values) {
  header.side = side;
  header.smoothed = smoothed;
  header.AppendTo(bytes);
  AppendValues(bytes, values);
}

// Precondition: from + count must not exceed values.size().
std::vector<std::uint32_t> Slice(const std::vector<std::uint32_t>& values, std::size_t from, std::size_t count) {
  return {values.begin() + static_cast<std::ptrdiff_t>(from),
          values.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

// Splits the ratio line of one entry into the front values E and the back
// values D, sensor order restored on the back.
void SplitRatio(const std::vector<std::uint32_t>& ratio, int planes, std::vector<std::uint32_t>& front,
                std::vector<std::uint32_t>& back) {
  // A colour line holds three planes back to back, and the last part takes any remainder. Within
  // each part the first half is front and the rest is back, reversed. For example, mono size 10
  // gives front indices 0..4 and back 9..5. An odd size such as 7 gives the back one extra value
  // (3 front, 4 back).
  const std::size_t parts = planes == 3 ? 3 : 1;
  const std::size_t partSize = ratio.size() / parts;
  for (std::size_t part = 0; part < parts; ++part) {
    const std::size_t start = part * partSize;
    const std::size_t size = part + 1 == parts ? ratio.size() - start : partSize;
    const std::size_t half = size / 2;
    std::vector<std::uint32_t> f = Slice(ratio, start, half);
    std::vector<std::uint32_t> b = Slice(ratio, start + half, size - half);
    std::reverse(b.begin(), b.end());
    front.insert(front.end(), f.begin(), f.end());
    back.insert(back.end(), b.begin(), b.end());
  }
}

// Each plane's part smoothed on its own with mirror edges.
std::vector<std::uint32_t> SmoothParts(const std::vector<std::uint32_t>& values, int planes, int resolution,
                                       int baseWidth) {
  // Uses the same part boundaries as SplitRatio, so each smoothed part covers exactly one plane
  // and no smoothing crosses a plane boundary.
  const std::size_t parts = planes == 3 ? 3 : 1;
  const std::size_t partSize = values.size() / parts;
  std::vector<std::uint32_t> out;
  out.reserve(values.size());
  for (std::size_t part = 0; part < parts; ++part) {
    const std::size_t start = part * partSize;
    const std::size_t size = part + 1 == parts ? values.size() - start : partSize;
    const std::vector<std::uint32_t> smoothed = GaussianSmooth(Slice(values, start, size), resolution, true, baseWidth);
    out.insert(out.end(), smoothed.begin(), smoothed.end());
  }
  return out;
}

// Three 32-bit words (time stamp, zero, block count), which is 12 bytes and matches
// kDokotaiFileHeaderSize.
std::string FileHeader(std::uint32_t timeStamp, std::uint32_t blocks) {
  std::string bytes;
  PutU32(bytes, timeStamp);
  PutU32(bytes, 0);
  PutU32(bytes, blocks);
  return bytes;
}

// The errno or filesystem error value becomes the command error's code, and the path and strerror
// text become its detail.
[[noreturn]] void ThrowFileError(const std::filesystem::path& path, int error) {
  CCmdError failure(static_cast<std::uint32_t>(error));
  failure.SetDetailText("cannot write " + path.string() + ": " + std::strerror(error));
  throw failure;
}

// Appends ".tmp" to the whole name; for example, Dokotai.dat becomes Dokotai.dat.tmp.
std::filesystem::path TemporaryName(const std::filesystem::path& path) {
  return path.string() + ".tmp";
}

void WriteTemporary(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path temporary = TemporaryName(path);
  // errno is cleared first, so a stale value is not reported. If the stream fails without setting
  // errno, EIO is used instead.
  errno = 0;
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  if (out) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
  }
  // Checked after close, so an open, write or close failure all end up here. The partial temporary
  // file is removed before throwing.
  if (!out) {
    const int error = errno != 0 ? errno : EIO;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    ThrowFileError(path, error);
  }
}

// Both files complete under temporary names, then both renamed, so that the
// two files always carry the same measurement.
void WriteBothFiles(const DokotaiOutcome& outcome, const DokotaiFileImages& images) {
  // The final names are untouched until both temporary files exist. If the raw file fails, the
  // smoothed temporary file is removed as well.
  WriteTemporary(outcome.smoothedFile, images.smoothed);
  try {
    WriteTemporary(outcome.rawFile, images.raw);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(TemporaryName(outcome.smoothedFile), ignored);
    throw;
  }
  // The raw file is renamed first, then the smoothed one; a rename failure throws at once.
  for (const std::filesystem::path* path : {&outcome.rawFile, &outcome.smoothedFile}) {
    std::error_code error;
    std::filesystem::rename(TemporaryName(*path), *path, error);
    if (error) {
      ThrowFileError(*path, error.value());
    }
  }
}

}  // namespace

// Copies gain, offset and both LED sets, which is everything PutBackDokotaiSnapshot restores.
DokotaiSnapshot TakeDokotaiSnapshot(const CScanner& scanner) {
  return {scanner.gain, scanner.offset, scanner.activeLeds, scanner.storedLeds};
}

void PutBackDokotaiSnapshot(CScanner& scanner, const DokotaiSnapshot& snapshot) {
  scanner.gain = snapshot.gain;
  scanner.offset = snapshot.offset;
  scanner.activeLeds = snapshot.activeLeds;
  scanner.storedLeds = snapshot.storedLeds;
}

// Composition is 5 for three planes and 2 for one. Both switch pairs take the mode's values, and
// the sample depth is fixed at 8 bits for every mode.
void SelectDokotaiMode(CScanner& scanner, const DokotaiMode& mode, int resolution) {
  scanner.SetResolution(resolution, resolution);
  scanner.samplesPerPixel = static_cast<std::uint16_t>(mode.planes);
  scanner.composition = mode.planes == 3 ? 5 : 2;
  scanner.SetScanParameter(kSettingDropOutPair, mode.dropOut);
  scanner.SetScanParameter(kSettingEmphasisPair, mode.emphasis);
  scanner.bitsPerSample = 8;
}

// Mono uses the whole line as one plane; colour is split into thirds. Each plane's front half and
// reversed back half are resized to `width` and appended, so the result holds planes × 2 × width
// values; for example, colour at width 100 gives 600.
CSumBuf DokotaiOutputValues(const CSumBuf& measured, int planes, std::uint32_t width) {
  std::vector<CSumBuf> planeBuffers(1, measured);
  if (planes == 3) {
    planeBuffers.assign(3, CSumBuf());
    measured.SplitThirds(planeBuffers[0], planeBuffers[1], planeBuffers[2]);
  }
  CSumBuf values;
  for (const CSumBuf& plane : planeBuffers) {
    CSumBuf front;
    CSumBuf back;
    plane.SplitHalves(front, back);
    front.Resize(width, CSumBuf::kResizeMean);
    back.Resize(width, CSumBuf::kResizeMean);
    back.Reverse();
    values.Append(front);
    values.Append(back);
  }
  return values;
}

void AppendDokotaiEntry(CLCAInfoHeaderList& list, const tagLCAINFOHEADER& header, CSumBuf values) {
  // Only bad_alloc is translated into the command error; any other exception passes through
  // unchanged.
  try {
    list.push_back({header, std::move(values)});
  } catch (const std::bad_alloc&) {
    throw CCmdError(kSystemErrorNoMemory);
  }
}

// Field order and sizes define the 34-byte header: four 16-bit fields, four 32-bit fields, two
// 16-bit fields, one 32-bit field and two single bytes.
void tagLCAINFOHEADER::AppendTo(std::string& bytes) const {
  PutU16(bytes, headerSize);
  PutU16(bytes, side);
  PutU16(bytes, planes);
  PutU16(bytes, bitsPerValue);
  PutU32(bytes, scale);
  PutU32(bytes, width);
  PutU32(bytes, bytesPerPlane);
  PutU32(bytes, dataBytes);
  PutU16(bytes, resolution);
  PutU16(bytes, one);
  PutU32(bytes, smoothed);
  bytes.push_back(static_cast<char>(dropOut));
  bytes.push_back(static_cast<char>(emphasis));
}

int MeasureWhiteSheet(CScanner& scanner, CLCAInfoHeaderList& sheetEntries, CLCAInfoHeaderList& referenceEntries) {
  constexpr std::size_t kModes = std::size(kDokotaiModes);
  scanner.scanningSide = 1;
  FeedWhiteSheet(scanner);

  std::array<DokotaiSnapshot, kModes> snapshots{};
  std::array<CSumBuf, kModes> dark;
  std::array<CSumBuf, kModes> sheet;
  std::array<CSumBuf, kModes> reference;
  for (std::size_t m = 0; m < kModes; ++m) {
    SelectDokotaiMode(scanner, kDokotaiModes[m], kMeasureResolution);
    // A zero result from the lamp adjustment aborts with "Adjustment failed." before anything is
    // captured for this mode.
    if (AdjustLampAnapro(scanner) == 0) {
      throw CCmdError(std::string("Adjustment failed."));
    }
    // The snapshot is taken right after this mode's lamp adjustment, so the reference pass can
    // reuse those analog values without adjusting again.
    snapshots[m] = TakeDokotaiSnapshot(scanner);
    scanner.scanOption = kReadModeDark;
    for (int i = 0; i < kDarkCaptures; ++i) {
      CaptureRawLines(scanner, dark[m]);
    }
    scanner.scanOption = kReadModeNearWhite;
    // Four sheet captures are summed, averaged, and then the mode's dark line is subtracted with a
    // floor of 0.
    for (int i = 0; i < kSheetCaptures; ++i) {
      CSumBuf lines;
      CaptureAdjustLines(scanner, lines);
      sheet[m].Add(lines);
    }
    sheet[m].Average();
    sheet[m].SubtractWithFloor(dark[m], 0);
  }

  try {
    scanner.ObjectPosition(4);
  } catch (const CCmdError&) {
    // The sheet may already be out; the reference pass doesn't need it gone.
  }

  for (std::size_t m = 0; m < kModes; ++m) {
    // The snapshot is applied after the mode is selected, so the reference reads use the sheet
    // pass's gain, offset and LED values.
    SelectDokotaiMode(scanner, kDokotaiModes[m], kMeasureResolution);
    PutBackDokotaiSnapshot(scanner, snapshots[m]);
    scanner.scanOption = kReadModeNearWhite;
    for (int i = 0; i < kReferenceCaptures; ++i) {
      CSumBuf lines;
      CaptureRawLines(scanner, lines);
      reference[m].Add(lines);
    }
    reference[m].Average();
    reference[m].SubtractWithFloor(dark[m], 0);
  }

  // Measuring happens only at 300 dpi; each output resolution just resizes those lines to its own
  // maximum width. Entries are therefore ordered by resolution, then by mode: 300 dpi Gray, Color,
  // GrayRedEmpha, then the same three at 600 dpi.
  for (const int resolution : kDokotaiResolutions) {
    for (std::size_t m = 0; m < kModes; ++m) {
      const DokotaiMode& mode = kDokotaiModes[m];
      SelectDokotaiMode(scanner, mode, resolution);
      const auto width = static_cast<std::uint32_t>(scanner.GetMaxWidth());
      CSumBuf sheetValues = DokotaiOutputValues(sheet[m], mode.planes, width);
      CSumBuf referenceValues = DokotaiOutputValues(reference[m], mode.planes, width);
      tagLCAINFOHEADER header;
      header.planes = static_cast<std::uint16_t>(mode.planes);
      header.width = width;
      header.bytesPerPlane = width * 2;
      // Counts all planes and both sides at two bytes per value.
      header.dataBytes = static_cast<std::uint32_t>(sheetValues.GetSize() * 2);
      header.resolution = static_cast<std::uint16_t>(resolution);
      header.dropOut = mode.dropOut;
      header.emphasis = mode.emphasis;
      AppendDokotaiEntry(sheetEntries, header, std::move(sheetValues));
      AppendDokotaiEntry(referenceEntries, header, std::move(referenceValues));
    }
  }
  // Two lists × two resolutions × three modes = 12.
  return static_cast<int>(2 * std::size(kDokotaiResolutions) * kModes);
}

DokotaiFileImages BuildDokotaiFiles(const CLCAInfoHeaderList& sheetEntries, const CLCAInfoHeaderList& referenceEntries,
                                    std::uint32_t timeStamp, int baseWidth) {
  DokotaiFileImages images;
  // Entries are paired by index, up to the length of the shorter list.
  const std::size_t entries = std::min(sheetEntries.size(), referenceEntries.size());
  for (std::size_t i = 0; i < entries; ++i) {
    const std::vector<std::uint32_t>& sheet = sheetEntries[i].values.Values();
    const std::vector<std::uint32_t>& reference = referenceEntries[i].values.Values();
    tagLCAINFOHEADER header = sheetEntries[i].header;

    std::vector<std::uint32_t> ratio(sheet.size());
    for (std::size_t k = 0; k < sheet.size(); ++k) {
      // ratio = sheet × 4096 / reference, computed in 64 bits; for example, sheet 200 and
      // reference 220 give 819200 / 220 = 3723. A missing or zero reference value leaves the
      // scaled sheet value, and results above 32 bits are capped.
      const std::uint64_t scaled = std::uint64_t{sheet[k]} * kDokotaiScale;
      const std::uint64_t divided = k < reference.size() && reference[k] != 0 ? scaled / reference[k] : scaled;
      ratio[k] = divided > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(divided);
    }
    std::vector<std::uint32_t> front;
    std::vector<std::uint32_t> back;
    SplitRatio(ratio, header.planes, front, back);
    const std::vector<std::uint32_t> smoothedFront = SmoothParts(front, header.planes, header.resolution, baseWidth);
    const std::vector<std::uint32_t> smoothedBack = SmoothParts(back, header.planes, header.resolution, baseWidth);

    // Only 16-bit values are produced.
    header.bitsPerValue = 16;
    header.scale = kDokotaiScale;
    header.bytesPerPlane = header.width * 2;
    // Each block holds one side only, so its byte count is half of the entry's.
    header.dataBytes = static_cast<std::uint32_t>(front.size()) * 2;
    AppendBlock(images.smoothed, header, 0, 1, smoothedFront);
    AppendBlock(images.smoothed, header, 1, 1, smoothedBack);
    AppendBlock(images.raw, header, 0, 0, front);
    AppendBlock(images.raw, header, 1, 0, back);
    // Each entry adds a front block (side 0) and then a back block (side 1) to both files.
    images.blocks += 2;
  }
  const auto blocks = static_cast<std::uint32_t>(images.blocks);
  // The file header is prepended after the loop because it needs the final block count.
  images.smoothed.insert(0, FileHeader(timeStamp, blocks));
  images.raw.insert(0, FileHeader(timeStamp, blocks));
  return images;
}

int CheckDokotaiFilterWidth() {
  const int width =
      platform::SettingsStore::Instance().GetInt("General", kDokotaiFilterWidthEntry, kDokotaiFilterWidthDefault);
  for (const int resolution : kDokotaiResolutions) {
    // The one width is checked at every output resolution; the first resolution it fails at
    // throws, naming the entry and the value.
    if (!IsSmoothingWidthUsable(resolution, width)) {
      throw CCmdError("The light correction's filter width (\"" + std::string(kDokotaiFilterWidthEntry) +
                      "\" = " + std::to_string(width) + ") must be 1 to 99.");
    }
  }
  return width;
}

DokotaiOutcome BuildDokotaiData(CScanner& scanner, const WhiteMeasurement& measure) {
  const int baseWidth = CheckDokotaiFilterWidth();
  CLCAInfoHeaderList sheetEntries;
  CLCAInfoHeaderList referenceEntries;
  DokotaiOutcome outcome;
  const int measured = measure(scanner, sheetEntries, referenceEntries);
  // `measured` counts entries across both lists, so half of it is the count per list. A result of
  // 0 or 1 writes no files, sends nothing to the scanner and returns blocks 0.
  if (measured / 2 == 0) {
    return outcome;
  }
  // Lists shorter than that count are a failure; longer ones are cut down to it.
  if (sheetEntries.size() < static_cast<std::size_t>(measured / 2) ||
      referenceEntries.size() < static_cast<std::size_t>(measured / 2)) {
    throw CCmdError(std::string("Adjustment failed."));
  }
  sheetEntries.resize(static_cast<std::size_t>(measured / 2));
  referenceEntries.resize(static_cast<std::size_t>(measured / 2));

  // The time stamp keeps only the low 32 bits of the current time.
  outcome.timeStamp = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)) & 0xFFFFFFFFu);
  const DokotaiFileImages images = BuildDokotaiFiles(sheetEntries, referenceEntries, outcome.timeStamp, baseWidth);
  const std::filesystem::path folder = platform::directories::TemporaryDirectory();
  outcome.smoothedFile = folder / kDokotaiFile;
  outcome.rawFile = folder / kDokotaiRawFile;
  // The files are written before the scanner write, so a file error leaves the scanner's adjust
  // data unchanged.
  WriteBothFiles(outcome, images);
  outcome.blocks = images.blocks;
  WriteAdjustDataToScanner(scanner, outcome.smoothedFile);
  return outcome;
}

int BuildDokotaiData(CScanner& scanner, int plate, const OperatorPrompt& prompt) {
  if (plate != 0) {
    // The lambda holds `prompt` by reference and is used only during this call.
    BuildDokotaiData(scanner, [&prompt](CScanner& device, CLCAInfoHeaderList& sheet, CLCAInfoHeaderList& reference) {
      return MeasurePlate(device, sheet, reference, prompt);
    });
    // In both branches the outcome is discarded and 0 is returned; failures arrive only as
    // exceptions.
    return 0;
  }
  BuildDokotaiData(scanner, MeasureWhiteSheet);
  return 0;
}

void DokotaiAdjustment(CScanner& scanner) {
  scanner.ShowStatus(LocText("Dokotai Adjustment ..."));
  // Always takes the fed-sheet path (plate 0), with no operator prompt.
  BuildDokotaiData(scanner, 0);
  scanner.ShowStatus(LocText("Dokotai Adjustment Completed"));
}
