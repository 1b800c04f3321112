/*
 * Runs the short adjustment scans. SetupAdjustRead writes the adjustment geometry into the
 * scanner's settings. CaptureLines then sends the scan pages, starts the scan and streams the
 * incoming blocks through ReadScanLines as whole lines into a CaptureLineSum, which fills the sum
 * buffer at the end. CaptureRawLines and CaptureAdjustLines wrap that sequence: under the settings
 * lock they set up the read and clear the capture switches before CaptureLines runs. ReadScanData
 * is the other reader, and it gathers a whole scan in memory.
 */
#include "scanner/Capture.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/CMessageQueue.h"
#include "base/CMsgBuffer.h"
#include "base/CSumBuf.h"
#include "base/Log.h"
#include "link/CCmdError.h"
#include "platform/SettingsStore.h"
#include "scanner/CScanner.h"
#include "scanner/CapturePages.h"
#include "scanner/PixelFormat.h"

namespace {

// RGB value that SetupAdjustRead turns into a duplex read and CaptureLines reports to the line sum
// as line order.
constexpr std::uint8_t kLineOrder = 16;
constexpr std::size_t kCaptureSwitches = 5;

using SwitchSet = std::array<std::uint8_t, kImageSwitchCount>;

// Clears the first five image-processing switches; gives back what they were.
SwitchSet ClearCaptureSwitches(CScanner& scanner) {
  // The copy is taken before the clear so that a caller can put all switches back, including those
  // beyond the first five.
  const SwitchSet before = scanner.imageSwitches;
  std::fill_n(scanner.imageSwitches.begin(), kCaptureSwitches, std::uint8_t{0});
  return before;
}

// An unset entry gives 64, and so does a stored 0 or 5000: both lie outside 1..4096, so a log line
// is written and the default is used.
int AdjustScanLines() {
  const int lines = platform::SettingsStore::Instance().GetInt(ScannerParameters::kSection, kAdjustScanLineEntry,
                                                               kAdjustScanLineDefault);
  if (lines < 1 || lines > kMaxCaptureLines) {
    LogPrint("%s = %d is out of range (1..%d), %d lines are read\n", kAdjustScanLineEntry, lines, kMaxCaptureLines,
             kAdjustScanLineDefault);
    return kAdjustScanLineDefault;
  }
  return lines;
}

}  // namespace

void SetupAdjustRead(CScanner& scanner, int lines) {
  scanner.scanningSide = scanner.rgbValue == kLineOrder ? 1 : 0;
  scanner.yResolution = scanner.xResolution;
  scanner.bitsPerSample = 12;
  scanner.width = scanner.GetBaseMaxWidth();
  // Worked out only after width, side and bits are set, because the line length depends on all
  // three.
  scanner.bytesPerLine =
      CSetting::BytesPerLine(scanner.width, scanner.scanningSide != 0, scanner.bitsPerSample, scanner.samplesPerPixel);
  scanner.length = lines;
  scanner.vendorFlagSwitch = 0;
}

// Every block is held in the queue until the scan ends, so the whole scan sits in memory. For
// example, 10000 bytes with 3000-byte lines are cut to 9000.
std::vector<std::uint8_t> ReadScanData(CScanner& scanner, std::size_t lineBytes, const ReadProgress& progress) {
  CMessageQueue blocks;
  std::size_t bytes = 0;
  scanner.ReadImageData([&](std::unique_ptr<CMsgBuffer> block) {
    bytes += block->Size();
    blocks.Post(std::move(block));
    if (progress) {
      progress(bytes);
    }
  });
  std::vector<std::uint8_t> data;
  blocks.CollectData(data);
  if (lineBytes > 0) {
    data.resize(data.size() / lineBytes * lineBytes);
  }
  return data;
}

// Trace with 100-byte lines and blocks of 250 and 150 bytes. The first block hands on 200 bytes
// and keeps 50. The second block first completes the held line with 50 bytes and hands it on by
// itself, then hands on the remaining 100. The result is 400.
std::size_t ReadScanLines(CScanner& scanner, std::size_t lineBytes, const LineSink& sink,
                          const ReadProgress& progress) {
  std::vector<std::uint8_t> partial;
  partial.reserve(lineBytes);
  std::size_t bytes = 0;
  std::size_t handed = 0;
  scanner.ReadImageData([&](std::unique_ptr<CMsgBuffer> block) {
    std::span<const std::uint8_t> data = block->Bytes();
    bytes += data.size();
    if (lineBytes == 0) {
      if (!data.empty()) {
        sink(data);
        handed += data.size();
      }
    } else {
      if (!partial.empty()) {
        // Capped at the block size because a block shorter than the missing part leaves the held
        // line still incomplete.
        const std::size_t missing = std::min(lineBytes - partial.size(), data.size());
        partial.insert(partial.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(missing));
        data = data.subspan(missing);
        if (partial.size() == lineBytes) {
          sink(partial);
          handed += lineBytes;
          partial.clear();
        }
      }
      const std::size_t whole = data.size() / lineBytes * lineBytes;
      if (whole > 0) {
        sink(data.first(whole));
        handed += whole;
      }
      // Always less than one line. It waits for the next block; after the last block it is never
      // handed on.
      partial.insert(partial.end(), data.begin() + static_cast<std::ptrdiff_t>(whole), data.end());
    }
    if (progress) {
      progress(bytes);
    }
  });
  // Counts only bytes given to `sink`, so a trailing partial line is not included.
  return handed;
}

int CaptureLines(CScanner& scanner, CSumBuf& sumBuffer, int defineWindows, int flags) {
  // Held until return, so the geometry, the pages and the scan all see one consistent settings
  // record.
  const CSetting::SettingsLock settingsLock = scanner.LockSettings();
  const bool duplex = scanner.scanningSide != 0;
  // At least one plane, so a samplesPerPixel of 0 still gives a non-zero line length and format.
  const int planes = std::max<int>(scanner.samplesPerPixel, 1);
  scanner.bytesPerLine = CSetting::BytesPerLine(scanner.width, duplex, scanner.bitsPerSample, planes);

  if (defineWindows != 0) {
    // Cleared before the scan mode page is built, because that page takes its flag bit from this
    // field.
    scanner.firstModeSwitch = 0;
    SendScanModePages(scanner);
    SendScanWindows(scanner);
  }
  SendSensorSettings(scanner);
  // Without the flag, the scan option word the caller left in the settings picks the read mode.
  const int readMode = (flags & kCaptureAdjustReadMode) != 0 ? kReadModeAdjust : scanner.scanOption;
  scanner.StartScan(duplex, readMode);

  CaptureFormat format;
  format.planes = planes;
  format.sides = duplex ? 2 : 1;
  format.bitsPerSample = scanner.bitsPerSample;
  // A negative width is clamped to 0 for the line sum.
  format.width = std::max<std::int32_t>(scanner.width, 0);
  format.xResolution = scanner.xResolution;
  format.lineOrder = scanner.rgbValue == kLineOrder;
  // Each block's lines go into the sums as the block comes in.
  CaptureLineSum sum(format);
  ReadScanLines(scanner, sum.LineBytes(), [&sum](std::span<const std::uint8_t> lines) { sum.AddLines(lines); });
  // Finish reports failure when it cannot produce the averages, and the capture then fails as a
  // text error.
  if (!sum.Finish(sumBuffer)) {
    throw CCmdError(std::string("Software error"));
  }
  return 0;
}

void CaptureRawLines(CScanner& scanner, CSumBuf& sumBuffer) {
  const CSetting::SettingsLock settingsLock = scanner.LockSettings();
  SetupAdjustRead(scanner);
  const SwitchSet before = ClearCaptureSwitches(scanner);
  // Its destructor runs on a normal return and also when CaptureLines throws. `before` is declared
  // first, so it outlives the reference held here.
  struct Restore {
    CScanner& scanner;
    const SwitchSet& switches;
    ~Restore() {
      scanner.imageSwitches = switches;
      scanner.vendorFlagSwitch = 0;
    }
  } restore{scanner, before};
  CaptureLines(scanner, sumBuffer, 1, 0);
}

void CaptureAdjustLines(CScanner& scanner, CSumBuf& sumBuffer) {
  const CSetting::SettingsLock settingsLock = scanner.LockSettings();
  SetupAdjustRead(scanner, AdjustScanLines());
  // The earlier switch values are discarded, so the switches stay cleared after the capture.
  ClearCaptureSwitches(scanner);
  CaptureLines(scanner, sumBuffer, 1, kCaptureAdjustReadMode);
  // Reached only on a normal return; when CaptureLines throws, the vendor flag keeps its value.
  scanner.vendorFlagSwitch = 0;
}
