#pragma once

#include <array>
#include <cstdint>

#include "adjust/FeedFormulas.h"

class CScanner;

// The document sensor adjustment: with no paper in the feed path, ten
// readings of the sensor's analog level; their average raised by 10 % and
// rounded up becomes the feed sensor value, and the document sensor value is
// cleared. Runs on the calling worker thread; command errors propagate.
struct DocumentSensorOutcome {
  std::array<std::uint8_t, kDocumentSensorReadings> readings{};
  std::uint32_t value = 0;  // stored as the feed sensor value
};

DocumentSensorOutcome DocumentSensorAdjustment(CScanner& scanner);
