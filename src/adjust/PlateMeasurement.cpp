/*
 * Measures a plate for every resolution and mode in two rounds and appends one entry per
 * measurement. In the near round, after the inserted-plate prompt, each combination is
 * lamp-adjusted and its settings are snapshotted. In the far round, after the path is cleared,
 * that combination's snapshot is put back so both rounds share settings. Each measurement averages
 * ten white captures and subtracts one dark capture, saving both as logs in the temporary
 * directory. It converts the result into output values for the sheet list (near) or the reference
 * list (far).
 */
#include "adjust/PlateMeasurement.h"

#include <array>
#include <filesystem>
#include <string>

#include "adjust/LampAdjustment.h"
#include "base/Localisation.h"
#include "base/Log.h"
#include "link/CCmdError.h"
#include "platform/Directories.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"

namespace {

// Number of white captures summed and then averaged per measurement.
constexpr int kWhiteCaptures = 10;
constexpr std::size_t kModes = std::size(kDokotaiModes);
constexpr std::size_t kResolutions = std::size(kDokotaiResolutions);

void SaveLog(const CSumBuf& values, int resolution, bool colour, bool white, bool near) {
  const std::filesystem::path path = std::filesystem::path(platform::directories::TemporaryDirectory()) /
                                     PlateLogName(resolution, colour, white, near);
  // A failed write is only logged; the measurement goes on.
  if (!values.SaveText(path)) {
    LogPrint("cannot write %s\n", path.string().c_str());
  }
}

// White and dark-corrected white of the current mode, both left as logs.
CSumBuf MeasureWhite(CScanner& scanner, int resolution, bool colour, bool near) {
  CSumBuf white;
  scanner.scanOption = kReadModeNearWhite;
  for (int i = 0; i < kWhiteCaptures; ++i) {
    CSumBuf lines;
    CaptureRawLines(scanner, lines);
    white.Add(lines);
  }
  white.Average();
  SaveLog(white, resolution, colour, true, near);
  CSumBuf dark;
  scanner.scanOption = kReadModeDark;
  CaptureRawLines(scanner, dark);
  // Dark-corrected with a floor of 0.
  white.SubtractWithFloor(dark, 0);
  SaveLog(white, resolution, colour, false, near);
  return white;
}

}  // namespace

// For example, 300 dpi, colour, dark-corrected, far gives "300_Color_B_Far.log".
std::string PlateLogName(int resolution, bool colour, bool white, bool near) {
  return std::to_string(resolution) + "_" + (colour ? "Color" : "BW") + "_" + (white ? "W" : "B") + "_" +
         (near ? "Near" : "Far") + ".log";
}

int MeasurePlate(CScanner& scanner, CLCAInfoHeaderList& sheetEntries, CLCAInfoHeaderList& referenceEntries,
                 const OperatorPrompt& prompt) {
  // Set for the whole measurement and not restored.
  scanner.scanningSide = 1;
  // One snapshot per resolution and mode at index r * kModes + m, filled in the near round and
  // read in the far round.
  std::array<DokotaiSnapshot, kResolutions * kModes> snapshots{};
  int added = 0;
  for (int round = 0; round < 2; ++round) {
    const bool near = round == 0;
    // With an empty prompt the rounds run without waiting for the operator.
    if (prompt) {
      prompt(LocText(near ? kInsertPlateText : kClearPathText), "");
    }
    for (std::size_t r = 0; r < kResolutions; ++r) {
      const int resolution = kDokotaiResolutions[r];
      for (std::size_t m = 0; m < kModes; ++m) {
        const DokotaiMode& mode = kDokotaiModes[m];
        SelectDokotaiMode(scanner, mode, resolution);
        DokotaiSnapshot& snapshot = snapshots[r * kModes + m];
        if (near) {
          // A lamp adjustment that returns 0 ends the whole measurement with a command error.
          if (AdjustLampAnapro(scanner) == 0) {
            throw CCmdError(std::string("Adjustment failed."));
          }
          snapshot = TakeDokotaiSnapshot(scanner);
        } else {
          PutBackDokotaiSnapshot(scanner, snapshot);
        }
        const CSumBuf measured = MeasureWhite(scanner, resolution, mode.planes == 3, near);

        // The header uses the scanner's maximum width, two bytes per value.
        const auto width = static_cast<std::uint32_t>(scanner.GetMaxWidth());
        CSumBuf values = DokotaiOutputValues(measured, mode.planes, width);
        tagLCAINFOHEADER header;
        header.planes = static_cast<std::uint16_t>(mode.planes);
        header.width = width;
        header.bytesPerPlane = width * 2;
        header.dataBytes = static_cast<std::uint32_t>(values.GetSize() * 2);
        header.resolution = static_cast<std::uint16_t>(resolution);
        // Near measurements go to sheetEntries, far ones to referenceEntries.
        AppendDokotaiEntry(near ? sheetEntries : referenceEntries, header, std::move(values));
        ++added;
      }
    }
  }
  // When nothing throws, this is 2 * kResolutions * kModes.
  return added;
}
