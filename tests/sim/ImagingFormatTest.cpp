// Line format of the imaging model: 12-bit packing, read-out orders, dummy
// pixels, the end of the data, and the 8-bit page layouts.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "ImagingHarness.h"
#include "sim/imaging/ScanFormat.h"

namespace imagingtest {
namespace {

TEST(ImagingPacking, UnpacksTheDocumentedExampleAndOddCounts) {
  const std::uint16_t samples[] = {0x234, 0xAB1, 0xFFF};
  std::uint8_t out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  // Two 12-bit samples go into 4 bytes. 0x34 is the low byte of 0x234, 0x12 puts the low nibble 1
  // of 0xAB1 above the top nibble 2 of 0x234, and 0xAB is the rest of 0xAB1; 24 bits are padded to
  // 32.
  sim::PackPlaneLine(samples, 2, 12, out, 4);
  EXPECT_EQ(out[0], 0x34);
  EXPECT_EQ(out[1], 0x12);
  EXPECT_EQ(out[2], 0xAB);
  EXPECT_EQ(out[3], 0x00) << "padding to 16 bits is zero";
  // Three samples take 36 bits, rounded up to 48: six bytes.
  sim::PackPlaneLine(samples, 3, 12, out, 6);
  const auto back = Expand12(out, 3);
  EXPECT_EQ(back, (std::vector<std::uint16_t>{0x234, 0xAB1, 0xFFF}));
  // The sixth byte is the padding of the 48-bit group.
  EXPECT_EQ(out[5], 0x00);
}

TEST(ImagingPacking, WordPathAndPairPathAgreeOnLongLines) {
  std::vector<std::uint16_t> samples(1001);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The multiply spreads the values and the mask keeps them inside 12 bits.
    samples[i] = static_cast<std::uint16_t>((i * 2654435761u) & 0xFFF);
  }
  // An odd count: 1001 × 12 = 12012 bits, which rounds up to whole 16-bit words as 1502 bytes.
  const std::size_t bytes = (samples.size() * 12 + 15) / 16 * 2;
  std::vector<std::uint8_t> packed(bytes, 0xEE);
  sim::PackPlaneLine(samples.data(), samples.size(), 12, packed.data(), bytes);
  // The packed line must expand back to exactly the input samples.
  EXPECT_EQ(Expand12(packed.data(), samples.size()), samples);
}

TEST(ImagingReadout, DuplexSixSegmentOrderMatchesTheSensorTable) {
  // W = 6 (k = 2): groups a and b; segment 1 holds (b6, a6), segment 2 (b3, a3),
  // segment 3 (b5, a5), segment 4 (b2, a2), segment 5 (b4, a4), segment 6 (b1, a1).
  sim::ScanFormat f;
  f.sides = 2;
  f.width = 6;
  f.order = sim::SampleOrder::DuplexSegments;
  const auto stream = sim::BuildStream(f);
  ASSERT_EQ(stream.size(), 12u);
  // Output position (front 0..5, back 6..11) of every stream sample.
  std::vector<int> where;
  for (const auto& slot : stream) {
    where.push_back(slot.side * 6 + slot.pixel);
  }
  // a1..a6 = stream 0..5, b1..b6 = stream 6..11.
  const std::vector<int> expected = {11, 7, 3, 9, 5, 1, 10, 6, 2, 8, 4, 0};
  // Reading the table: stream 0 (a1) goes to 11, the last back pixel, and stream 11 (b6) goes to
  // 0, the first front pixel.
  EXPECT_EQ(where, expected);
  // The harness's independent unpacking agrees with the model's order.
  std::vector<std::uint16_t> tagged(12);
  std::iota(tagged.begin(), tagged.end(), 1);
  std::vector<std::uint8_t> packed(18);
  // Tags 1 to 12 pack into 12 × 12 / 8 = 18 bytes; the harness must then put tag k where the
  // model's order puts it.
  sim::PackPlaneLine(tagged.data(), 12, 12, packed.data(), 18);
  const auto pixels = ExpandDuplexLine(packed.data(), 12);
  for (std::size_t k = 0; k < 12; ++k) {
    EXPECT_EQ(pixels[where[k]], tagged[k]);
  }
}

TEST(ImagingReadout, EveryOrderCoversEachPixelOnce) {
  for (const auto order : {sim::SampleOrder::Pixel, sim::SampleOrder::DuplexSegments, sim::SampleOrder::Readout8}) {
    for (const int sides : {1, 2}) {
      // Duplex segment order is only built for two sides.
      if (order == sim::SampleOrder::DuplexSegments && sides == 1) {
        continue;
      }
      sim::ScanFormat f;
      f.sides = sides;
      f.planes = 3;
      f.width = 2808;
      f.order = order;
      std::set<std::tuple<int, int, int>> seen;
      for (const auto& slot : sim::BuildStream(f)) {
        // A failed insert would mean one pixel of one plane and side appears twice in the stream.
        EXPECT_TRUE(seen.insert({slot.side, slot.plane, slot.pixel}).second);
      }
      // With no repeats, a set the size of SamplesPerLine means every pixel appears.
      EXPECT_EQ(seen.size(), f.SamplesPerLine()) << static_cast<int>(order) << " sides " << sides;
    }
  }
}

struct DummyCase {
  int resolution;
  bool duplex;
  int planes;
};

class ImagingDummyPixels : public ::testing::TestWithParam<DummyCase> {};

// Dummy pixels read the dark level while the image pixels see the lit far
// reference; their positions are those the capture removes.
TEST_P(ImagingDummyPixels, SitAtTheRemovedPositions) {
  const DummyCase c = GetParam();
  sim::ImagingModel model;
  const CaptureSettings s = AdjustedSettings(c.resolution, c.planes, c.duplex);
  const auto lines = CaptureRaw(model, s, kWhiteRead);
  ASSERT_EQ(lines.size(), 8u);
  const int w = s.Width();
  ASSERT_EQ(w, c.resolution == 600 ? 5616 : 2808);
  // scale maps an x at 300 dpi onto its 600-dpi position, so one set of dummy ranges serves both
  // resolutions.
  const int scale = 600 / c.resolution;
  const auto isDummy = [&](int x) {
    const int p = x * scale;
    // At 600 dpi the ranges hold 22 + 468 + 22 = 512 pixels; at 300 dpi, x < 11, 936 to 1169 and x
    // ≥ 2797 give 11 + 234 + 11 = 256.
    return p < 22 || (p >= 1872 && p < 2340) || p >= 5594;
  };
  // Each part is one plane of one side and takes w samples of the raw line.
  for (int part = 0; part < s.planes * s.Sides(); ++part) {
    int dummies = 0;
    for (int x = 0; x < w; ++x) {
      double mean = 0;
      for (const auto& line : lines) {
        mean += line[part * w + x];
      }
      // Each position is averaged over the eight lines before it is compared with the dark and lit
      // limits.
      mean /= static_cast<double>(lines.size());
      if (isDummy(x)) {
        ++dummies;
        EXPECT_LT(mean, 100) << "part " << part << " x " << x;
      } else {
        EXPECT_GT(mean, 1500) << "part " << part << " x " << x;
      }
    }
    // 512 / scale dummies per part; removing them leaves 5616 - 512 = 5104 or 2808 - 256 = 2552
    // pixels, which the capture below checks.
    EXPECT_EQ(dummies, 512 / scale);
  }
  // After the removal every side-plane holds the image width.
  EXPECT_EQ(Capture(model, s, kWhiteRead).size(),
            static_cast<std::size_t>(s.planes * s.Sides() * (c.resolution == 600 ? 5104 : 2552)));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImagingDummyPixels,
                         ::testing::Values(DummyCase{600, false, 1}, DummyCase{600, true, 1}, DummyCase{600, true, 3},
                                           DummyCase{300, false, 3}, DummyCase{300, true, 1}, DummyCase{300, true, 3}));

TEST(ImagingReadout, PixelOrderInterleavesColoursPerPixel) {
  sim::ImagingModel model;
  CaptureSettings s;
  s.resolution = 300;
  s.duplex = false;
  s.rgb = 32;
  s.gain = {114, 0};
  s.offset = {15, 0};
  // Only the front red LED is on, so at an image pixel the first of each three samples is lit and
  // the other two stay dark.
  s.led[0] = {620, 0, 0};  // red only: every third sample is lit
  const auto lines = CaptureRaw(model, s, kWhiteRead);
  ASSERT_FALSE(lines.empty());
  const auto& line = lines.front();
  const int x = 1400;  // an image pixel
  EXPECT_GT(line[3 * x], 1500);
  EXPECT_LT(line[3 * x + 1], 200);
  EXPECT_LT(line[3 * x + 2], 200);
}

TEST(ImagingReadBlock, DataEndWithAShortReadAndDoNotDependOnTheBlockSize) {
  CaptureSettings s = AdjustedSettings(300, 3);
  s.lines = 5;
  std::vector<std::uint8_t> reference;
  // Block sizes of 1 MiB, 1000 bytes and one line must all give the same bytes, each from a fresh
  // model set up the same way.
  for (const std::size_t block : {std::size_t{1} << 20, std::size_t{1000}, s.LineBytes()}) {
    sim::ImagingModel model;
    ASSERT_TRUE(model.ApplyModePage(ScanModePage(true, false)).accepted);
    for (std::uint8_t id = 0; id < 2; ++id) {
      ASSERT_TRUE(model.ApplyWindowPage(WindowPage(id, 300, 300, 2808, 5, 3, 12, 16)).accepted);
    }
    ASSERT_TRUE(model.ApplySensorPage(SensorPage(s)).accepted);
    const std::uint8_t ids[] = {kWhiteRead, kWhiteRead};
    ASSERT_EQ(model.StartScan(ids), sim::StartStatus::Started);
    // Before the first read, the whole scan of 5 lines is still to come.
    EXPECT_EQ(model.RemainingBytes(), 5 * s.LineBytes());
    const auto data = ReadAll(model, block);
    EXPECT_EQ(data.size(), 5 * s.LineBytes());
    EXPECT_FALSE(model.ScanActive());
    std::vector<std::uint8_t> more(16);
    // Once the data are drained the scan is no longer active, and a further read returns 0 bytes.
    EXPECT_EQ(model.ReadImageBlock(more), 0u) << "a read after the end gives nothing";
    if (reference.empty()) {
      reference = data;
    } else {
      EXPECT_EQ(data, reference) << "block size " << block;
    }
  }
}

TEST(ImagingReadBlock, ExactMultipleEndsWithAnEmptyRead) {
  sim::ImagingModel model;
  ASSERT_TRUE(model.ApplyWindowPage(WindowPage(0, 600, 600, 5616, 2, 1, 12, 16)).accepted);
  const std::uint8_t ids[] = {kDarkRead};
  ASSERT_EQ(model.StartScan(ids), sim::StartStatus::Started);
  // 5616 × 12 / 8 = 8424 bytes per line, so the two-line buffer takes the whole scan in one read.
  const std::size_t line = 5616 * 12 / 8;
  std::vector<std::uint8_t> buffer(2 * line);
  EXPECT_EQ(model.ReadImageBlock(buffer), buffer.size());
  EXPECT_EQ(model.RemainingBytes(), 0u);
  // Filling the buffer exactly does not end the scan; only the next read, which returns 0, does.
  EXPECT_TRUE(model.ScanActive()) << "the end is not reported yet";
  EXPECT_EQ(model.ReadImageBlock(buffer), 0u);
  EXPECT_FALSE(model.ScanActive());
}

TEST(ImagingSetup, RejectsWhatTheScannerCannotScan) {
  sim::ImagingModel model;
  const std::uint8_t one[] = {kWhiteRead};
  EXPECT_EQ(model.StartScan(one), sim::StartStatus::InvalidSetup) << "no window";
  // Wider than the sensor.
  ASSERT_TRUE(model.ApplyWindowPage(WindowPage(0, 300, 300, 2811, 8, 1, 12, 16)).accepted);
  // 2811 pixels is wider than the 2808-pixel 300-dpi width the other cases here use.
  EXPECT_EQ(model.StartScan(one), sim::StartStatus::InvalidSetup);
  // 1-bit data is not offered.
  ASSERT_TRUE(model.ApplyWindowPage(WindowPage(0, 300, 300, 2808, 8, 1, 1, 16)).accepted);
  EXPECT_EQ(model.StartScan(one), sim::StartStatus::InvalidSetup);
  // Duplex segment order needs a width divisible by three.
  ASSERT_TRUE(model.ApplyWindowPage(WindowPage(0, 300, 300, 2800, 8, 1, 12, 16)).accepted);
  const std::uint8_t two[] = {kWhiteRead, kWhiteRead};
  // Width 2800 is not divisible by three, so a start with two identifiers, which uses the duplex
  // segment order, is refused.
  EXPECT_EQ(model.StartScan(two), sim::StartStatus::InvalidSetup);
  EXPECT_EQ(model.StartScan(one), sim::StartStatus::Started) << "simplex has no such limit";

  // A left edge far outside the sensor.
  auto far = WindowPage(0, 300, 300, 2808, 8, 1, 12, 16);
  // Setting bytes 14 to 17 to 0xFF puts the left edge far outside the sensor; the page is stored,
  // but the start is refused.
  std::fill(far.begin() + 14, far.begin() + 18, std::uint8_t{0xFF});
  ASSERT_TRUE(model.ApplyWindowPage(far).accepted);
  EXPECT_EQ(model.StartScan(one), sim::StartStatus::InvalidSetup);

  auto page = WindowPage(0, 300, 300, 2808, 8, 1, 12, 16);
  page[10] = 0;
  page[11] = 0;
  const auto rejected = model.ApplyWindowPage(page);
  EXPECT_FALSE(rejected.accepted);
  // A page can also be refused as it arrives, with badByte giving the offending offset, here 10.
  // Pages one byte short (51 bytes for a window, 39 for a sensor page) and a mode page with 0x33
  // at byte 4 are refused too.
  EXPECT_EQ(rejected.badByte, 10u);
  EXPECT_FALSE(model.ApplyWindowPage(std::vector<std::uint8_t>(51, 0)).accepted);
  EXPECT_FALSE(model.ApplySensorPage(std::vector<std::uint8_t>(39, 0)).accepted);
  auto mode = ScanModePage(true, false);
  mode[4] = 0x33;
  EXPECT_FALSE(model.ApplyModePage(mode).accepted);
}

TEST(ImagingSetup, KeepsPagesForReadBack) {
  sim::ImagingModel model;
  const auto mode = ScanModePage(true, true);
  ASSERT_TRUE(model.ApplyModePage(mode).accepted);
  CaptureSettings s;
  s.gain = {1, 2};
  s.offset = {3, 4};
  s.led = {{{5, 6, 7}, {8, 9, 10}}};
  const auto sensor = SensorPage(s);
  ASSERT_TRUE(model.ApplySensorPage(sensor).accepted);
  const sim::ScanSetup setup = model.Setup();
  // Setup returns the stored pages, whose leading bytes match what was sent; the flags and analog
  // values come from them, so back LED 3 is 10 and back offset 2 is 4.
  EXPECT_TRUE(std::equal(mode.begin(), mode.end(), setup.ScanModePage().begin()));
  EXPECT_TRUE(std::equal(sensor.begin(), sensor.end(), setup.SensorPage().begin()));
  EXPECT_TRUE(setup.DuplexRequested());
  EXPECT_TRUE(setup.EndAtPaperEnd());
  EXPECT_EQ(setup.Analog(sim::Side::Back).led[2], 10);
  EXPECT_EQ(setup.Analog(sim::Side::Back).offset[1], 4);

  // A firmware restart forgets the pages but keeps the light adjustment page.
  auto light = sim::ImagingModel::FactoryLightAdjustPage();
  light[0] = 0x01;
  light[1] = 0x23;
  // Bytes 0 and 1 of the light adjustment page, 0x01 and 0x23, give the value 0x0123 that is
  // checked after the reset.
  ASSERT_TRUE(model.ApplyLightAdjustPage(light).accepted);
  ASSERT_TRUE(model.ApplyWindowPage(WindowPage(0, 300, 300, 2808, 8, 1, 12, 16)).accepted);
  // ResetSetup drops the windows, the mode page and the sensor page but keeps the light adjustment
  // page.
  model.ResetSetup();
  const sim::ScanSetup reset = model.Setup();
  EXPECT_FALSE(reset.Window(0).defined);
  EXPECT_FALSE(reset.DuplexRequested());
  EXPECT_FALSE(reset.SensorPageReceived());
  EXPECT_EQ(reset.Analog(sim::Side::Front).led[0], 0x0123) << "the light adjustment page's gray LEDs apply again";
}

TEST(ImagingPageData, PageConverterLayoutGivesAContinuousImage) {
  for (const int resolution : {300, 600}) {
    for (const bool duplex : {false, true}) {
      sim::ImagingModel model;
      model.LoadFeeder(sim::Media::PlainPaper, 1);
      const int width = 5616 * resolution / 600;
      ASSERT_TRUE(model.ApplySensorPage(SensorPage(AdjustedSettings(resolution, 1))).accepted);
      ASSERT_TRUE(model.ApplyModePage(ScanModePage(duplex, false)).accepted);
      for (std::uint8_t id = 0; id < 2; ++id) {
        ASSERT_TRUE(model.ApplyWindowPage(WindowPage(id, resolution, resolution, width, 40, 1, 8, 16)).accepted);
      }
      // One identifier for simplex, and {0, 1} for duplex.
      const std::vector<std::uint8_t> ids(duplex ? 2 : 1, 0);
      std::vector<std::uint8_t> idBytes = ids;
      if (duplex) {
        idBytes[1] = 1;
      }
      ASSERT_EQ(model.StartScan(idBytes), sim::StartStatus::Started);
      const auto image = ConvertPage(ReadAll(model), width, duplex, resolution);
      ASSERT_EQ(image.size(), 40u);
      const int side = resolution == 600 ? 5104 : 2552;
      ASSERT_EQ(image[20].size(), static_cast<std::size_t>(side * (duplex ? 2 : 1)));
      // The sheet covers all but about 0.12 inch at either edge.
      const int margin = resolution / 8 + 4;
      // The margin is 300 / 8 + 4 = 41 pixels at 300 dpi and 600 / 8 + 4 = 79 at 600.
      for (int s = 0; s < (duplex ? 2 : 1); ++s) {
        for (int x = margin; x < side - margin; ++x) {
          // Row 20 is mid-page; the sides follow one another, each side pixels wide.
          const int v = image[20][s * side + x];
          EXPECT_GE(v, 200) << resolution << " dpi side " << s << " x " << x;
          EXPECT_LE(v, 230) << resolution << " dpi side " << s << " x " << x;
        }
      }
    }
  }
}

TEST(ImagingPageData, FilterModeThreeDeliversTheSensorReadoutOrder) {
  sim::ImagingModel model;
  model.LoadFeeder(sim::Media::PlainPaper, 1);
  ASSERT_TRUE(model.ApplySensorPage(SensorPage(AdjustedSettings(300, 1))).accepted);
  ASSERT_TRUE(model.ApplyModePage(ScanModePage(true, false)).accepted);
  ASSERT_TRUE(model.ApplyModePage(FilterPage(3)).accepted);
  for (std::uint8_t id = 0; id < 2; ++id) {
    ASSERT_TRUE(model.ApplyWindowPage(WindowPage(id, 300, 300, 2808, 10, 1, 8, 16)).accepted);
  }
  const std::uint8_t ids[] = {0, 1};
  ASSERT_EQ(model.StartScan(ids), sim::StartStatus::Started);
  const auto data = ReadAll(model);
  // Duplex 8-bit at 300 dpi gives lines of 2 × 2808 = 5616 bytes.
  ASSERT_EQ(data.size(), 10u * 5616);
  // Groups of six go to (front 3, front 1, back 2, front 2, back 3, back 1),
  // last pixel first; what comes out is the raw level divided by 16.
  const int k = 936;
  std::vector<int> front(2808);
  std::vector<int> back(2808);
  const std::uint8_t* line = data.data() + 5 * 5616;
  for (int g = 0; g < k; ++g) {
    const int p = k - 1 - g;
    const std::uint8_t* s = line + 6 * g;
    front[2 * k + p] = s[0];
    front[p] = s[1];
    back[k + p] = s[2];
    front[k + p] = s[3];
    back[2 * k + p] = s[4];
    back[p] = s[5];
  }
  for (const auto* side : {&front, &back}) {
    // x = 5, 1000 and 2805 fall in the 300-dpi dummy ranges (below 11, 936 to 1169, and from
    // 2797), where the raw dark level divided by 16 stays under 8.
    EXPECT_LT((*side)[5], 8) << "dummy pixel";
    EXPECT_LT((*side)[1000], 8) << "dummy pixel of the second chip";
    EXPECT_GT((*side)[1400], 100) << "paper";
    EXPECT_LT((*side)[1400], 255);
    EXPECT_LT((*side)[2805], 8) << "dummy pixel";
  }
}

}  // namespace
}  // namespace imagingtest
