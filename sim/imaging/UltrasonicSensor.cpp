/*
 * Simulates the double-feed sensor's readings from the calibration value, the sheet count and a
 * seeded Gaussian generator. ExpectedLevel gives the noise-free level. ReadLevel, ReadNoise,
 * MeasureFeed and Waveform add noise from the one shared generator, so the order of calls changes
 * the values that later calls return. MeasureFeed stores the adjust value and a double-feed flag,
 * which later Reading calls report in bit 0x80. SetDfdData replaces the default decision target of
 * 96.
 */
#include "sim/imaging/UltrasonicSensor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {

namespace {

std::uint8_t ToByte(double value) {
  // Rounds to nearest before clamping, so -3.2 gives 0 and 300.4 gives 255.
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

void UltrasonicSensor::SetDfdData(std::span<const std::uint8_t> page) {
  // A page shorter than 8 bytes keeps the previous target. Bytes 6..7 are read high byte first.
  if (page.size() >= 8) {
    decisionTarget_ = static_cast<std::uint16_t>((page[6] << 8) | page[7]);
  }
}

double UltrasonicSensor::ExpectedLevel(int sheets) const {
  // At calibration 100 the drive is 0.75, so with no paper the level is 345 * 0.75 = 258.75, with
  // one sheet 142.3 and with two 15.5. The sheet count is clamped into 0..2.
  const double drive = std::max(0.0, 1.0 - calibration_ / kCalibrationSpan);
  return kFullScale * drive * kTransmission[static_cast<std::size_t>(std::clamp(sheets, 0, 2))];
}

std::uint8_t UltrasonicSensor::AverageLevel() const {
  // At calibration 0 this is 172.5, which rounds to 173.
  return ToByte(ExpectedLevel(0) / 2.0);
}

std::uint8_t UltrasonicSensor::ReadLevel(int sheets, bool noisy) {
  return ToByte(ExpectedLevel(sheets) + (noisy ? kNoisyLevelNoise : kLevelNoise) * rng_.Gaussian());
}

std::uint8_t UltrasonicSensor::ReadNoise(bool noisy) {
  const double base = noisy ? 70.0 : 8.0;
  const double spread = noisy ? 20.0 : 1.5;
  return ToByte(base + spread * std::fabs(rng_.Gaussian()));
}

void UltrasonicSensor::MeasureFeed(int sheets, bool noisy) {
  // The firmware reports the level through the sheet, corrected by half the
  // distance between the idle average and the decision target.
  const double level = ExpectedLevel(sheets) + (noisy ? kNoisyLevelNoise : kLevelNoise) * rng_.Gaussian();
  // At calibration 0 with one sheet, the level is about 189.75. With an average of 173 and target
  // 96, the value is 189.75 + 38.5 = 228.25, stored as 228.
  const double value = level + (static_cast<double>(AverageLevel()) - decisionTarget_) / 2.0;
  adjustValue_ = static_cast<std::uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
  // The unrounded level is compared with half the target, 48 for the default 96.
  doubleFeed_ = sheets >= 2 || level < decisionTarget_ / 2.0;
}

std::array<std::uint8_t, 16> UltrasonicSensor::AdReading(int sheets, bool feedSensor, bool exitSensor, bool noisy) {
  std::array<std::uint8_t, 16> ad{};
  ad[0] = feedSensor ? 200 : 30;
  ad[1] = exitSensor ? 200 : 30;
  ad[2] = ReadLevel(sheets, noisy);
  ad[3] = AverageLevel();
  return ad;
}

std::array<std::uint8_t, 128> UltrasonicSensor::Reading(int sheets, bool noisy) {
  std::array<std::uint8_t, 128> data{};
  const std::uint8_t level = ReadLevel(sheets, noisy);
  data[7] = level;
  data[8] = ReadNoise(noisy);
  data[10] = AverageLevel();
  std::uint8_t flags = 0;
  if (sheets >= 1) {
    flags |= 0x04;  // paper between the transducers
  }
  // Here decisionTarget_ / 2 is integer division, compared with the rounded byte level.
  if (sheets >= 2 || (sheets >= 1 && level < decisionTarget_ / 2)) {
    flags |= 0x08;  // double feed by level
  }
  if (doubleFeed_) {
    flags |= 0x80;  // the last feed was a double feed
  }
  data[42] = flags;
  return data;
}

std::vector<std::uint8_t> UltrasonicSensor::Waveform(std::size_t bytes, int sheets, bool noisy) {
  // One received 40 kHz burst sampled at 1 MHz, centred on 128.
  std::vector<std::uint8_t> wave(bytes);
  // Capping the amplitude at 127 keeps the noise-free burst within 1..255 around 128; ToByte
  // clamps whatever the noise pushes further.
  const double amplitude = std::min(127.0, ExpectedLevel(sheets) / 2.0);
  const double noise = noisy ? 12.0 : 1.0;
  for (std::size_t i = 0; i < bytes; ++i) {
    const double t = static_cast<double>(i);
    double envelope = 0.0;
    // The envelope rises over samples 100..250, holds until 500 and decays to 0 at 800. Outside
    // that window only noise around 128 remains. A period of 25 samples is 40 kHz at the 1 MHz
    // sampling rate.
    if (t >= 100 && t < 250) {
      envelope = (t - 100) / 150.0;
    } else if (t >= 250 && t < 500) {
      envelope = 1.0;
    } else if (t >= 500 && t < 800) {
      envelope = (800 - t) / 300.0;
    }
    wave[i] =
        ToByte(128.0 + amplitude * envelope * std::sin(2.0 * std::numbers::pi * t / 25.0) + noise * rng_.Gaussian());
  }
  return wave;
}

}  // namespace sim
