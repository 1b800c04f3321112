/*
 * Runs the LED response check on the check thread. DoCheck sets the scanner to 8-bit colour at a
 * resolution of 300 by 300 and adjusts the lamp and front end. Then, for each of the six LEDs in
 * turn, it lights only that LED, captures six times into one buffer and counts, per channel, the
 * pixels outside the white or black bounds. Each channel over the allowed rate is recorded as an
 * NG item. The static helpers hold the arithmetic and naming and need no scanner; WriteDataFile
 * dumps the buffer when the scanner's debug output is on.
 */
#include "check/CmosCheck.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "adjust/LampAdjustment.h"
#include "base/Log.h"
#include "check/CCheckProcStatusManager.h"
#include "link/CCmdError.h"
#include "platform/Directories.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"

namespace check {

CmosCheck::ChannelCounts CmosCheck::CountOutOfBounds(std::span<const std::uint32_t> values,
                                                     const ChannelBounds& bounds) {
  ChannelCounts counts{};
  // Values past 6 * n are ignored. With 600 values each segment holds 100, and channel k reads
  // values[k*100] through values[k*100 + 99].
  const std::size_t n = values.size() / kChannels;
  for (int k = 0; k < kChannels; ++k) {
    const auto segment = values.subspan(static_cast<std::size_t>(k) * n, n);
    counts[k] = static_cast<std::uint32_t>(std::count_if(segment.begin(), segment.end(), [&](std::uint32_t value) {
      return value < bounds[k].low || value > bounds[k].high;
    }));
  }
  return counts;
}

bool CmosCheck::ChannelFails(std::uint32_t count, std::size_t n, int ratePercent) {
  // A negative rate counts as 0, and the product is taken in 64 bits before dividing. For n = 1000
  // at 5 percent, 50 are allowed: a count of 50 passes and 51 fails.
  const std::uint64_t allowed =
      static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(std::max(ratePercent, 0)) / 100;
  return count > allowed;
}

std::string CmosCheck::ItemName(int litChannel, int channel) {
  // ItemName(5, 0) gives "Back Blue LED Response test - Front Red data".
  return std::string(kChannelNames[litChannel]) + " LED Response test - " + kChannelNames[channel] + " data";
}

CmosCheck::CmosCheck(CScanner& scanner, CResultSet& results, const CheckSettings& settings)
    : Check(scanner, results, settings) {}

CmosCheck::~CmosCheck() {
  WaitCheckThread();
}

void CmosCheck::PrepareSettings() {
  CScanner& s = Scanner();
  s.scanningSide = 1;
  s.bitsPerSample = 8;
  s.samplesPerPixel = 3;
  std::fill_n(s.imageSwitches.begin(), 4, std::uint8_t{0});
  s.SetResolution(300, 300);
  s.SetLength(s.GetMaxLength());
  s.rgbValue = 16;
  s.SetWidth(s.width);
  s.vendorFlagSwitch = 0;
}

void CmosCheck::LogLedValues() {
  const CScanner& s = Scanner();
  const auto& front = s.activeLeds[kFront];
  const auto& back = s.activeLeds[kBack];
  LogPrint("LED Value are Front(R, G, B) = (%d, %d, %d),   Back(R, G, B) = (%d, %d, %d)\n", front[kLedRed],
           front[kLedGreen], front[kLedBlue], back[kLedRed], back[kLedGreen], back[kLedBlue]);
}

void CmosCheck::WriteDataFile(int litChannel, const CSumBuf& buffer, std::size_t n) const {
  // The name carries the lit channel, so each of the six tests writes its own file in the
  // temporary directory, and a later run overwrites it.
  const std::string path =
      platform::directories::TemporaryDirectory() + kChannelNames[litChannel] + " LED Response Data.log";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // A file that cannot be opened is skipped silently, and the check's result does not depend on
  // it.
  if (file == nullptr) {
    return;
  }
  std::fprintf(file, "%s\t%s\t%s\t%s\t%s\t%s\r\n", kChannelNames[0], kChannelNames[1], kChannelNames[2],
               kChannelNames[3], kChannelNames[4], kChannelNames[5]);
  for (std::size_t p = 0; p < n; ++p) {
    // Row p holds pixel p of every segment, with channel k at buffer[k*n + p], so the columns line
    // up under the header's six names.
    std::fprintf(file, "%u\t%u\t%u\t%u\t%u\t%u\r\n", buffer[p], buffer[n + p], buffer[2 * n + p], buffer[3 * n + p],
                 buffer[4 * n + p], buffer[5 * n + p]);
  }
  std::fclose(file);
}

int CmosCheck::DoCheck() {
  CCmosCheckStatusMessanger status(Reporter());
  status.AddStatusLines({kName, "Checking the sensor."});
  WaitInterval();
  // A stop request here, and before each test or capture below, returns -1 without a final status
  // line.
  if (IsStopRequested()) {
    return -1;
  }
  // The frame's page result replaces the item entries; the final status
  // keeps naming the channels that failed.
  std::vector<std::string> failedItems;
  try {
    CScanner& s = Scanner();
    PrepareSettings();
    s.TestUnitReady();
    AdjustLampAnapro(s);

    // kept holds the LED values the adjustment has just set. Each test below restores only its own
    // LED from this copy.
    const tagLEDGROUPS kept = s.activeLeds;
    s.scanOption = 253;
    LogLedValues();
    const auto& gain = s.gain[kRecordActive];
    const auto& offset = s.offset[kRecordActive];
    LogPrint("Gain f(%d, %d, %d, %d), b(%d, %d, %d, %d)\n", gain[kChannel0], gain[3], gain[4], gain[5], gain[kChannel1],
             gain[6], gain[7], gain[8]);
    LogPrint("Offset f(%d, %d, %d, %d), b(%d, %d, %d, %d)\n", offset[kChannel0], offset[3], offset[4], offset[5],
             offset[kChannel1], offset[6], offset[7], offset[8]);

    const Bounds black{static_cast<std::uint32_t>(GetIniInt("BlackLevel.Min", 0)),
                       static_cast<std::uint32_t>(GetIniInt("BlackLevel.Max", 960))};
    const Bounds white{static_cast<std::uint32_t>(GetIniInt("WhiteLevel.Min", 1600)),
                       static_cast<std::uint32_t>(GetIniInt("WhiteLevel.Max", 3400))};

    CSumBuf buffer;
    bool firstTest = true;
    for (int side = 0; side < 2; ++side) {
      for (int colour = 0; colour < 3; ++colour) {
        if (IsStopRequested()) {
          return -1;
        }
        for (tagLEDGROUP& group : s.activeLeds) {
          group.fill(0);
        }
        // All LEDs are off, and then the tested side and colour get back both of their entries.
        // Side 1, colour 2 restores activeLeds[1][2] and [1][5], and lights channel LitChannel(1,
        // 2) = 5, "Back Blue".
        s.activeLeds[side][colour] = kept[side][colour];
        s.activeLeds[side][colour + 3] = kept[side][colour + 3];

        // The rate is read from the settings again for every test.
        const int rate = GetIniInt("NGPixelsRateMax", 5);
        const int lit = LitChannel(side, colour);
        ChannelBounds bounds;
        // Every channel gets the black bounds except the lit one. With the defaults, the lit
        // channel must read 1600 to 3400 and every other channel 0 to 960.
        bounds.fill(black);
        bounds[lit] = white;

        for (int capture = 0; capture < kCapturesPerTest; ++capture) {
          if (IsStopRequested()) {
            return -1;
          }
          // All six captures go into the same buffer. Only the very first capture of the whole
          // check passes 1 as the third argument.
          CaptureLines(s, buffer, firstTest ? 1 : 0, 0);
        }
        firstTest = false;

        const std::size_t n = buffer.GetSize() / kChannels;
        const ChannelCounts counts = CountOutOfBounds(buffer.Values(), bounds);
        LogLedValues();
        LogPrint("Gain (%d, %d)   Offset (%d, %d)\n", gain[kChannel0], gain[kChannel1], offset[kChannel0],
                 offset[kChannel1]);
        for (int k = 0; k < kChannels; ++k) {
          LogPrint("%s LED Response test - %s data : %d / %d\n", kChannelNames[lit], kChannelNames[k],
                   static_cast<int>(counts[k]), static_cast<int>(n));
          // A failing channel is recorded as its own item and shown in the status at once. The
          // list also feeds the final status and the return value.
          if (ChannelFails(counts[k], n, rate)) {
            RecordItem(ItemName(lit, k), "NG");
            failedItems.push_back(ItemName(lit, k) + " NG");
            status.AddStatusLines({kName, failedItems.back()});
          }
        }
        if (s.GetDebugOutput() != 0) {
          WriteDataFile(lit, buffer, n);
        }
      }
    }
  } catch (const CCmdError& error) {
    // A command error ends the check with its text as the status and -1. Items recorded before it
    // stay in the results.
    status.AddStatusLines({kName, error.GetErrorText()});
    return -1;
  }
  std::vector<std::string> lines = {kName, "Completed."};
  lines.insert(lines.end(), failedItems.begin(), failedItems.end());
  status.AddStatusLines(lines);
  WaitInterval();
  // Returns 0 only when no channel failed in any of the six tests.
  return failedItems.empty() ? 0 : -1;
}

}  // namespace check
