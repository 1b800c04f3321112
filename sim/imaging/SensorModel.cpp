/*
 * Builds a seeded per-pixel model of both sides' sensors at 600 dpi once, in the constructor, and
 * bins it on demand for other resolutions. BuildNative fills the dark signal, saturation, chip
 * index and per-colour LED response of all 5616 sensor pixels. Dummy pixels get a response of 0.
 * Responses are scaled so that the brightest front pixel receives kReferenceLight at the colour's
 * reference LED value. Tables averages each output pixel's bin of native pixels and multiplies the
 * response by the resolution's sensitivity factor. It caches the result by resolution.
 */
#include "sim/imaging/SensorModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/imaging/Random.h"
#include "sim/imaging/SensorGeometry.h"

namespace sim {

namespace {

// Dark signal of each side (input units) and the spread around it. The dark
// line is flat to within 2 output units at gain 0: the LED search measures
// small levels (a third of the gray target) against its darkest pixel.
constexpr std::array<double, 2> kDarkBase = {80.0, 79.0};
constexpr double kDarkSpread = 0.25;
// Chip-to-chip sensitivity and the back sensor's overall sensitivity.
constexpr std::array<std::array<double, 3>, 2> kChipFactor = {{{1.0, 0.988, 1.012}, {1.008, 1.0, 0.99}}};
constexpr std::array<double, 2> kSideFactor = {1.0, 0.96};
constexpr std::array<double, 2> kSideSaturation = {1.0, 0.985};
constexpr double kSaturationSpread = 0.01;
constexpr double kPixelResponseSpread = 0.006;

std::uint64_t Key(std::uint64_t seed, int side, int pixel, int what) {
  return seed ^ (static_cast<std::uint64_t>(side) << 56) ^ (static_cast<std::uint64_t>(what) << 48) ^
         static_cast<std::uint64_t>(pixel) * 0x100000001B3ull;
}

// Illumination along the sensor for one LED colour: a slow ripple of about
// +-3 % and a fall-off over the last few millimetres at both ends.
double Illumination(std::uint64_t seed, int side, int colour, int imageIndex) {
  const double u = imageIndex / static_cast<double>(geometry::kImagePixels600 - 1);
  const double phase1 = UnitNoise(Key(seed, side, colour, 10)) * std::numbers::pi;
  const double phase2 = UnitNoise(Key(seed, side, colour, 11)) * std::numbers::pi;
  // Each exponential is 1 at its end pixel and falls to about 0.05 after 450 pixels, so the last
  // term takes up to 3 % off at either end of the image.
  const double edge = std::exp(-imageIndex / 150.0) + std::exp(-(geometry::kImagePixels600 - 1 - imageIndex) / 150.0);
  return 1.0 + 0.02 * std::cos(2.0 * std::numbers::pi * 1.3 * u + phase1) +
         0.01 * std::sin(2.0 * std::numbers::pi * 4.1 * u + phase2) - 0.03 * edge;
}

}  // namespace

SensorModel::SensorModel(std::uint64_t seed) {
  BuildNative(seed);
}

void SensorModel::BuildNative(std::uint64_t seed) {
  const int n = geometry::kSensorPixels600;
  for (int side = 0; side < 2; ++side) {
    SidePixels& px = native_[side];
    px.dark.resize(n);
    px.saturation.resize(n);
    px.segment.resize(n);
    px.binStart600.resize(n);
    px.binEnd600.resize(n);
    for (auto& r : px.response) {
      r.assign(n, 0.0f);
    }
    for (int p = 0; p < n; ++p) {
      // Integer division by 1872 gives chip 0, 1 or 2 across the 5616 sensor pixels.
      const int chip = p / geometry::kSegmentPixels600;
      px.segment[p] = static_cast<std::uint8_t>(chip);
      // At native resolution each sensor pixel is its own one-pixel bin.
      px.binStart600[p] = p;
      px.binEnd600[p] = p + 1;
      px.dark[p] = static_cast<float>(kDarkBase[side] + kDarkSpread * UnitNoise(Key(seed, side, p, 1)));
      px.saturation[p] = static_cast<float>(kSaturation * kSideSaturation[side] *
                                            (1.0 + kSaturationSpread * UnitNoise(Key(seed, side, p, 2))));
    }
    for (int colour = 0; colour < 3; ++colour) {
      std::vector<double> shape(n, 0.0);
      double peak = 0.0;
      for (int p = 0; p < n; ++p) {
        const int j = geometry::ImageIndex600(p);
        // Dummy pixels keep shape 0, which gives them zero response and keeps them out of the
        // peak.
        if (j < 0) {
          continue;
        }
        const int chip = p / geometry::kSegmentPixels600;
        shape[p] = kChipFactor[side][chip] * Illumination(seed, side, colour, j) *
                   (1.0 + kPixelResponseSpread * UnitNoise(Key(seed, side, p, 3 + colour)));
        peak = std::max(peak, shape[p]);
      }
      // The brightest pixel of the front sensor sees kReferenceLight at the
      // colour's reference LED value; the back sensor is a little weaker.
      const double scale = kReferenceLight / kReferenceLed600[colour] / peak * kSideFactor[side];
      for (int p = 0; p < n; ++p) {
        px.response[colour][p] = static_cast<float>(shape[p] * scale);
      }
    }
  }
}

const ResolutionTables& SensorModel::Tables(int resolution) {
  auto found = cache_.find(resolution);
  if (found != cache_.end()) {
    return *found->second;
  }
  auto tables = std::make_unique<ResolutionTables>();
  tables->resolution = resolution;
  tables->pixels = geometry::SensorPixelsAt(resolution);
  // At 300 dpi the factor is 2, so an averaged response is doubled to model the two pixels being
  // summed. Dark and saturation are only averaged.
  const double sensitivity = geometry::SensitivityFactor(resolution);
  for (int side = 0; side < 2; ++side) {
    const SidePixels& in = native_[side];
    SidePixels& out = tables->sides[side];
    const int n = tables->pixels;
    out.dark.resize(n);
    out.saturation.resize(n);
    out.segment.resize(n);
    out.binStart600.resize(n);
    out.binEnd600.resize(n);
    for (auto& r : out.response) {
      r.resize(n);
    }
    for (int x = 0; x < n; ++x) {
      const int b0 = geometry::BinStart600(x, resolution);
      // At 300 dpi x covers native pixels 2x..2x+1, and at 200 dpi 3x..3x+2. Above 600 dpi
      // BinEnd600 widens empty bins to one pixel, so neighbouring outputs can share a native
      // pixel. The min keeps the end inside the sensor.
      const int b1 = std::min(geometry::BinEnd600(x, resolution), geometry::kSensorPixels600);
      double dark = 0;
      double saturation = 0;
      std::array<double, 3> response{};
      for (int p = b0; p < b1; ++p) {
        dark += in.dark[p];
        saturation += in.saturation[p];
        for (int c = 0; c < 3; ++c) {
          response[c] += in.response[c][p];
        }
      }
      // For x below SensorPixelsAt(resolution), b0 stays under 5616, so count is at least 1.
      const double count = b1 - b0;
      out.dark[x] = static_cast<float>(dark / count);
      out.saturation[x] = static_cast<float>(saturation / count);
      for (int c = 0; c < 3; ++c) {
        out.response[c][x] = static_cast<float>(sensitivity * response[c] / count);
      }
      // A bin takes the chip of its first native pixel, even if it straddles a chip boundary.
      out.segment[x] = in.segment[b0];
      out.binStart600[x] = b0;
      out.binEnd600[x] = b1;
    }
  }
  // The reference is taken before the unique_ptr moves into the map. The heap object it points to
  // does not move, and inserting into a std::map keeps existing elements in place, so earlier
  // references stay valid.
  const ResolutionTables& result = *tables;
  cache_.emplace(resolution, std::move(tables));
  return result;
}

}  // namespace sim
