#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/CPageData.h"

// The colour modes of a scan whose LED, gain, offset and YG values the
// scanner keeps in its light adjustment page.
enum LightAdjColourMode : std::size_t {
  kLightGray = 0,
  kLightRedDropOut,
  kLightGreenDropOut,
  kLightBlueDropOut,
  kLightRedEmphasis,
  kLightEmboss,
  kLightModeCount
};

// The values behind the light adjustment page, for all six modes and both
// sides, also those the page does not carry.
struct tagLIGHTADJMODE {
  struct Side {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    std::uint8_t yg = 0;
    bool operator==(const Side&) const = default;
  };
  struct Mode {
    Side front;
    Side back;
    bool operator==(const Mode&) const = default;
  };
  // One byte each; the page carries only these seven of each.
  struct Levels {
    std::uint8_t grayFront = 0;
    std::uint8_t grayBack = 0;
    std::uint8_t redFront = 0;
    std::uint8_t greenFront = 0;
    std::uint8_t blueFront = 0;
    std::uint8_t redEmphasisFront = 0;
    std::uint8_t embossFront = 0;
    bool operator==(const Levels&) const = default;
  };

  std::array<Mode, kLightModeCount> modes{};
  Levels gain;
  Levels offset;

  bool operator==(const tagLIGHTADJMODE&) const = default;
};

// Light adjustment page (176 bytes, read with 0xFF/0x1E, written with
// 0xFF/0x1F).
class CCDB_LightAdjMode : public CPageData {
 public:
  static constexpr std::size_t kSize = 176;

  CCDB_LightAdjMode();
  explicit CCDB_LightAdjMode(const tagLIGHTADJMODE& values);

  // Fills every field the page carries; the YG values of the three drop-out
  // modes and of Emboss are written as 0.
  void Fill(const tagLIGHTADJMODE& values);

  // Reads every field the page carries into `values`; fields the page does
  // not carry keep their value. A page too short for a position throws
  // BufferRangeError and leaves `values` unchanged.
  void ReadInto(tagLIGHTADJMODE& values) const;
};

// Writes the "SAVE ADJUSTMENT DATA" dump of the values to the log, one
// record per line.
void LogLightAdjMode(const tagLIGHTADJMODE& values);
