/*
 * Model-based offset and gain adjustment. Each function measures once and computes one new value
 * per side with a formula fed from the active record. It writes that value into the side's channel
 * byte and into the side's three sensor-part bytes of the same active record. OffsetAdjustment
 * works from the darkest dark-read pixel of each side, with the LED state put back on exit.
 * GainAdjustment works from the white level that MeasureLevels reports.
 */
#include "adjust/ModelAdjustment.h"

#include <algorithm>

#include "adjust/AdjustFormulas.h"
#include "adjust/AdjustSetup.h"
#include "adjust/LevelMeasurement.h"
#include "adjust/SensorLines.h"
#include "base/Log.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"

namespace {

constexpr int kReferenceReads = 6;

// Writes `value` into the side's channel and its three sensor-part bytes.
void StoreSide(tagANALOGRECORD& record, Side side, std::int32_t value) {
  // Truncated to a byte because the record stores bytes.
  const auto byte = static_cast<std::uint8_t>(value);
  record[side == kFront ? kChannel0 : kChannel1] = byte;
  // The front sensor parts occupy indices 3 to 5 and the back ones 6 to 8.
  const std::size_t parts = side == kFront ? 3 : 6;
  std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(parts), 3, byte);
}

}  // namespace

int OffsetAdjustment(CScanner& scanner) {
  LogPrint("OffsetAdjustment\n");
  // activeLeds is put back as it was when the function leaves.
  const RestoreOnExit lightGroups(scanner.activeLeds);

  CSumBuf dark;
  scanner.scanOption = kReadModeDark;
  // Six dark reads into the same buffer, matching the reference reads of the level measurement.
  for (int i = 0; i < kReferenceReads; ++i) {
    CaptureRawLines(scanner, dark);
  }
  const SideLines sides = SplitSides(dark, IsColour(scanner));
  const std::uint32_t front = sides.front.GetMin();
  const std::uint32_t back = sides.back.GetMin();
  LogPrint("\tLevel Front : %d, Back : %d\n", static_cast<int>(front), static_cast<int>(back));

  auto& gains = scanner.gain[kRecordActive];
  auto& offsets = scanner.offset[kRecordActive];
  // ModelOffset uses the channel's current gain, the measured minimum and the channel's current
  // offset.
  const std::int32_t frontOffset = ModelOffset(gains[kChannel0], front, offsets[kChannel0]);
  const std::int32_t backOffset = ModelOffset(gains[kChannel1], back, offsets[kChannel1]);
  StoreSide(offsets, kFront, frontOffset);
  StoreSide(offsets, kBack, backOffset);
  LogPrint("\tOffset Front : %d, Back : %d\n", frontOffset, backOffset);
  return 1;
}

int GainAdjustment(CScanner& scanner) {
  LogPrint("GainAdjustment\n");
  // Profile value, default 3000, that both sides' gains aim for.
  const int target = ProfileInt("GainTarget", 3000);
  LogPrint("\tGainTarget = %d\n", target);

  // Each side's level is the dark-corrected white maximum at the LED values currently set.
  const MeasuredLevels levels = MeasureLevels(scanner, LevelType::Current);
  LogPrint("\tFront : %d, Back : %d\n", static_cast<int>(levels.level.front), static_cast<int>(levels.level.back));

  auto& gains = scanner.gain[kRecordActive];
  // ModelGain works from the channel's current gain, the side's level and the target; each side's
  // result replaces that side's channel and part bytes.
  const std::int32_t frontGain = ModelGain(gains[kChannel0], levels.level.front, target);
  const std::int32_t backGain = ModelGain(gains[kChannel1], levels.level.back, target);
  StoreSide(gains, kFront, frontGain);
  StoreSide(gains, kBack, backGain);
  LogPrint("\tGain Front : %d, Back : %d\n", frontGain, backGain);
  return 1;
}
