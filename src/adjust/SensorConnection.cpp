/*
 * Checks each side's image sensor by lighting only that side's LEDs and requiring the darkest
 * colour minimum of one captured line to reach a configured level. CheckSensorConnection sets up a
 * 300 dpi colour, line-order, duplex white read once. It then runs the back pass and then the
 * front pass. Each pass zeroes offsets, LEDs, drop-out and emphasis, sets the gains to 100, lights
 * the pass's three LEDs and compares the level against the limit.
 */
#include "adjust/SensorConnection.h"

#include <algorithm>
#include <array>

#include "adjust/AdjustSetup.h"
#include "adjust/SensorLines.h"
#include "base/Log.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"

namespace {

constexpr int kCheckResolution = 300;

struct SidePass {
  Side side;
  std::array<std::int32_t, 3> ledIds;
  const char* errorText;
};

constexpr SidePass kPasses[] = {
    {kBack,
     {kSettingLedBackRed, kSettingLedBackGreen, kSettingLedBackBlue},
     "Back Image sensor connect check error.\n Please check connector and sensor glass."},
    {kFront,
     {kSettingLedFrontRed, kSettingLedFrontGreen, kSettingLedFrontBlue},
     "Front Image sensor connect check error.\n Please check connector and sensor glass."},
};

void PrepareCheckRead(CScanner& scanner) {
  scanner.rgbValue = 16;
  scanner.samplesPerPixel = 3;
  scanner.xResolution = kCheckResolution;
  PrepareAdjustRead(scanner, kReadModeWhite);
  // Set after PrepareAdjustRead so that both sides are captured, whatever that call left.
  scanner.scanningSide = 1;
}

void DarkenEverything(CScanner& scanner) {
  for (const auto& [id, value] : {std::pair{kSettingOffsetChannel0, 0}, std::pair{kSettingGainChannel0, 100},
                                  std::pair{kSettingOffsetChannel1, 0}, std::pair{kSettingGainChannel1, 100},
                                  std::pair{kSettingOffsetChannel2, 0}, std::pair{kSettingGainChannel2, 100}}) {
    scanner.SetScanParameter(id, value);
  }
  SetAllLeds(scanner, 0);
  scanner.SetScanParameter(kSettingDropOutPair, 0);
  scanner.SetScanParameter(kSettingEmphasisPair, 0);
}

// The smallest of the three colours' minima of one side.
std::uint16_t SideLevel(const CSumBuf& line, Side side) {
  const std::array<SideLines, 3> planes = SplitPlaneSides(line);
  // Starts from the minimum an empty CSumBuf reports, then takes the lower of it and each plane's
  // minimum on the chosen side.
  std::uint32_t level = CSumBuf().GetMin();
  for (const SideLines& plane : planes) {
    level = std::min(level, (side == kFront ? plane.front : plane.back).GetMin());
  }
  return static_cast<std::uint16_t>(level);
}

}  // namespace

void CheckSensorConnection(CScanner& scanner) {
  // The settings record is restored when the function leaves, including through ThrowLocalised.
  const RestoreOnExit<tagSETTING> settings(scanner.Record());
  PrepareCheckRead(scanner);

  for (const SidePass& pass : kPasses) {
    // Each pass darkens everything again, so the LEDs lit for the back pass are off while the
    // front is read.
    DarkenEverything(scanner);
    const int ledValue = ProfileInt("ConnectCheckLEDValue", kConnectCheckLedDefault);
    const int limit = ProfileInt("ConnectCheckLevelMinFeeder", kConnectCheckLevelDefault);
    for (const std::int32_t id : pass.ledIds) {
      scanner.SetScanParameter(id, ledValue);
    }
    CSumBuf line;
    CaptureLines(scanner, line, 1, 0);
    const std::uint16_t level = SideLevel(line, pass.side);
    LogPrint("Sensor Connect Check %s : Level = %d, Limit = %d\n", pass.side == kFront ? "Front" : "Back", level,
             limit);
    // With the default limit, a level of 1100 fails and 1200 passes.
    if (level < limit) {
      ThrowLocalised(pass.errorText);
    }
  }
}
