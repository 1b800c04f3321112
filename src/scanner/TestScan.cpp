#include "scanner/TestScan.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/Localisation.h"
#include "base/Log.h"
#include "link/CCmdError.h"
#include "platform/Directories.h"
#include "platform/SettingsStore.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"
#include "scanner/CapturePages.h"
#include "scanner/ImageFiles.h"
#include "scanner/PixelFormat.h"

namespace {

constexpr std::uint8_t kLineOrder = 16;
constexpr std::uint8_t kScanModeBit6 = 0x40;

int ProfileInt(const char* entry, int defaultValue) {
  return platform::SettingsStore::Instance().GetInt(ScannerParameters::kSection, entry, defaultValue);
}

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
  scanner.bytesPerLine =
      CSetting::BytesPerLine(scanner.width, scanner.scanningSide != 0, scanner.bitsPerSample, scanner.samplesPerPixel);
  const std::int32_t maxLength = scanner.GetMaxLength();
  scanner.length = scanLength >= 1 && scanLength <= maxLength ? scanLength : maxLength;
  scanner.firstModeSwitch = scanner.length == maxLength ? 1 : 0;
  scanner.vendorFlagSwitch = 1;
  scanner.imageSwitches.fill(0);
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

bool WriteTiff(const std::filesystem::path& path, const TestScanImage& image, int dpi) {
  return WriteTiffFile(path, image.samples.data(), image.width, image.height, image.width * image.samplesPerPixel * 2,
                       dpi, 16 * image.samplesPerPixel) == 0;
}

bool WriteBmp(const std::filesystem::path& path, const TestScanImage& image, int dpi) {
  const std::vector<std::uint8_t> bytes = ToBytes(image.samples);
  return WriteBmpFile(path, bytes.data(), image.width, image.height, dpi, 8 * image.samplesPerPixel,
                      image.width * image.samplesPerPixel) == 0;
}

void LogWriteFailure(const std::filesystem::path& path, bool written) {
  if (!written) {
    LogPrint("cannot write %s\n", path.string().c_str());
  }
}

}  // namespace

TestScanImage BuildTestScanImage(const std::vector<std::uint16_t>& lines, std::size_t lineCount, int planes, int sides,
                                 int width) {
  TestScanImage image;
  image.width = width;
  image.height = static_cast<int>(lineCount);
  image.samplesPerPixel = planes == 3 ? 3 : 1;
  const std::size_t planeLength = static_cast<std::size_t>(sides) * static_cast<std::size_t>(width);
  const std::size_t lineSamples = static_cast<std::size_t>(planes) * planeLength;
  const std::size_t rowSamples = static_cast<std::size_t>(width) * image.samplesPerPixel;
  image.samples.resize(rowSamples * lineCount);
  for (std::size_t line = 0; line < lineCount; ++line) {
    const std::uint16_t* source = lines.data() + line * lineSamples;
    std::uint16_t* row = image.samples.data() + line * rowSamples;
    if (image.samplesPerPixel == 3) {
      LineToPixel(row, source, static_cast<std::size_t>(width), planeLength);
    } else {
      std::copy_n(source, static_cast<std::size_t>(width), row);
    }
  }
  return image;
}

bool TestScanToTiff(CScanner& scanner, const std::filesystem::path& path, const TestScanNotifier& notifier,
                    const std::function<void(std::size_t bytes)>& progress) {
  const CSetting::SettingsLock settingsLock = scanner.LockSettings();
  CCDB_DefineScanModeData scanMode = scanner.GetScanMode();
  scanMode.SetFlagByte(static_cast<std::uint8_t>(scanMode.FlagByte() & ~kScanModeBit6));
  scanner.DefineScanMode(scanMode);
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

  const int planes = std::max<int>(scanner.samplesPerPixel, 1);
  const int sides = duplex ? 2 : 1;
  const int width = std::max<std::int32_t>(scanner.width, 0);
  const int dpi = scanner.xResolution;
  const std::size_t lineBytes = RawLineLength(planes, sides, 12, width);
  const std::vector<std::uint8_t> raw = ReadScanData(scanner, lineBytes, progress);
  const std::size_t lineCount = lineBytes == 0 ? 0 : raw.size() / lineBytes;

  LogPrint("Expand12To16Bit Start\n");
  std::vector<std::uint16_t> lines(lineCount * static_cast<std::size_t>(planes) * sides * width);
  UnpackRawLines(lines.data(), raw.data(), lineCount, lineBytes, planes, sides, width, true);
  LogPrint("Expand12To16Bit End\n");

  if (ProfileInt("GetRawImage", 0) != 0) {
    const TestScanImage image = BuildTestScanImage(lines, lineCount, planes, sides, width);
    const std::filesystem::path tiff = std::filesystem::path(platform::directories::TemporaryDirectory()) / "nama.tif";
    LogWriteFailure(tiff, WriteTiff(tiff, image, dpi));
    const std::filesystem::path bmp = platform::directories::CurrentDirectory() / "nama.bmp";
    LogWriteFailure(bmp, WriteBmp(bmp, image, dpi));
  }

  if (ProfileInt("GetShadingImage", 1) != 0) {
    LogPrint("Bit Adjustment Start\n");
    LogPrint("Bit Adjustment End\n");
    if (planes == 3 && scanner.rgbValue != kLineOrder) {
      Notify(notifier, "error");
      return true;
    }
    LogPrint("LineToPixel Start\n");
    const TestScanImage image = BuildTestScanImage(lines, lineCount, planes, sides, width);
    LogPrint("LineToPixel End\n");
    LogPrint("Save Tiff Start\n");
    if (!WriteTiff(path, image, dpi)) {
      throw CCmdError("Cannot write the file " + path.string());
    }
    const std::filesystem::path bmp = platform::directories::CurrentDirectory() / "shading.bmp";
    LogWriteFailure(bmp, WriteBmp(bmp, image, dpi));
    LogPrint("Save Tiff End\n");
  }
  return true;
}
