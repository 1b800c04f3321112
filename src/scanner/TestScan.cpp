/*
 * Runs a 12-bit line-order test scan and streams it to TIFF and BMP files. TestScanToTiff locks
 * the settings, checks line order, prepares and sends the scan settings and starts the scan. It
 * then passes each block of whole raw lines to TestScanFiles, which unpacks the block, builds rows
 * with BuildTestScanImage and appends them to every open writer. Two profile switches decide which
 * writers exist. Each writer is finished after the page is read, and only a failure of the TIFF at
 * the caller's path throws.
 */
#include "scanner/TestScan.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "base/Localisation.h"
#include "base/Log.h"
#include "link/CCmdError.h"
#include "platform/Directories.h"
#include "platform/SettingsStore.h"
#include "scanner/BmpStreamWriter.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"
#include "scanner/CapturePages.h"
#include "scanner/PixelFormat.h"
#include "scanner/TiffStreamWriter.h"

namespace {

constexpr std::uint8_t kLineOrder = 16;
// Cleared in the scan-mode flag byte before the scan mode is defined again.
constexpr std::uint8_t kScanModeBit6 = 0x40;

int ProfileInt(const char* entry, int defaultValue) {
  return platform::SettingsStore::Instance().GetInt(ScannerParameters::kSection, entry, defaultValue);
}

// Message texts go to the notifier when one is set; without one the localised text is logged, so a
// caller without a window still gets the reason.
void Notify(const TestScanNotifier& notifier, const char* english) {
  const std::string text = LocText(english);
  if (notifier) {
    notifier(text);
  } else {
    LogPrint("%s\n", text.c_str());
  }
}

// The settings of the test scan; the adjusted analog values become active.
void PrepareSettings(CScanner& scanner) {
  const int scanLength = ProfileInt("Scan Length", 0);
  scanner.scanOption = 0;
  scanner.bitsPerSample = 12;
  scanner.width = scanner.GetBaseMaxWidth();
  // Computed after width and bits per sample are set, so it matches them; scanningSide selects
  // duplex.
  scanner.bytesPerLine =
      CSetting::BytesPerLine(scanner.width, scanner.scanningSide != 0, scanner.bitsPerSample, scanner.samplesPerPixel);
  const std::int32_t maxLength = scanner.GetMaxLength();
  // With maxLength 7000, a Scan Length of 5000 gives 5000 and firstModeSwitch 0, while 0 or 9000
  // gives 7000 and firstModeSwitch 1.
  scanner.length = scanLength >= 1 && scanLength <= maxLength ? scanLength : maxLength;
  scanner.firstModeSwitch = scanner.length == maxLength ? 1 : 0;
  scanner.vendorFlagSwitch = 1;
  scanner.imageSwitches.fill(0);
  // The active LED, gain and offset take the adjusted values, so the test scan shows the result of
  // the adjustment.
  scanner.activeLeds = scanner.storedLeds;
  scanner.gain[kRecordActive] = scanner.gain[kRecordAdjusted];
  scanner.offset[kRecordActive] = scanner.offset[kRecordAdjusted];
}

std::vector<std::uint8_t> ToBytes(const std::vector<std::uint16_t>& samples) {
  std::vector<std::uint8_t> bytes(samples.size());
  std::transform(samples.begin(), samples.end(), bytes.begin(),
                 [](std::uint16_t sample) { return static_cast<std::uint8_t>(sample >> 4); });
  return bytes;
}

// Only the TIFF at the caller's path is an error; the other files' failures are only logged
// through here.
void LogWriteFailure(const std::filesystem::path& path, bool written) {
  if (!written) {
    LogPrint("cannot write %s\n", path.string().c_str());
  }
}

// The files of one test scan, written as the lines come in: each block of
// whole raw lines is unpacked, put in pixel order and appended to every
// file, and nothing of it is kept. The TIFF files keep the 16-bit samples,
// the BMP files their top eight bits.
struct TestScanFiles {
  int planes = 1;
  int sides = 1;
  int width = 0;
  std::size_t lineBytes = 0;
  std::optional<TiffStreamWriter> rawTiff;  // "GetRawImage": nama.tif, nama.bmp
  std::optional<BmpStreamWriter> rawBmp;
  std::optional<TiffStreamWriter> tiff;  // "GetShadingImage": the TIFF and shading.bmp
  std::optional<BmpStreamWriter> shadingBmp;
  std::vector<std::uint16_t> unpacked;

  void AddLines(std::span<const std::uint8_t> raw) {
    // A block is expected to hold whole lines; the integer division drops a tail shorter than
    // lineBytes. TestScanToTiff calls this only when lineBytes is non-zero.
    const std::size_t lineCount = raw.size() / lineBytes;
    // The buffer is reused from block to block; for 10 lines of 3 planes, duplex, width 5104 it
    // holds 10 x 3 x 2 x 5104 = 306240 samples.
    unpacked.resize(lineCount * static_cast<std::size_t>(planes) * static_cast<std::size_t>(sides) *
                    static_cast<std::size_t>(width));
    UnpackRawLines(unpacked.data(), raw.data(), lineCount, lineBytes, planes, sides, width, true);
    const TestScanImage image = BuildTestScanImage(unpacked, lineCount, planes, sides, width);
    // The TIFF stride is rowSamples * 2 bytes because its samples are 16-bit; the BMP rows get
    // rowSamples bytes, one byte per sample.
    const int rowSamples = image.width * image.samplesPerPixel;
    for (auto* file : {&rawTiff, &tiff}) {
      if (*file) {
        (*file)->AddRows(image.samples.data(), image.height, rowSamples * 2);
      }
    }
    // The byte copy is made once per block, and only when a BMP writer is open.
    if (rawBmp || shadingBmp) {
      const std::vector<std::uint8_t> bytes = ToBytes(image.samples);
      for (auto* file : {&rawBmp, &shadingBmp}) {
        if (*file) {
          (*file)->AddRows(bytes.data(), image.height, rowSamples);
        }
      }
    }
  }
};

}  // namespace

TestScanImage BuildTestScanImage(const std::vector<std::uint16_t>& lines, std::size_t lineCount, int planes, int sides,
                                 int width) {
  TestScanImage image;
  image.width = width;
  image.height = static_cast<int>(lineCount);
  // Only exactly three planes count as colour; any other plane count gives one gray sample per
  // pixel, taken from the first width samples of each line.
  image.samplesPerPixel = planes == 3 ? 3 : 1;
  const std::size_t planeLength = static_cast<std::size_t>(sides) * static_cast<std::size_t>(width);
  const std::size_t lineSamples = static_cast<std::size_t>(planes) * planeLength;
  const std::size_t rowSamples = static_cast<std::size_t>(width) * image.samplesPerPixel;
  image.samples.resize(rowSamples * lineCount);
  for (std::size_t line = 0; line < lineCount; ++line) {
    const std::uint16_t* source = lines.data() + line * lineSamples;
    std::uint16_t* row = image.samples.data() + line * rowSamples;
    if (image.samplesPerPixel == 3) {
      // planeLength is the distance between planes in the source line, so each pixel combines the
      // samples at the same position in each plane.
      LineToPixel(row, source, static_cast<std::size_t>(width), planeLength);
    } else {
      std::copy_n(source, static_cast<std::size_t>(width), row);
    }
  }
  return image;
}

bool TestScanToTiff(CScanner& scanner, const std::filesystem::path& path, const TestScanNotifier& notifier,
                    const std::function<void(std::size_t bytes)>& progress) {
  // Held until return, covering the scan-mode change, PrepareSettings, the scan and the settings
  // read after it.
  const CSetting::SettingsLock settingsLock = scanner.LockSettings();
  CCDB_DefineScanModeData scanMode = scanner.GetScanMode();
  // The flag stays cleared even when the line-order check below returns false.
  scanMode.SetFlagByte(static_cast<std::uint8_t>(scanMode.FlagByte() & ~kScanModeBit6));
  scanner.DefineScanMode(scanMode);
  // Returning here happens before any settings are sent, any scan is started or any file is
  // opened.
  if (scanner.rgbValue != kLineOrder) {
    Notify(notifier, "not line order");
    return false;
  }

  PrepareSettings(scanner);
  SendScanModePages(scanner);
  SendSensorSettings(scanner);
  SendScanWindows(scanner);
  const bool duplex = scanner.scanningSide != 0;
  scanner.StartScan(duplex, scanner.scanOption);

  // The plane count is raised to at least 1 and width and length are lowered to at least 0, so
  // invalid settings give empty images instead of negative sizes.
  const int planes = std::max<int>(scanner.samplesPerPixel, 1);
  const int sides = duplex ? 2 : 1;
  const int width = std::max<std::int32_t>(scanner.width, 0);
  const int dpi = scanner.xResolution;
  const int samplesPerPixel = planes == 3 ? 3 : 1;
  const int expectedLines = std::max<std::int32_t>(scanner.length, 0);

  TestScanFiles files;
  files.planes = planes;
  files.sides = sides;
  files.width = width;
  // When this is 0, for example with width 0, the page is still read but its blocks are thrown
  // away, because AddLines divides by lineBytes.
  files.lineBytes = RawLineLength(planes, sides, 12, width);
  const std::filesystem::path rawTiff = std::filesystem::path(platform::directories::TemporaryDirectory()) / "nama.tif";
  const std::filesystem::path rawBmp = platform::directories::CurrentDirectory() / "nama.bmp";
  const std::filesystem::path shadingBmp = platform::directories::CurrentDirectory() / "shading.bmp";
  if (ProfileInt("GetRawImage", 0) != 0) {
    // TIFFs take 16 bits per sample (16 gray, 48 colour) and BMPs 8 (8 or 24). A BMP is given the
    // expected line count up front, while a TIFF gets its height at Finish.
    files.rawTiff.emplace(rawTiff, width, dpi, 16 * samplesPerPixel);
    files.rawBmp.emplace(rawBmp, width, dpi, 8 * samplesPerPixel, expectedLines);
  }
  if (ProfileInt("GetShadingImage", 1) != 0) {
    files.tiff.emplace(path, width, dpi, 16 * samplesPerPixel);
    files.shadingBmp.emplace(shadingBmp, width, dpi, 8 * samplesPerPixel, expectedLines);
  }

  // Unpacking, putting the lines in pixel order and saving run as one pass
  // over the blocks as they are read; a file that cannot be written is
  // found out once the scanner has sent the whole page.
  LogPrint("Expand12To16Bit Start\n");
  if (files.lineBytes > 0) {
    ReadScanLines(
        scanner, files.lineBytes, [&files](std::span<const std::uint8_t> lines) { files.AddLines(lines); }, progress);
  } else {
    // The page must still be read from the scanner even when no line can be stored.
    ReadScanLines(
        scanner, 0, [](std::span<const std::uint8_t>) {}, progress);
  }
  // rawBmp is opened together with rawTiff, and shadingBmp with tiff, so each one exists whenever
  // its partner does.
  if (files.rawTiff) {
    LogWriteFailure(rawTiff, files.rawTiff->Finish());
    LogWriteFailure(rawBmp, files.rawBmp->Finish());
  }
  if (files.tiff) {
    // rgbValue was checked on entry, so this branch is taken only if it changed during the scan;
    // returning here destroys the TIFF writer without Finish, which by its contract leaves no
    // file.
    if (planes == 3 && scanner.rgbValue != kLineOrder) {
      Notify(notifier, "error");
      return true;
    }
    // The throw happens before the shading BMP is finished.
    if (!files.tiff->Finish()) {
      throw CCmdError("Cannot write the file " + path.string());
    }
    LogWriteFailure(shadingBmp, files.shadingBmp->Finish());
  }
  LogPrint("Save Tiff End\n");
  return true;
}
