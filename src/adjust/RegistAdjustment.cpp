/*
 * Runs the registration and double-feed adjustments on one lamp-adjusted 300 dpi gray sheet scan.
 * RegistAdjustment prepares the scan. For the DFD part it writes a default target into the DFD
 * page and derives a revision from the AD average. For the registration part it stores a preset
 * resist pair before the feed. After the scan, two column profiles give the sheet's top and bottom
 * edges, from which the final pair is computed and stored. The DFD part then turns the scanner's
 * measured adjust value plus the revision into a new target written into the same page.
 */
#include "adjust/RegistAdjustment.h"

#include <filesystem>
#include <string>
#include <vector>

#include "adjust/AdjustSetup.h"
#include "adjust/LampAdjustment.h"
#include "base/CMessageImage.h"
#include "base/CSumBuf.h"
#include "base/Localisation.h"
#include "base/Log.h"
#include "link/CCmdError.h"
#include "platform/Directories.h"
#include "scanner/CScanner.h"
#include "scanner/CapturePages.h"
#include "scanner/ImageFiles.h"
#include "scanner/ScanPage.h"

namespace {

constexpr int kRegistResolution = 300;
constexpr std::uint8_t kLineOrder = 16;
// Padded size of the DFD page; kDfdPaper and kDfdTarget are the positions handed to SetU16 for the
// paper and target fields, and both lie inside that size.
constexpr std::size_t kDfdPageSize = 64;
constexpr std::size_t kDfdPaper = 2;
constexpr std::size_t kDfdTarget = 6;

void Status(CScanner& scanner, const char* english) {
  scanner.ShowStatus(LocText(english));
}

// The image column at `x`, top row first.
std::vector<std::uint8_t> ColumnProfile(const CImage& image, std::size_t x) {
  std::vector<std::uint8_t> profile;
  // x is a byte index into each line and is checked against the line bytes; an x past them raises
  // the same "Not enough memory." error as a failed page scan.
  if (x >= image.GetLineBytes()) {
    throw CCmdError(std::string("Not enough memory."));
  }
  profile.reserve(image.GetLines());
  for (std::size_t line = 0; line < image.GetLines(); ++line) {
    profile.push_back(image.GetLine(line)[x]);
  }
  return profile;
}

// The bytes pass through a CSumBuf only to use its text writer; a failed write is logged and the
// adjustment goes on.
void SaveProfile(const std::vector<std::uint8_t>& profile, const std::filesystem::path& path) {
  CSumBuf values(profile.size());
  for (std::size_t i = 0; i < profile.size(); ++i) {
    values[i] = profile[i];
  }
  if (!values.SaveText(path)) {
    LogPrint("Cannot write %s\n", path.string().c_str());
  }
}

void SaveDebugFiles(const CImage& image, const std::vector<std::uint8_t>& left,
                    const std::vector<std::uint8_t>& right) {
  const std::filesystem::path folder = platform::directories::TemporaryDirectory();
  // Written as an 8-bit BMP with the image's line bytes as stride; a non-zero result is only
  // logged.
  if (WriteBmpFile(folder / "DebugAdjust.bmp", image.GetData(), static_cast<int>(image.GetWidth()),
                   static_cast<int>(image.GetLines()), static_cast<int>(image.GetXResolution()), 8,
                   static_cast<int>(image.GetLineBytes())) != 0) {
    LogPrint("Cannot write DebugAdjust.bmp\n");
  }
  SaveProfile(left, folder / "DebugAdjustL.txt");
  SaveProfile(right, folder / "DebugAdjustR.txt");
}

// Step 2: a 300 dpi gray sheet scan at the maximum length, simplex, line
// order, with the lamp adjusted for it.
void PrepareRegistScan(CScanner& scanner) {
  scanner.SetResolution(kRegistResolution, kRegistResolution);
  scanner.SetLength(scanner.GetMaxLength());
  scanner.rgbValue = kLineOrder;
  ResendScanModeWithoutBit6(scanner);
  scanner.scanningSide = 0;
  scanner.SetWidth(scanner.GetMaxWidth());
  scanner.vendorFlagSwitch = 0;
  CCDB_DefineAddScanModeData additional;
  additional.SetAdditionalMode(false, true);
  scanner.DefineScanMode(additional);
  scanner.TestUnitReady();
  scanner.ObjectPosition(1);
  SendSensorSettings(scanner);
  // A zero result from the lamp adjustment ends the run before any sheet is fed.
  if (AdjustLampAnapro(scanner) == 0) {
    ThrowAdjustmentFailed();
  }
}

}  // namespace

CMsgBuffer ReadDfdPage(CScanner& scanner) {
  CMsgBuffer page = scanner.ReadDfdData();
  // The padding keeps the later SetU16 writes at positions 0, 2 and 6 inside the page.
  if (page.Size() < kDfdPageSize) {
    page.Resize(kDfdPageSize);
  }
  return page;
}

std::uint8_t ReadAdByte(CScanner& scanner, std::size_t index) {
  const CMsgBuffer reading = scanner.ReadAdData();
  if (reading.Size() <= index) {
    throw CCmdError("The scanner's AD reading is too short (" + std::to_string(reading.Size()) + " bytes).");
  }
  return reading.GetByte(index);
}

RegistOutcome RegistAdjustment(CScanner& scanner, bool regist, bool dfd) {
  const char* text = regist ? (dfd ? "Regist Adjustment and DFD Adjustment" : "Regist Adjustment") : "DFD Adjustment";
  LogPrint("%s\r\n", text);
  Status(scanner, text);

  PrepareRegistScan(scanner);
  const ScannerParameters& parameters = scanner.Parameters();
  const std::int32_t lightTarget = parameters.dfdDefaultReceiveLight.Get();
  const std::int32_t paper = parameters.dfdDefaultPaper.Get();
  RegistOutcome outcome;

  CMsgBuffer dfdPage;
  std::int32_t target = 0;
  std::int32_t revision = 0;
  // First DFD stage, before the feed: the page is written with the default target and the paper
  // field set to lightTarget * paper (10 and 20 give 200). The AD average read back then gives the
  // revision used after the scan.
  if (dfd) {
    target = parameters.dfdDefaultTarget.Get();
    dfdPage = ReadDfdPage(scanner);
    dfdPage.SetU16(0, 0);
    dfdPage.SetU16(kDfdPaper, static_cast<std::uint32_t>(lightTarget * paper));
    dfdPage.SetU16(kDfdTarget, static_cast<std::uint32_t>(target));
    scanner.WriteDfdData(dfdPage);
    const std::int32_t average = ReadAdByte(scanner, kAdAverageLevel);
    revision = DfdRevision(target, average);
    LogPrint("Double Feed Detection Adjustment -->\n    Average AD: %d\n    Target : %d\n    Revision : %d\n", average,
             target, revision);
  }

  const std::int32_t yResolution = scanner.yResolution;
  const std::int32_t preset = RegistrationPreset(yResolution, parameters.resistMax.Get());
  // The preset goes in before the scan as (preset, -preset) in 16 bits, so preset 12 is stored as
  // 12 and 65524; RegistrationResult later starts from the same preset.
  if (regist) {
    scanner.SetResistData(vendor::kResistSheet,
                          {static_cast<std::uint16_t>(preset), static_cast<std::uint16_t>(-preset)});
  }

  scanner.firstModeSwitch = 1;
  CImage image;
  if (!ScanPage(scanner, image)) {
    throw CCmdError(std::string("Not enough memory."));
  }

  // Profiles are taken at one sixth and five sixths of the maximum width; 2400 gives columns 400
  // and 2000.
  const auto maxWidth = static_cast<std::size_t>(scanner.GetMaxWidth());
  const std::vector<std::uint8_t> left = ColumnProfile(image, maxWidth / 6);
  const std::vector<std::uint8_t> right = ColumnProfile(image, 5 * maxWidth / 6);
  if (ProfileInt(kDebugRegistAdjustEntry, 0) != 0) {
    SaveDebugFiles(image, left, right);
  }

  if (regist) {
    outcome.topEdge = AverageTopEdge(left, right, kEdgeThreshold);
    outcome.bottomEdge = AverageBottomEdge(left, right, kEdgeThreshold);
    const ResistPair pair = RegistrationResult(preset, outcome.topEdge, outcome.bottomEdge, yResolution);
    Status(scanner, "Saving Regist Data...");
    scanner.SetResistData(vendor::kResistSheet,
                          {static_cast<std::uint16_t>(pair.first), static_cast<std::uint16_t>(pair.second)});
    outcome.resist = pair;
  }

  if (dfd) {
    // Second DFD stage: the adjust value plus the revision gives the coefficient. The page read at
    // the start is rewritten with the same paper field and the new target; only the target's low
    // 16 bits are logged and kept.
    const std::int32_t measured = scanner.ReadAdjustValue(scanner.GetFirmwareRevision());
    const std::int32_t coefficient = measured + revision;
    const std::uint32_t newTarget = DfdNewTarget(target, coefficient, lightTarget);
    dfdPage.SetU16(kDfdPaper, static_cast<std::uint32_t>(lightTarget * paper));
    dfdPage.SetU16(kDfdTarget, newTarget);
    Status(scanner, "Saving DFD Data...");
    scanner.WriteDfdData(dfdPage);
    LogPrint("Double Feed Detection Adjustment -->\n   Coefficient: %d\n  Target: %d\n", coefficient,
             static_cast<int>(newTarget & 0xFFFF));
    outcome.dfdTarget = static_cast<std::uint16_t>(newTarget);
    outcome.dfdCoefficient = coefficient;
  }
  return outcome;
}
