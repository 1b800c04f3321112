/*
 * Simulates sheets travelling from a feeder stack along a path measured in millimetres, moved by
 * whatever time passes between motor changes and status polls. Each motor setter first calls
 * Advance, so the time up to that moment is spent with the old motor settings before the new ones
 * take effect. Advance splits the distance into steps of at most kMinStepMm. For each step, Move
 * shifts the sheets, picks one sheet once the pick zone is clear, logs trailing edges that cross
 * the ultrasonic sensor, and drops sheets beyond the output. The scan helpers place, move or take
 * sheets directly, without running the motor model.
 */
#include "sim/imaging/PaperPath.h"

#include <algorithm>

namespace sim {

double PaperPath::SpeedMmPerSecond(std::uint16_t speed) {
  // Speed works like a period: 200 gives 60000 / 200 = 300 mm/s and 400 gives 150 mm/s. A speed of
  // 0 would divide by zero, so it falls back to 200.
  return 60000.0 / (speed == 0 ? 200 : speed);
}

void PaperPath::LoadFeeder(Media media, int sheets, bool doubled) {
  for (int i = 0; i < sheets; ++i) {
    feeder_.push_back({media, doubled, 0.0});
  }
}

void PaperPath::Clear() {
  feeder_.clear();
  path_.clear();
  passedUltrasonic_.clear();
  whitePlate_ = false;
}

void PaperPath::SetMainMotor(bool running, std::uint16_t speed, bool reverse, std::uint64_t nowMs) {
  // Time elapsed so far moves the paper under the previous motor state; poll is false, so no
  // minimum step is forced.
  Advance(nowMs, false);
  main_ = {running, reverse, speed};
}

void PaperPath::SetPickMotor(bool running, std::uint16_t speed, bool reverse, std::uint64_t nowMs) {
  Advance(nowMs, false);
  pick_ = {running, reverse, speed};
}

bool PaperPath::PickZoneFree() const {
  // Trail() > 20 means the lead edge is past 317 mm. An empty path counts as free because all_of
  // is true on an empty range.
  return std::all_of(path_.begin(), path_.end(), [](const Sheet& s) { return s.Trail() > kPickGapMm; });
}

void PaperPath::Move(double mm) {
  // The pick motor alone moves only sheets still in the pick zone; the feed
  // motor moves every sheet in the path.
  const bool forward = main_.running ? !main_.reverse : !pick_.reverse;
  const double delta = forward ? mm : -mm;
  for (Sheet& sheet : path_) {
    // With only the pick motor running, just sheets whose trailing edge is still before the feed
    // sensor (25 mm) move.
    if (main_.running || sheet.Trail() < kFeedSensorMm) {
      // The clamp at 0 stops a reverse run from pushing a lead edge behind the pick roller.
      sheet.lead = std::max(0.0, sheet.lead + delta);
    }
  }
  // At most one sheet is picked per step. It enters with its lead edge at the step length and is
  // checked by the loop below in the same step.
  if (pick_.running && !pick_.reverse && !feeder_.empty() && PickZoneFree()) {
    Sheet sheet = feeder_.front();
    feeder_.pop_front();
    sheet.lead = mm;
    path_.push_back(sheet);
  }
  for (auto it = path_.begin(); it != path_.end();) {
    // This is a crossing test: the trailing edge is past 35 mm now and was at or before 35 mm one
    // step ago. Only forward motion counts, so a sheet backing over the sensor is not logged.
    if (it->Trail() > kUltrasonicMm && it->Trail() - mm <= kUltrasonicMm && forward) {
      passedUltrasonic_.push_back(*it);
    }
    // A sheet leaves once its trailing edge is past 170 mm, that is, when its lead edge is past
    // 467 mm.
    if (it->Trail() > kOutputMm) {
      it = path_.erase(it);
    } else {
      ++it;
    }
  }
}

void PaperPath::Advance(std::uint64_t nowMs, bool poll) {
  // The first call only starts the clock, so no time is charged from zero.
  if (!clockStarted_) {
    clockStarted_ = true;
    lastMoveMs_ = nowMs;
  }
  // A clock that goes backwards yields no movement instead of an unsigned wrap.
  const std::uint64_t elapsed = nowMs > lastMoveMs_ ? nowMs - lastMoveMs_ : 0;
  lastMoveMs_ = nowMs;
  // The timestamp is still updated while stopped, so a later restart does not catch up on idle
  // time.
  if (!AnyMotorRunning()) {
    return;
  }
  const Motor& driver = main_.running ? main_ : pick_;
  // For example, speed 200 and 50 ms elapsed give 300 * 50 / 1000 = 15 mm, which is moved as steps
  // of 4, 4, 4 and 3.
  double mm = SpeedMmPerSecond(driver.speed) * static_cast<double>(elapsed) / 1000.0;
  if (poll) {
    mm = std::max(mm, kMinStepMm);
  }
  // Long moves go in steps so that every sheet is seen passing the sensors
  // and a sheet is picked as soon as the pick zone is free.
  while (mm > 0.0) {
    const double step = std::min(mm, kMinStepMm);
    Move(step);
    mm -= step;
  }
}

std::uint32_t PaperPath::StatusBits() const {
  std::uint32_t bits = feeder_.empty() ? 0 : kStatusSheetInFeeder;
  for (const Sheet& sheet : path_) {
    if (sheet.Covers(kFeedSensorMm)) {
      bits |= kStatusFeedSensor;
    }
    if (sheet.Covers(kExitSensorMm)) {
      bits |= kStatusExitSensor;
    }
  }
  return bits;
}

// Returns the first covering sheet. The pointer refers into path_ and is invalidated by any call
// that changes the path.
const PaperPath::Sheet* PaperPath::SheetAtScanLine() const {
  for (const Sheet& sheet : path_) {
    if (sheet.Covers(kScanLineMm)) {
      return &sheet;
    }
  }
  return nullptr;
}

bool PaperPath::FeedToScanLine() {
  if (SheetAtScanLine() != nullptr) {
    return true;
  }
  if (feeder_.empty()) {
    return false;
  }
  Sheet sheet = feeder_.front();
  feeder_.pop_front();
  // The middle of the sheet rests on the scan line.
  sheet.lead = kScanLineMm + kSheetLengthMm / 2.0;
  // The sheet jumps into place without Move, so it is logged here to keep TakePassedUltrasonic
  // consistent with a motor-driven feed.
  passedUltrasonic_.push_back(sheet);
  path_.push_back(sheet);
  return true;
}

void PaperPath::EjectAll() {
  path_.clear();
}

void PaperPath::PlaceAtScanLine(Media media, bool doubled) {
  // Any sheet already covering the scan line is removed, so the placed sheet is the only one
  // there.
  std::erase_if(path_, [](const Sheet& s) { return s.Covers(kScanLineMm); });
  path_.push_back({media, doubled, kScanLineMm + kSheetLengthMm / 2.0});
}

std::optional<PaperPath::Sheet> PaperPath::TakeSheetForScan() {
  auto at = std::find_if(path_.begin(), path_.end(), [](const Sheet& s) { return s.Covers(kScanLineMm); });
  if (at == path_.end() && !path_.empty()) {
    at = path_.begin();
  }
  if (at != path_.end()) {
    Sheet sheet = *at;
    path_.erase(at);
    return sheet;
  }
  if (feeder_.empty()) {
    return std::nullopt;
  }
  Sheet sheet = feeder_.front();
  feeder_.pop_front();
  return sheet;
}

void PaperPath::MoveSheetAtScanLine(double mm) {
  for (Sheet& sheet : path_) {
    if (sheet.Covers(kScanLineMm)) {
      // Only the first covering sheet moves, without the clamp at 0 and without removal past the
      // output.
      sheet.lead += mm;
      return;
    }
  }
}

std::vector<std::uint32_t> PaperPath::DoubledInFeeder() const {
  std::vector<std::uint32_t> positions;
  for (std::size_t i = 0; i < feeder_.size(); ++i) {
    if (feeder_[i].doubled) {
      positions.push_back(static_cast<std::uint32_t>(i));
    }
  }
  return positions;
}

int PaperPath::SheetsAtUltrasonic() const {
  int sheets = 0;
  for (const Sheet& sheet : path_) {
    if (sheet.Covers(kUltrasonicMm)) {
      // A stuck pair counts as two sheets.
      sheets += sheet.doubled ? 2 : 1;
    }
  }
  return sheets;
}

std::vector<PaperPath::Sheet> PaperPath::TakePassedUltrasonic() {
  std::vector<Sheet> passed;
  // Swapping hands over the log and leaves it empty for the next call.
  passed.swap(passedUltrasonic_);
  return passed;
}

}  // namespace sim
