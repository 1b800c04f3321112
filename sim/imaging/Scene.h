#pragma once

#include <cstdint>

#include "sim/imaging/Media.h"
#include "sim/imaging/ScanSetup.h"

// What the sensors see: reflectance (1.0 = a perfect white at the glass) of
// the references and media along the sensor, by image pixel at 600 dpi.
namespace sim::scene {

// An A4 sheet, fed centred: 297 mm long (in 1/600 inch) and 210 mm wide.
inline constexpr int kSheetLength600 = 7016;
inline constexpr int kSheetWidth600 = 4961;
inline constexpr double kCoveredGlass = 0.01;

enum class Surface : std::uint8_t { FarReference, WhitePlate, Sheet };

struct View {
  Surface surface = Surface::FarReference;
  Media media = Media::PlainPaper;
};

// True when image pixel j lies on a centred sheet.
bool OnSheet(int imageIndex600);

// Reflectance of the surface one side's sensor faces at image pixel j.
// A sheet view outside the sheet's width shows the far reference.
double Reflectance(const View& view, Side side, int imageIndex600, std::uint64_t seed);

}  // namespace sim::scene
