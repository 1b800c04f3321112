#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sim/imaging/ImagingModel.h"

namespace sim {

// The sheet-feed path, measured in millimetres from the pick roller: the
// feeder stack, the feed sensor, the ultrasonic sensor, the scan line of both
// image sensors, the exit sensor and the output tray. Sheets move while a
// motor runs: the pick motor running forward takes the next sheet from the
// stack, the feed (main) motor carries the sheets in the path.
class PaperPath {
 public:
  static constexpr double kSheetLengthMm = 297.0;
  static constexpr double kFeedSensorMm = 25.0;
  static constexpr double kUltrasonicMm = 35.0;
  static constexpr double kScanLineMm = 60.0;
  static constexpr double kExitSensorMm = 150.0;
  static constexpr double kOutputMm = 170.0;
  static constexpr double kPickGapMm = 20.0;
  // A status poll while a motor runs moves the paper at least this far, so
  // that polling loops see it move however fast they poll.
  static constexpr double kMinStepMm = 4.0;

  struct Sheet {
    Media media = Media::PlainPaper;
    bool doubled = false;
    double lead = 0.0;  // leading edge, mm from the pick roller

    double Trail() const { return lead - kSheetLengthMm; }
    bool Covers(double at) const { return lead >= at && Trail() <= at; }
  };

  // Millimetres per second for a motor speed value (larger is slower).
  static double SpeedMmPerSecond(std::uint16_t speed);

  void LoadFeeder(Media media, int sheets, bool doubled);
  void SetWhitePlate(bool inserted) { whitePlate_ = inserted; }
  bool WhitePlate() const { return whitePlate_; }
  void Clear();

  void SetMainMotor(bool running, std::uint16_t speed, bool reverse, std::uint64_t nowMs);
  void SetPickMotor(bool running, std::uint16_t speed, bool reverse, std::uint64_t nowMs);
  bool AnyMotorRunning() const { return main_.running || pick_.running; }

  // Moves the paper by the time passed since the last move; a poll moves it
  // at least kMinStepMm while a motor runs.
  void Advance(std::uint64_t nowMs, bool poll);
  std::uint32_t StatusBits() const;

  // Feeds the next sheet so that it lies across the scan line (unless one
  // already does); false when there is no sheet.
  bool FeedToScanLine();
  void EjectAll();
  // The operator lays a sheet (or a stuck pair) across the scan line by hand.
  void PlaceAtScanLine(Media media, bool doubled = false);
  // The sheet a page scan takes: the one across the scan line, else the
  // first one in the path, else the top of the stack. It leaves the path.
  std::optional<Sheet> TakeSheetForScan();
  const Sheet* SheetAtScanLine() const;
  void MoveSheetAtScanLine(double mm);

  int SheetsAtUltrasonic() const;
  int FeederCount() const { return static_cast<int>(feeder_.size()); }
  // Positions in the feeder (0: the next sheet fed) of the stuck pairs.
  std::vector<std::uint32_t> DoubledInFeeder() const;
  bool AnyInPath() const { return !path_.empty(); }
  // Sheets whose trailing edge passed the ultrasonic sensor since the last call.
  std::vector<Sheet> TakePassedUltrasonic();

 private:
  struct Motor {
    bool running = false;
    bool reverse = false;
    std::uint16_t speed = 200;
  };
  void Move(double mm);
  bool PickZoneFree() const;

  std::deque<Sheet> feeder_;
  std::vector<Sheet> path_;
  std::vector<Sheet> passedUltrasonic_;
  Motor main_;
  Motor pick_;
  bool whitePlate_ = false;
  std::uint64_t lastMoveMs_ = 0;
  bool clockStarted_ = false;
};

}  // namespace sim
