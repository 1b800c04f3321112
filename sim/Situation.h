#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/Fault.h"
#include "sim/imaging/ImagingFaults.h"

namespace sim {

// Keys of the operator panel, by the bit that reports them in the sensor status.
enum class PanelKey : std::uint8_t { Start = 31, Stop = 30, Up = 29, Down = 28 };

// The physical situation a person sets up around the scanner. It survives
// a restart of the programs (the scanner is still there, with its cover
// open or its paper in the feeder).
struct Situation {
  std::uint32_t sheetsInFeeder = 0;  // as the imaging model last reported it
  std::uint8_t feederMedia = 0;      // sim::Media of the sheets last put in
  bool whitePlate = false;
  bool jammedSheet = false;  // a sheet stuck at the feed sensor until the cover is opened
  bool coverOpen = false;
  bool imprinterCoverOpen = false;
  std::uint32_t heldKeys = 0;  // status bits of the keys held down
  bool unplugged = false;
  bool imprinterInstalled = false;
  bool imprinterSupplyOff = false;  // the imprinter's 16 V supply switched off
  bool jamNextSheet = false;
  std::vector<Fault> faults;
  Faults imagingFaults;  // broken LEDs, sensors and the like: they last until repaired
  // Which sheets of the feeder are two stuck together (0: the next one fed).
  std::vector<std::uint32_t> doubledInFeeder;
  // A sheet lying across the scan line (laid there by hand or fed there):
  // 0 none, 1 one sheet, 2 two stuck together; and its paper.
  std::uint8_t sheetsAtScanLine = 0;
  std::uint8_t scanLineMedia = 0;

  friend bool operator==(const Situation&, const Situation&) = default;
};

}  // namespace sim
