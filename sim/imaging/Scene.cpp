/*
 * Computes the simulated reflectance that one side's sensor sees at a 600 dpi image pixel.
 * Reflectance picks by the view's surface: the white plate gives about 0.95, a sheet gives a
 * per-media face value inside the centred sheet width, and anything else falls through to the far
 * reference, which is dimmer and curved. Small per-pixel texture and a side-dependent ripple come
 * from UnitNoise keyed by the seed, so the same seed always gives the same values.
 */
#include "sim/imaging/Scene.h"

#include <cmath>
#include <numbers>

#include "sim/imaging/Random.h"
#include "sim/imaging/SensorGeometry.h"

namespace sim::scene {

namespace {

// The far white reference sits a few millimetres behind the opposite glass:
// it is dimmer than a sheet at the glass and dimmer still towards the ends.
double FarReference(Side side, int j, std::uint64_t seed) {
  const double centre = (geometry::kImagePixels600 - 1) / 2.0;
  // u runs from -1 at image pixel 0 to +1 at pixel 5103, so the 0.05 * u * u term dims both ends
  // by 5 %: 0.80 becomes 0.76 there, before the ripple.
  const double u = (j - centre) / centre;
  const double phase = UnitNoise(seed ^ (0xFA00ull + static_cast<std::uint64_t>(side))) * std::numbers::pi;
  return 0.80 * (1.0 - 0.05 * u * u) * (1.0 + 0.01 * std::sin(2.0 * std::numbers::pi * 2.2 * u + phase));
}

double Texture(std::uint64_t seed, int j, double amount) {
  // The key mixes in only the pixel, so side and media share one texture pattern per seed.
  return 1.0 + amount * UnitNoise(seed ^ (0x7E0000ull + static_cast<std::uint64_t>(j)));
}

double SheetFace(Media media, Side side, int j, std::uint64_t seed) {
  switch (media) {
    case Media::WhiteCalibration:
      return 0.90 * Texture(seed, j, 0.002);
    case Media::ShadingSheet:
      return 0.92 * Texture(seed, j, 0.002);
    case Media::RegistrationChart:
      return side == Side::Front ? 0.45 * Texture(seed, j, 0.003) : 0.86 * Texture(seed, j, 0.008);
    case Media::PlainPaper:
      break;
  }
  return 0.86 * Texture(seed, j, 0.008);
}

}  // namespace

bool OnSheet(int imageIndex600) {
  // (5104 - 4961) / 2 truncates to 71, so the sheet covers image pixels 71..5031.
  const int margin = (geometry::kImagePixels600 - kSheetWidth600) / 2;
  return imageIndex600 >= margin && imageIndex600 < margin + kSheetWidth600;
}

double Reflectance(const View& view, Side side, int imageIndex600, std::uint64_t seed) {
  switch (view.surface) {
    case Surface::WhitePlate:
      return 0.95 * Texture(seed, imageIndex600, 0.002);
    case Surface::Sheet:
      if (OnSheet(imageIndex600)) {
        return SheetFace(view.media, side, imageIndex600, seed);
      }
      break;
    case Surface::FarReference:
      break;
  }
  return FarReference(side, imageIndex600, seed);
}

}  // namespace sim::scene
