#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adjust/AdjustmentCheck.h"

class CScanner;

// What an adjustment found, kept for its report: the sensor's dark and white
// lines with the values before the run and with the values it left, the
// shading coefficients, the bands the adjustment aims at, the values it set
// and its checks. Filled on the worker thread beside the adjustment, drawn
// by the report afterwards; the adjustment's own results are not touched.

// One line of one side and colour (colour -1: gray), dummy pixels removed.
struct RecordedLine {
  int side = 0;  // 0 front, 1 back
  int colour = -1;
  std::vector<std::uint32_t> values;
};

struct ReferenceLines {
  std::vector<RecordedLine> dark;   // LEDs off
  std::vector<RecordedLine> white;  // LEDs on, whatever faces the sensors
  bool Empty() const { return dark.empty() && white.empty(); }
};

// A band of levels that an adjustment aims at or accepts.
struct LevelBand {
  std::string name;
  std::int64_t low = 0;
  std::int64_t high = 0;
};

struct RecordedSide {
  int gain = 0;
  int offset = 0;
  std::vector<int> leds;        // group 1 red, green, blue
  std::vector<int> secondLeds;  // group 2, when the adjustment sets it
};

struct RecordedCheck {
  std::string item;    // "white front red"
  std::string value;   // "12"
  std::string limits;  // "100..8190"
  bool pass = false;
};

struct AdjustmentRecord {
  enum class Kind { Sensors, Lamp };

  Kind kind = Kind::Sensors;
  std::string operation;  // "adjust sensors"
  int dpi = 0;
  bool colour = false;
  ReferenceLines before;
  ReferenceLines after;
  std::vector<RecordedLine> coefficients;            // 8.8 fixed point
  std::string coefficientsNote;                      // where they come from
  std::array<std::vector<LevelBand>, 2> whiteBands;  // per side
  std::vector<LevelBand> darkBands;
  std::array<RecordedSide, 2> sides;
  std::vector<RecordedCheck> checks;
  std::string error;                    // why the adjustment failed, when it did
  std::vector<std::string> incomplete;  // what could not be recorded, and why
  bool Passed() const;
};

// "red", "green", "blue" or "gray"; "front" or "back".
const char* ColourName(int colour);
const char* SideName(int side);

// A dark and a white read with the values the adjustment has set
// (`activeValues`: the active records and LED groups, as the lamp adjustment
// leaves them; otherwise the adjusted ones, as the bit adjustment reads).
// The scanner's settings are as they were afterwards, also when a command
// fails (its CCmdError propagates).
ReferenceLines CaptureReferenceLines(CScanner& scanner, bool activeValues);

// Before the run: the operation, the image settings and the lines with the
// values the scanner has now.
void BeginAdjustmentRecord(CScanner& scanner, AdjustmentRecord& record);

// After the run (also after a failed one, with its `error` set): the lines
// with the values it left, the coefficients, bands, values and checks.
// `check` is the adjustment's own check when the run produced one. Never
// throws a command error: what could not be read is noted in `incomplete`.
void FinishAdjustmentRecord(CScanner& scanner, AdjustmentRecord& record, const std::optional<AdjustmentCheck>& check);
