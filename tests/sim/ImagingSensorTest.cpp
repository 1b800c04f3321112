// The sensor and analog front end model against the tool's own formulas and
// checks: dark and white levels, the model-based offset and gain formulas,
// the lamp adjustment, the iterative sensor adjustment, the connection and
// LED response checks, and the faults that make them fail.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ImagingHarness.h"
#include "sim/imaging/AnalogFrontEnd.h"

namespace imagingtest {
namespace {

double MinOfSide(const std::vector<double>& line, const CaptureSettings& s, int side) {
  const auto parts = Split(line, s);
  double m = 1e9;
  for (int plane = 0; plane < s.planes; ++plane) {
    m = std::min(m, Min(parts[plane][side]));
  }
  return m;
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (const double x : v) {
    sum += x;
  }
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

TEST(ImagingSensor, DarkReadKeepsTheLedsOffAndFollowsTheOffset) {
  sim::ImagingModel model;
  CaptureSettings s = AdjustedSettings(600, 3);
  const auto dark = Capture(model, s, kDarkRead);
  s.led = {};
  const auto unlit = Capture(model, s, kWhiteRead);
  EXPECT_NEAR(Mean(dark), Mean(unlit), 2.0) << "read mode 255 is a read with the LEDs off";
  EXPECT_LT(Max(dark), 100);
  // One offset step removes A(g) x 4.79 counts.
  s.offset = {10, 10};
  const double at10 = Mean(Capture(model, s, kDarkRead));
  s.offset = {12, 12};
  const double at12 = Mean(Capture(model, s, kDarkRead));
  EXPECT_NEAR(at10 - at12, 2 * sim::afe::Amplification(114) * sim::afe::kOffsetStep, 3.0);
}

TEST(ImagingSensor, WhiteLevelFollowsLedGainAndOffset) {
  sim::ImagingModel model;
  CaptureSettings s = AdjustedSettings(600, 1);
  s.gain = {40, 40};
  s.offset = {12, 12};
  const auto dark = Capture(model, s, kDarkRead);
  const auto white = Capture(model, s, kWhiteRead);
  const double signal = Mean(white) - Mean(dark);
  ASSERT_GT(signal, 500);
  // Half the LED light, half the signal (the sensor is linear below saturation).
  for (auto& side : s.led) {
    for (int& v : side) {
      v /= 2;
    }
  }
  const double half = Mean(Capture(model, s, kWhiteRead)) - Mean(dark);
  EXPECT_NEAR(half / signal, 0.5, 0.01);
  // The gain scales the signal by A(g2) / A(g1).
  s = AdjustedSettings(600, 1);
  s.gain = {90, 90};
  s.offset = {12, 12};
  const auto dark90 = Capture(model, s, kDarkRead);
  const double signal90 = Mean(Capture(model, s, kWhiteRead)) - Mean(dark90);
  EXPECT_NEAR(signal90 / signal, sim::afe::Amplification(90) / sim::afe::Amplification(40), 0.01);
  // The offset does not change the signal, only the level (while the dark
  // level stays above 0).
  s.offset = {5, 5};
  const auto dark20 = Capture(model, s, kDarkRead);
  EXPECT_NEAR(Mean(Capture(model, s, kWhiteRead)) - Mean(dark20), signal90, 3.0);
}

// The opposite LEDs light the same line as the group-1 LEDs: each adds its
// own light, and a dead LED colour leaves both dark.
TEST(ImagingSensor, OppositeLedsAddTheirLightToTheLine) {
  sim::ImagingModel model;
  CaptureSettings s = AdjustedSettings(600, 3);
  s.gain = {40, 40};
  s.offset = {12, 12};
  const auto halved = [](std::array<std::array<int, 3>, 2> leds) {
    for (auto& side : leds) {
      for (int& v : side) {
        v /= 2;
      }
    }
    return leds;
  };
  const double dark = Mean(Capture(model, s, kDarkRead));
  s.led = halved(s.led);
  const double group1 = Mean(Capture(model, s, kWhiteRead)) - dark;
  ASSERT_GT(group1, 300);
  s.oppositeLed = s.led;
  s.led = {};
  const double group2 = Mean(Capture(model, s, kWhiteRead)) - dark;
  EXPECT_NEAR(group2 / group1, 1.0, 0.01);
  s.led = s.oppositeLed;
  const double both = Mean(Capture(model, s, kWhiteRead)) - dark;
  EXPECT_NEAR(both / group1, 2.0, 0.02);

  sim::Faults faults;
  faults.deadLed = {{{true, true, true}, {true, true, true}}};
  model.SetFaults(faults);
  EXPECT_NEAR(Mean(Capture(model, s, kWhiteRead)), dark, 1.0) << "a dead LED colour: neither group lights";
}

// A segment whose gain or offset byte is 0 follows its side's channel
// register, on the channel's own curve and offset step; a segment with a
// value of its own ignores the channel.
TEST(ImagingSensor, SegmentsWithoutValuesFollowTheChannelRegisters) {
  struct Case {
    const char* what;
    int segmentGain;
    int channelGain;
    double amplification;  // against segment and channel gain 0
  };
  const Case cases[] = {
      {"channel gain", 0, 200, sim::afe::ChannelAmplification(200)},
      {"segment gain", 90, 0, sim::afe::Amplification(90)},
      {"segment gain over channel gain", 90, 200, sim::afe::Amplification(90)},
  };
  sim::ImagingModel model;
  const auto signalAt = [&model](int segmentGain, int channelGain) {
    CaptureSettings s = AdjustedSettings(600, 1);
    s.gain = {segmentGain, segmentGain};
    s.channelGain = {channelGain, channelGain};
    s.offset = {0, 0};
    s.channelOffset = {10, 10};
    return Mean(Capture(model, s, kWhiteRead)) - Mean(Capture(model, s, kDarkRead));
  };
  const double unity = signalAt(0, 0);
  ASSERT_GT(unity, 500);
  for (const Case& c : cases) {
    EXPECT_NEAR(signalAt(c.segmentGain, c.channelGain) / unity, c.amplification, 0.01) << c.what;
  }

  // Offsets: ten channel steps against ten segment steps, at gain 0.
  CaptureSettings s = AdjustedSettings(600, 1);
  s.gain = {0, 0};
  s.offset = {0, 0};
  s.channelOffset = {0, 0};
  const double none = Mean(Capture(model, s, kDarkRead));
  s.channelOffset = {10, 10};
  EXPECT_NEAR(none - Mean(Capture(model, s, kDarkRead)), 10 * sim::afe::kChannelOffsetStep, 1.0);
  s.offset = {10, 10};
  s.channelOffset = {30, 30};
  EXPECT_NEAR(none - Mean(Capture(model, s, kDarkRead)), 10 * sim::afe::kOffsetStep, 1.0);
}

TEST(ImagingSensor, SaturatesBelowTheConverterLimitAtFullLight) {
  sim::ImagingModel model;
  CaptureSettings s;
  s.gain = {0, 0};
  s.offset = {10, 10};
  s.led = {{{8191, 8191, 8191}, {8191, 8191, 8191}}};
  const auto lit = Capture(model, s, kWhiteRead);
  for (int side = 0; side < 2; ++side) {
    const double level = MinOfSide(lit, s, side);
    EXPECT_GT(level, 2650);
    EXPECT_LT(Max(lit), 3150) << "saturation is a level of the sensor, not of the converter";
  }
}

// The model-based offset and gain formulas, applied once from gain 0 and
// offset 0, land on their targets: a dark minimum of 10 and a white level
// (white minus dark, largest plane maximum) of 3000.
TEST(ImagingSensor, ModelBasedFormulasLandOnTheirTargets) {
  sim::ImagingModel model;
  CaptureSettings s = AdjustedSettings(600, 1);
  s.gain = {0, 0};
  s.offset = {0, 0};
  const auto dark = Capture(model, s, kDarkRead);
  for (int side = 0; side < 2; ++side) {
    const long long level = static_cast<long long>(MinOfSide(dark, s, side));
    const long long g = s.gain[side];
    const long long o = (351 - g) * (level - 10) * 156 / (1200 * g + 262400) + s.offset[side];
    s.offset[side] = static_cast<int>(std::clamp(o, 0LL, 255LL));
  }
  const auto darkAfter = Capture(model, s, kDarkRead);
  const double step = sim::afe::Amplification(0) * sim::afe::kOffsetStep;
  for (int side = 0; side < 2; ++side) {
    const double level = MinOfSide(darkAfter, s, side);
    EXPECT_GE(level, 10 - 2.0) << "side " << side;
    EXPECT_LE(level, 10 + step + 2.0) << "side " << side << ": one offset step is " << step;
  }

  const int target = 3000;
  const LevelResult before = MeasureLevels(model, s, 0);
  for (int side = 0; side < 2; ++side) {
    const long long g = s.gain[side];
    const long long c = (3 * g + 656) * target;
    const long long b = (351 - g) * before.level[side];
    const long long gain = c + 3 * b == 0 ? 255 : (351 * c - 656 * b) / (c + 3 * b);
    s.gain[side] = static_cast<int>(std::clamp(gain, 0LL, 255LL));
  }
  const LevelResult after = MeasureLevels(model, s, 0);
  for (int side = 0; side < 2; ++side) {
    // The formula truncates the gain, so the level ends at most one gain step
    // (about 0.7 %) below the target.
    const double oneStep =
        target * (sim::afe::Amplification(s.gain[side] + 1) / sim::afe::Amplification(s.gain[side]) - 1);
    EXPECT_LE(after.level[side], target + 6) << "side " << side;
    EXPECT_GE(after.level[side], target - oneStep - 6) << "side " << side;
  }
}

struct LampCase {
  int resolution;
  int planes;
};

class ImagingLampAdjustment : public ::testing::TestWithParam<LampCase> {};

TEST_P(ImagingLampAdjustment, ConvergesFromClearedSettings) {
  const LampCase c = GetParam();
  sim::ImagingModel model;
  CaptureSettings s;
  s.resolution = c.resolution;
  s.planes = c.planes;
  AdjustLampAnapro(model, s);
  const int ledLimit = c.resolution == 300 ? 850 : 1700;
  for (int side = 0; side < 2; ++side) {
    EXPECT_GT(s.gain[side], 30);
    EXPECT_LT(s.gain[side], 200);
    EXPECT_GT(s.offset[side], 5);
    EXPECT_LT(s.offset[side], 40);
    // In colour the green LEDs of the sensor, which saturates well above
    // the lamp adjustment's light, reach the limit and are scaled to it.
    for (const int led : s.led[side]) {
      EXPECT_GT(led, 0);
      EXPECT_LE(led, ledLimit);
    }
  }
  const LevelResult levels = MeasureLevels(model, s, 0);
  const auto dark = Capture(model, s, kDarkRead);
  for (int side = 0; side < 2; ++side) {
    EXPECT_NEAR(levels.level[side], 3000, 40) << "side " << side;
    const double darkMinimum = MinOfSide(dark, s, side);
    EXPECT_GE(darkMinimum, 5);
    EXPECT_LE(darkMinimum, 30);
  }
}

INSTANTIATE_TEST_SUITE_P(ResolutionsAndModes, ImagingLampAdjustment,
                         ::testing::Values(LampCase{600, 3}, LampCase{600, 1}, LampCase{300, 3}, LampCase{300, 1}));

// The LED response check after the lamp adjustment at 300 dpi: the lit
// channel reads white (1600..3400), the others black (up to 960), in at least
// 95 % of the pixels. Returns the names of the failing channels per test.
std::vector<std::string> CmosCheck(sim::ImagingModel& model) {
  static const char* kNames[6] = {"Front Red", "Back Red", "Front Green", "Back Green", "Front Blue", "Back Blue"};
  CaptureSettings s;
  s.resolution = 300;
  s.planes = 3;
  AdjustLampAnapro(model, s);
  const auto adjusted = s.led;
  std::vector<std::string> failures;
  for (int side = 0; side < 2; ++side) {
    for (int colour = 0; colour < 3; ++colour) {
      s.led = {};
      s.led[side][colour] = adjusted[side][colour];
      const auto line = Capture(model, s, kWhiteRead);
      const std::size_t n = line.size() / 6;
      const int lit = side + 2 * colour;
      for (int channel = 0; channel < 6; ++channel) {
        const double low = channel == lit ? 1600 : 0;
        const double high = channel == lit ? 3400 : 960;
        std::size_t bad = 0;
        for (std::size_t p = 0; p < n; ++p) {
          const double v = line[channel * n + p];
          bad += v < low || v > high ? 1 : 0;
        }
        if (bad > n * 5 / 100) {
          failures.push_back(std::string(kNames[lit]) + " / " + kNames[channel]);
        }
      }
    }
  }
  return failures;
}

TEST(ImagingChecks, GoodScannerPassesConnectionAndLedResponseChecks) {
  sim::ImagingModel model;
  EXPECT_EQ(CheckSensorConnection(model), "");
  EXPECT_TRUE(CmosCheck(model).empty());
}

TEST(ImagingChecks, FaultsAreFoundByTheChecks) {
  {
    sim::ImagingModel model;
    sim::Faults f;
    f.deadLed[0][1] = true;  // front green
    model.SetFaults(f);
    EXPECT_EQ(CheckSensorConnection(model), "Front Image sensor connect check error.");
    // The lamp adjustment cannot light the green plane and drives the front
    // gain up; the check reports the dead channel among others.
    const auto failures = CmosCheck(model);
    EXPECT_NE(std::find(failures.begin(), failures.end(), "Front Green / Front Green"), failures.end());
    for (const auto& failure : failures) {
      EXPECT_EQ(failure.rfind("Front", 0), 0u) << failure << ": the back side is good";
    }
  }
  {
    sim::ImagingModel model;
    sim::Faults f;
    f.sensorDisconnected[1] = true;
    model.SetFaults(f);
    EXPECT_EQ(CheckSensorConnection(model), "Back Image sensor connect check error.");
    CaptureSettings s = AdjustedSettings(600, 1);
    EXPECT_EQ(Max(Split(Capture(model, s, kWhiteRead), s)[0][1]), 0.0) << "a disconnected sensor reads 0";
    // The offset formula turns the zero dark level into a negative offset.
    EXPECT_EQ(SensorAdjustment(model, s).error, "Adjustment failed.");
  }
  {
    sim::ImagingModel model;
    sim::Faults f;
    f.glassCovered[0] = true;
    model.SetFaults(f);
    EXPECT_EQ(CheckSensorConnection(model), "Front Image sensor connect check error.");
  }
  {
    sim::ImagingModel model;
    sim::Faults f;
    f.deadLed[1][2] = true;  // back blue
    model.SetFaults(f);
    CaptureSettings s;
    s.resolution = 600;
    s.planes = 3;
    EXPECT_EQ(SensorAdjustment(model, s).error, "White Level Error - Back");
  }
}

struct SequenceCase {
  int resolution;
  int planes;
};

class ImagingSensorSequence : public ::testing::TestWithParam<SequenceCase> {};

// The iterative sequence: LED adjustment at gain 1, offset-gain-offset, bit
// adjustment with its black and white checks.
TEST_P(ImagingSensorSequence, SucceedsWithinItsLimits) {
  const SequenceCase c = GetParam();
  sim::ImagingModel model;
  CaptureSettings s;
  s.resolution = c.resolution;
  s.planes = c.planes;
  const IterativeResult r = SensorAdjustment(model, s);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.gainLoopPasses, 2) << "the gain loop ends at its second pass";
  for (int side = 0; side < 2; ++side) {
    EXPECT_GT(r.adjustedLed[side][1], 50) << "green";
    EXPECT_LT(r.adjustedLed[side][1], 8191) << "green";
    EXPECT_GE(s.gain[side], 35);
    EXPECT_LE(s.gain[side], 255);
  }
}

INSTANTIATE_TEST_SUITE_P(ResolutionsAndModes, ImagingSensorSequence,
                         ::testing::Values(SequenceCase{600, 3}, SequenceCase{600, 1}, SequenceCase{300, 3},
                                           SequenceCase{300, 1}));

// The LED search compares the brightest lit pixel with the darkest dark
// pixel; small targets need a flat dark line.
TEST(ImagingSensor, DarkLineIsFlatAtGainZero) {
  for (const int resolution : {300, 600}) {
    sim::ImagingModel model;
    CaptureSettings s;
    s.resolution = resolution;
    s.planes = 1;
    const auto dark = Split(Capture(model, s, kDarkRead), s);
    for (int side = 0; side < 2; ++side) {
      EXPECT_LE(Max(dark[0][side]) - Min(dark[0][side]), 2.0) << resolution << " dpi side " << side;
    }
  }
}

TEST(ImagingSensor, GrayLedSearchReachesTheSmallRedTarget) {
  for (const int resolution : {300, 600}) {
    sim::ImagingModel model;
    CaptureSettings s;
    s.resolution = resolution;
    s.planes = 1;
    const IterativeResult r = AdjustLed(model, s);
    ASSERT_EQ(r.error, "");
    s.led = {};
    for (int side = 0; side < 2; ++side) {
      s.led[side][0] = r.adjustedLed[side][0];
    }
    const auto lit = Split(Capture(model, s, kWhiteRead), s);
    for (int side = 0; side < 2; ++side) {
      const double level = Max(lit[0][side]) - r.darkMinimum[side];
      const double target = r.ledTarget[side][0];
      EXPECT_NEAR(level, target, 0.05 * target) << resolution << " dpi side " << side;
    }
  }
}

TEST(ImagingSensor, DarkExcessRaisesOneSidesDarkLevel) {
  sim::ImagingModel model;
  CaptureSettings s = AdjustedSettings(600, 1);
  const auto before = Split(Capture(model, s, kDarkRead), s);
  sim::Faults f;
  f.darkExcess[1] = 500.0f;
  model.SetFaults(f);
  const auto after = Split(Capture(model, s, kDarkRead), s);
  EXPECT_NEAR(Mean(after[0][0]), Mean(before[0][0]), 1.0);
  EXPECT_NEAR(Mean(after[0][1]) - Mean(before[0][1]), 500.0 * sim::afe::Amplification(s.gain[1]), 3.0);
  f.darkExcess[1] = 4000.0f;
  model.SetFaults(f);
  EXPECT_EQ(Min(Split(Capture(model, s, kWhiteRead), s)[0][1]), 4095.0) << "the dark level alone saturates";
}

TEST(ImagingSensor, ExpectedLineIsWhatACaptureAverages) {
  sim::ImagingModel model;
  CaptureSettings s = AdjustedSettings(300, 3);
  s.lines = 16;
  const auto lines = CaptureRaw(model, s, kWhiteRead);
  ASSERT_EQ(lines.size(), 16u);
  sim::ScanFormat format;
  format.sides = 2;
  format.planes = 3;
  format.width = 2808;
  const double noise = model.ReadNoiseDeviation(format);
  EXPECT_NEAR(noise, sim::afe::Amplification(115) * 0.4, 0.05);
  for (int side = 0; side < 2; ++side) {
    for (int plane = 0; plane < 3; ++plane) {
      const auto expected = model.ExpectedLine(format, 300, side == 0 ? sim::Side::Front : sim::Side::Back, plane, true,
                                               {sim::scene::Surface::FarReference, sim::Media::PlainPaper});
      for (int x = 0; x < 2808; x += 7) {
        double mean = 0;
        for (const auto& line : lines) {
          mean += line[(plane * 2 + side) * 2808 + x];
        }
        mean /= 16.0;
        // Rounding of the template (0.5), and four deviations of a 16-line mean.
        EXPECT_NEAR(mean, std::clamp(expected[x], 0.0, 4095.0), 0.75 + 4 * noise / std::sqrt(16.0))
            << side << plane << x;
      }
    }
  }
}

TEST(ImagingSensor, NoiseIsSeededPerLine) {
  CaptureSettings s = AdjustedSettings(300, 1, false);
  s.lines = 4;
  sim::ImagingModel a(7);
  sim::ImagingModel b(7);
  const auto la = CaptureRaw(a, s, kWhiteRead);
  const auto lb = CaptureRaw(b, s, kWhiteRead);
  EXPECT_EQ(la, lb) << "the same seed gives the same scanner and the same noise";
  EXPECT_NE(la[0], la[1]) << "lines differ by their noise";
  double spread = 0;
  for (std::size_t x = 0; x < la[0].size(); ++x) {
    spread += std::abs(static_cast<int>(la[0][x]) - static_cast<int>(la[1][x]));
  }
  EXPECT_LT(spread / static_cast<double>(la[0].size()), 6.0) << "small noise";
  sim::ImagingModel other(8);
  EXPECT_NE(CaptureRaw(other, s, kWhiteRead)[0], la[0]);
}

TEST(ImagingSensor, FactoryLightAdjustPageGivesAUsableImage) {
  // Before any sensor setting page the page scans use the gray values of
  // the light adjustment page; the factory page gives paper near 215.
  sim::ImagingModel model;
  model.LoadFeeder(sim::Media::PlainPaper, 1);
  ASSERT_TRUE(model.ApplyWindowPage(WindowPage(0, 600, 600, 5616, 20, 1, 8, 16)).accepted);
  const std::uint8_t ids[] = {0};
  ASSERT_EQ(model.StartScan(ids), sim::StartStatus::Started);
  const auto data = ReadAll(model);
  ASSERT_EQ(data.size(), 20u * 5616);
  // Position 900 of segment 1 (front, simplex: groups of segment 2, 1, 3).
  EXPECT_NEAR(data[10 * 5616 + 3 * 900 + 1], 215, 12);
}

}  // namespace
}  // namespace imagingtest
