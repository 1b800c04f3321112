/*
 * Builds the set-up pages a scan needs, runs scans on the imaging model and turns the read bytes
 * back into per-pixel values, then runs adjustment procedures on top of those captures. The data
 * path is: settings, then the page builders, then CaptureRaw (which applies the pages, scans,
 * reads and unpacks), then Capture (which averages lines and drops dummy pixels), then Split, Min
 * and Max. Each adjustment function changes the CaptureSettings it is passed and calls Capture
 * again. Every capture re-sends all pages, so the model always reflects the settings as they stand
 * at that call.
 */
#include "ImagingHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace imagingtest {

namespace {

// Writes the low 16 bits of v in big-endian order and drops higher bits; for example, 44 gives the
// bytes 0x00, 0x2C.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, int v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

// Writes big-endian: i = 0 shifts by 24, so the most significant byte lands at `at`.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  }
}

// The dummy-pixel runs of the capture: remove, keep, remove, keep, remove.
std::vector<int> DummyRuns(int resolution) {
  // The runs add up to the default width at each resolution. At 600 dpi, 22+1850+468+3254+22 =
  // 5616 and 1850+3254 = 5104 are kept. At 300 dpi, the totals are 2808 and 2552. Any other
  // resolution gets no runs, so Capture returns its averages unfiltered.
  if (resolution == 600) {
    return {22, 1850, 468, 3254, 22};
  }
  if (resolution == 300) {
    return {11, 925, 234, 1627, 11};
  }
  return {};
}

}  // namespace

CaptureSettings AdjustedSettings(int resolution, int planes, bool duplex) {
  CaptureSettings s;
  s.resolution = resolution;
  s.planes = planes;
  s.duplex = duplex;
  // Gain and LED defaults depend only on whether the capture is three-plane; offset is the same
  // for both cases.
  s.gain = planes == 3 ? std::array<int, 2>{114, 116} : std::array<int, 2>{116, 118};
  s.offset = {15, 15};
  s.led = planes == 3 ? std::array<std::array<int, 3>, 2>{{{1087, 1250, 1125}, {1138, 1286, 1171}}}
                      : std::array<std::array<int, 3>, 2>{{{360, 415, 374}, {378, 428, 389}}};
  // At 300 dpi every LED value is halved with integer division; for example, 1087 becomes 543.
  if (resolution == 300) {
    for (auto& side : s.led) {
      for (int& v : side) {
        v /= 2;
      }
    }
  }
  return s;
}

int CaptureSettings::Width() const {
  // An explicit width wins. Otherwise 5616 is scaled by resolution, so 300 dpi gives 2808 and 200
  // dpi gives 1872.
  return width > 0 ? width : 5616 * resolution / 600;
}

std::size_t CaptureSettings::LineBytes() const {
  // Bits for all sides of one plane are rounded up to a whole 16-bit multiple and then converted
  // to bytes. For example, at 600 dpi, duplex, 12 bits: 2*12*5616 = 134784 bits, which is 16848
  // bytes, so 50544 bytes for three planes.
  const std::size_t bitsPerPlane = static_cast<std::size_t>(Sides()) * bits * Width();
  return planes * ((bitsPerPlane + 15) / 16 * 16 / 8);
}

std::vector<std::uint8_t> WindowPage(std::uint8_t id, int xres, int yres, int widthPx, int lengthLines, int planes,
                                     int bits, int rgb, int leftPx, int topLines) {
  std::vector<std::uint8_t> page(52, 0);
  Put16(page, 6, 44);
  page[8] = id;
  Put16(page, 10, xres);
  Put16(page, 12, yres);
  // Position and size are rescaled as value*1200/resolution with truncation; for example, 5616 px
  // at 600 dpi becomes 11232.
  Put32(page, 14, static_cast<std::uint32_t>(leftPx * 1200 / xres));
  Put32(page, 18, static_cast<std::uint32_t>(topLines * 1200 / yres));
  Put32(page, 22, static_cast<std::uint32_t>(widthPx * 1200 / xres));
  Put32(page, 26, static_cast<std::uint32_t>(lengthLines * 1200 / yres));
  // Byte 33 takes 5 for three planes and 2 for anything else.
  page[33] = planes == 3 ? 5 : 2;
  page[34] = static_cast<std::uint8_t>(bits);
  page[37] = static_cast<std::uint8_t>(rgb);
  page[38] = 0x10;
  return page;
}

std::vector<std::uint8_t> ScanModePage(bool duplex, bool endAtPaperEnd) {
  std::vector<std::uint8_t> page(20, 0);
  page[4] = 0x32;
  page[5] = 0x0E;
  // Byte 6 is 2 for duplex and 0 for simplex. Byte 10 gets 0x20 only when endAtPaperEnd is set.
  page[6] = duplex ? 2 : 0;
  page[7] = 0x01;
  page[10] = endAtPaperEnd ? 0x20 : 0x00;
  return page;
}

std::vector<std::uint8_t> FilterPage(std::uint8_t filterMode) {
  std::vector<std::uint8_t> page(20, 0);
  page[4] = 0x36;
  page[5] = 0x0E;
  page[7] = filterMode;
  return page;
}

std::vector<std::uint8_t> SensorPage(const CaptureSettings& s) {
  // The page has two 20-byte halves: side 0 starts at byte 0 and side 1 at byte 20. Each half
  // holds bytes 0-2 segment gain, byte 3 channel gain, bytes 4-6 segment offset, byte 7 channel
  // offset, bytes 8-13 the LEDs and bytes 14-19 the opposite LEDs. Gains and offsets are cut to 8
  // bits, so 300 would be sent as 44. LEDs are sent as 16-bit big-endian values.
  std::vector<std::uint8_t> page(40, 0);
  for (int side = 0; side < 2; ++side) {
    const std::size_t base = side * 20;
    for (int seg = 0; seg < 3; ++seg) {
      page[base + seg] = static_cast<std::uint8_t>(s.gain[side]);
      page[base + 4 + seg] = static_cast<std::uint8_t>(s.offset[side]);
    }
    page[base + 3] = static_cast<std::uint8_t>(s.channelGain[side]);
    page[base + 7] = static_cast<std::uint8_t>(s.channelOffset[side]);
    for (int c = 0; c < 3; ++c) {
      Put16(page, base + 8 + 2 * c, s.led[side][c]);
      Put16(page, base + 14 + 2 * c, s.oppositeLed[side][c]);
    }
  }
  return page;
}

std::vector<std::uint8_t> ReadAll(sim::ImagingModel& model, std::size_t block) {
  std::vector<std::uint8_t> all;
  std::vector<std::uint8_t> buffer(block);
  // The loop stops at the first read shorter than the block. When the data is an exact multiple of
  // the block, one extra read returning 0 ends it.
  for (;;) {
    const std::size_t got = model.ReadImageBlock(buffer);
    all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    if (got < block) {
      break;
    }
  }
  return all;
}

std::vector<std::uint16_t> Expand12(const std::uint8_t* data, std::size_t count) {
  std::vector<std::uint16_t> out(count);
  // Each 3 bytes hold two 12-bit samples. The first is byte 0 plus the low nibble of byte 1 as its
  // high bits; the second is the high nibble of byte 1 plus byte 2 shifted up 4. For example, 0x34
  // 0x12 0xAB gives 0x234 and 0xAB1. For an odd count, the last sample uses only its first two
  // bytes.
  for (std::size_t i = 0; i < count; i += 2) {
    const std::uint8_t* b = data + i / 2 * 3;
    out[i] = static_cast<std::uint16_t>(b[0] + 256 * (b[1] % 16));
    if (i + 1 < count) {
      out[i + 1] = static_cast<std::uint16_t>(b[1] / 16 + 16 * b[2]);
    }
  }
  return out;
}

std::vector<std::uint16_t> ExpandDuplexLine(const std::uint8_t* data, std::size_t count) {
  const std::vector<std::uint16_t> samples = Expand12(data, count);
  // The samples form six equal segments of k = count/6. When count is not a multiple of 6, the
  // trailing samples are ignored and the tail of out stays 0.
  const std::size_t k = count / 6;
  std::vector<std::uint16_t> out(count);
  // Write positions of segments 1..6: the last pixel of each third of each side.
  std::array<std::size_t, 7> position{};
  for (std::size_t seg = 1; seg <= 6; ++seg) {
    position[seg] = seg * k - 1;
  }
  // Each group of six consecutive samples carries one pixel for each segment, in the segment order
  // 6, 4, 2, 5, 3, 1. For example, with count 12 (k = 2), group 0 writes samples 0..5 to out[11],
  // out[7], out[3], out[9], out[5] and out[1].
  constexpr std::array<int, 6> kGroup = {6, 4, 2, 5, 3, 1};
  for (std::size_t g = 0; g < k; ++g) {
    for (int i = 0; i < 6; ++i) {
      out[position[kGroup[i]]] = samples[g * 6 + i];
    }
    // Every segment is filled from its last pixel backwards, one pixel per group.
    for (std::size_t seg = 1; seg <= 6; ++seg) {
      --position[seg];
    }
  }
  return out;
}

std::vector<std::vector<std::uint16_t>> CaptureRaw(sim::ImagingModel& model, const CaptureSettings& s,
                                                   std::uint8_t readMode) {
  // The set-up order is: scan mode (never ending at paper end), filter 0, windows 0 and 1 with the
  // same geometry, then the sensor page. EXPECT failures are recorded but do not stop the capture.
  EXPECT_TRUE(model.ApplyModePage(ScanModePage(s.duplex, false)).accepted);
  EXPECT_TRUE(model.ApplyModePage(FilterPage(0)).accepted);
  for (std::uint8_t id = 0; id < 2; ++id) {
    EXPECT_TRUE(
        model.ApplyWindowPage(WindowPage(id, s.resolution, s.resolution, s.Width(), s.lines, s.planes, s.bits, s.rgb))
            .accepted);
  }
  EXPECT_TRUE(model.ApplySensorPage(SensorPage(s)).accepted);
  // StartScan gets one copy of readMode per side.
  const std::vector<std::uint8_t> ids(s.Sides(), readMode);
  EXPECT_EQ(model.StartScan(ids), sim::StartStatus::Started);
  const std::vector<std::uint8_t> data = ReadAll(model);
  const std::size_t lineBytes = s.LineBytes();
  const std::size_t planeBytes = lineBytes / s.planes;
  // Each plane holds sides*width samples, for example 2*5616 = 11232 at 600 dpi duplex.
  const std::size_t perPlane = static_cast<std::size_t>(s.Sides()) * s.Width();
  std::vector<std::vector<std::uint16_t>> lines;
  // Only whole lines are unpacked; trailing bytes shorter than a line are dropped.
  for (std::size_t at = 0; at + lineBytes <= data.size(); at += lineBytes) {
    std::vector<std::uint16_t> line;
    for (int plane = 0; plane < s.planes; ++plane) {
      // Within a line, the planes follow one another, each planeBytes long.
      const std::uint8_t* p = data.data() + at + plane * planeBytes;
      const std::vector<std::uint16_t> part =
          s.duplex && s.rgb == 16 ? ExpandDuplexLine(p, perPlane) : Expand12(p, perPlane);
      line.insert(line.end(), part.begin(), part.end());
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<double> Capture(sim::ImagingModel& model, const CaptureSettings& s, std::uint8_t readMode) {
  const auto lines = CaptureRaw(model, s, readMode);
  if (lines.empty()) {
    ADD_FAILURE() << "capture returned no lines";
    return {};
  }
  // Averages each pixel position over all lines, using the first line's length as the size.
  std::vector<double> sum(lines.front().size(), 0.0);
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      sum[i] += line[i];
    }
  }
  for (double& v : sum) {
    v /= static_cast<double>(lines.size());
  }
  const std::vector<int> runs = DummyRuns(s.resolution);
  if (runs.empty()) {
    return sum;
  }
  std::vector<double> kept;
  const int w = s.Width();
  // The average is cut into planes*sides parts of width w. In each part, remove starts true, so
  // the runs drop, keep, drop, keep, drop in turn.
  for (std::size_t part = 0; part < sum.size() / w; ++part) {
    std::size_t at = part * w;
    bool remove = true;
    for (const int run : runs) {
      if (!remove) {
        kept.insert(kept.end(), sum.begin() + static_cast<std::ptrdiff_t>(at),
                    sum.begin() + static_cast<std::ptrdiff_t>(at + run));
      }
      at += run;
      remove = !remove;
    }
  }
  return kept;
}

std::vector<std::vector<int>> ConvertPage(const std::vector<std::uint8_t>& data, int width, bool duplex,
                                          int resolution) {
  // The line is split into three segments of k = width/3 positions. Each line is sides*width bytes
  // rounded up to an even count.
  const int k = width / 3;
  const int sides = duplex ? 2 : 1;
  const std::size_t lineBytes = (static_cast<std::size_t>(sides) * width + 1) / 2 * 2;
  // The pairs are (first kept position, count) for segment indices 0, 1 and 2. At 600 dpi, k =
  // 1872, so segment 0 drops its first 22 positions, segment 2 drops its last 22, and
  // 1850+1404+1850 = 5104 remain. Any resolution other than 600 uses the 300 dpi table.
  const std::array<std::pair<int, int>, 3> kept =
      resolution == 600 ? std::array<std::pair<int, int>, 3>{{{22, 1850}, {0, 1404}, {0, 1850}}}
                        : std::array<std::pair<int, int>, 3>{{{11, 925}, {0, 702}, {0, 925}}};
  std::vector<std::vector<int>> image;
  for (std::size_t at = 0; at + lineBytes <= data.size(); at += lineBytes) {
    std::array<std::array<std::vector<int>, 3>, 2> seg;
    std::size_t b = at;
    for (int i = 0; i < k; ++i) {
      // The bytes for one position come in segment order 1, 0, 2; within each segment, side 0
      // comes before side 1.
      for (const int s : {1, 0, 2}) {
        for (int side = 0; side < sides; ++side) {
          const int v = data[b++];
          if (i >= kept[s].first && i < kept[s].first + kept[s].second) {
            seg[side][s].push_back(v);
          }
        }
      }
    }
    std::vector<int> row;
    // A row joins side 0's segments 0, 1, 2 and then side 1's.
    for (int side = 0; side < sides; ++side) {
      for (int s = 0; s < 3; ++s) {
        row.insert(row.end(), seg[side][s].begin(), seg[side][s].end());
      }
    }
    image.push_back(std::move(row));
  }
  return image;
}

std::vector<std::vector<std::vector<double>>> Split(const std::vector<double>& line, const CaptureSettings& s) {
  // Parts are laid out plane by plane, sides within each plane. Values past planes*sides*part are
  // ignored.
  const std::size_t part = line.size() / (s.planes * s.Sides());
  std::vector<std::vector<std::vector<double>>> out(s.planes, std::vector<std::vector<double>>(s.Sides()));
  for (int plane = 0; plane < s.planes; ++plane) {
    for (int side = 0; side < s.Sides(); ++side) {
      const auto from = line.begin() + static_cast<std::ptrdiff_t>((plane * s.Sides() + side) * part);
      out[plane][side].assign(from, from + static_cast<std::ptrdiff_t>(part));
    }
  }
  return out;
}

double Min(const std::vector<double>& v) {
  // Returns 0 for an empty vector, so Min and Max of nothing compare as 0.
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}
double Max(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// s is taken by value, so the plane and LED overrides stay local. Type 1 forces one plane and type
// 2 forces three; both light every LED at 8191 for the white capture. Any other type keeps the
// settings. Each side's level is the dark-subtracted maximum for one plane, or the smallest of the
// three plane maxima for three planes. planeMax is filled only for three planes, and sides beyond
// Sides() stay 0.
LevelResult MeasureLevels(sim::ImagingModel& model, CaptureSettings s, int type) {
  if (type == 1) {
    s.planes = 1;
  } else if (type == 2) {
    s.planes = 3;
  }
  const std::vector<double> dark = Capture(model, s, kDarkRead);
  if (type == 1 || type == 2) {
    for (auto& side : s.led) {
      side = {8191, 8191, 8191};
    }
  }
  std::vector<double> white = Capture(model, s, kWhiteRead);
  // The subtraction covers only the shorter of the two captures.
  for (std::size_t i = 0; i < white.size() && i < dark.size(); ++i) {
    white[i] -= dark[i];
  }
  const auto parts = Split(white, s);
  LevelResult r;
  for (int side = 0; side < s.Sides(); ++side) {
    if (s.planes == 3) {
      int smallest = std::numeric_limits<int>::max();
      for (int plane = 0; plane < 3; ++plane) {
        r.planeMax[side][plane] = static_cast<int>(Max(parts[plane][side]));
        smallest = std::min(smallest, r.planeMax[side][plane]);
      }
      r.level[side] = smallest;
    } else {
      r.level[side] = static_cast<int>(Max(parts[0][side]));
    }
  }
  return r;
}

void ModelOffsetAdjustment(sim::ImagingModel& model, CaptureSettings& s) {
  const std::vector<double> dark = Capture(model, s, kDarkRead);
  const auto parts = Split(dark, s);
  // Each side's dark level is its minimum over all planes; the new offset is then computed from
  // the current gain and offset. For example, with gain 0, offset 0 and level 500:
  // 351*490*156/262400 = 102. Truncation is toward zero and the result is clamped to 0..255.
  for (int side = 0; side < s.Sides(); ++side) {
    double level = std::numeric_limits<double>::max();
    for (int plane = 0; plane < s.planes; ++plane) {
      level = std::min(level, Min(parts[plane][side]));
    }
    const long long g = s.gain[side];
    const long long o = s.offset[side];
    const long long l = static_cast<long long>(level);
    const long long adjusted = (351 - g) * (l - 10) * 156 / (1200 * g + 262400) + o;
    s.offset[side] = static_cast<int>(std::clamp(adjusted, 0LL, 255LL));
  }
}

namespace {

int Interpolate(int x1, int y1, int x2, int y2, int y) {
  // Returns the x on the line through (x1,y1) and (x2,y2) at the given y. For example, (200,1000)
  // and (900,4000) at y 2500 gives 550. A y of 0 or a flat line gives 0.
  if (y == 0 || y1 == y2) {
    return 0;
  }
  return (x1 * y2 - y1 * x2 + y * (x2 - x1)) / (y2 - y1);
}

}  // namespace

void LightAdjustment(sim::ImagingModel& model, CaptureSettings& s) {
  const int planes = s.planes;
  // Measurements run with three planes, and the caller's plane count is restored before the LED
  // values are written. The type 1 saturation measurement forces one plane internally anyway; its
  // level sets the target at 75%.
  s.planes = 3;
  const LevelResult saturation = MeasureLevels(model, s, 1);
  std::array<int, 2> target{};
  for (int side = 0; side < 2; ++side) {
    target[side] = saturation.level[side] * 75 / 100;
  }
  // Two LED measurements, one at the reference values and one at 200 for each colour, give two
  // points per colour for Interpolate.
  const std::array<int, 3> reference =
      s.resolution == 300 ? std::array<int, 3>{450, 700, 500} : std::array<int, 3>{900, 1400, 1000};
  for (auto& side : s.led) {
    side = reference;
  }
  const LevelResult lit = MeasureLevels(model, s, 0);
  for (auto& side : s.led) {
    side = {200, 200, 200};
  }
  const LevelResult dim = MeasureLevels(model, s, 0);
  s.planes = planes;
  // A weight of 1365/4096, about one third, scales the target for a one-plane capture; three
  // planes use the full target.
  const int weight = planes == 3 ? 4096 : 1365;
  const int limit = s.resolution <= 300 ? 850 : 1700;
  for (int side = 0; side < 2; ++side) {
    int largest = 0;
    for (int c = 0; c < 3; ++c) {
      const int led =
          Interpolate(200, dim.planeMax[side][c], reference[c], lit.planeMax[side][c], target[side] * weight / 4096);
      s.led[side][c] = static_cast<std::uint16_t>(led);
      largest = std::max(largest, s.led[side][c]);
    }
    // If any colour exceeds the limit, all three are scaled together so the largest equals the
    // limit. For example, {2000,1500,1000} with limit 1700 becomes {1700,1275,850}.
    if (largest > limit) {
      for (int c = 0; c < 3; ++c) {
        s.led[side][c] = s.led[side][c] * limit / largest;
      }
    }
  }
}

void ModelGainAdjustment(sim::ImagingModel& model, CaptureSettings& s, int target) {
  const LevelResult levels = MeasureLevels(model, s, 0);
  for (int side = 0; side < 2; ++side) {
    const long long g = s.gain[side];
    const long long c = (3 * g + 656) * target;
    const long long b = (351 - g) * levels.level[side];
    // A zero denominator gives 255. For example, with gain 0, target 3000 and level 1500:
    // (351*1968000 - 656*526500)/(1968000 + 1579500) = 97. The result is clamped to 0..255.
    const long long gain = c + 3 * b == 0 ? 255 : (351 * c - 656 * b) / (c + 3 * b);
    s.gain[side] = static_cast<int>(std::clamp(gain, 0LL, 255LL));
  }
}

void AdjustLampAnapro(sim::ImagingModel& model, CaptureSettings& s) {
  // Starts from zero gain, offset and LEDs in duplex. The first offset pass sets the dark level
  // before the light is measured. The offset is recomputed at the end because its formula uses the
  // gain that ModelGainAdjustment has just changed.
  s.duplex = true;
  s.gain = {0, 0};
  s.offset = {0, 0};
  s.led = {};
  ModelOffsetAdjustment(model, s);
  LightAdjustment(model, s);
  ModelGainAdjustment(model, s);
  ModelOffsetAdjustment(model, s);
}

}  // namespace imagingtest

namespace imagingtest {

namespace {

// The side's values of a capture: every plane's part of that side joined.
std::vector<double> SideValues(const std::vector<double>& line, const CaptureSettings& s, int side) {
  const auto parts = Split(line, s);
  std::vector<double> out;
  for (int plane = 0; plane < s.planes; ++plane) {
    out.insert(out.end(), parts[plane][side].begin(), parts[plane][side].end());
  }
  return out;
}

bool InRange(const std::vector<double>& values, double low, double high) {
  // Both bounds are inclusive. An empty vector passes only if low <= 0 <= high.
  return Min(values) >= low && Max(values) <= high;
}

}  // namespace

std::string OffsetSinglePass(sim::ImagingModel& model, CaptureSettings& s, int offset) {
  constexpr int kMin = 10;
  constexpr int kMax = 200;
  s.offset = {offset, offset};
  const std::vector<double> dark = Capture(model, s, kDarkRead);
  std::array<int, 2> minimum{};
  for (int side = 0; side < 2; ++side) {
    minimum[side] = static_cast<int>(Min(SideValues(dark, s, side)));
  }
  // A front minimum below 10 fails at once, so only an over-range front value (above 200) reaches
  // the correction below.
  if (minimum[0] < kMin) {
    return "Adjustment failed.";
  }
  for (int side = 0; side < 2; ++side) {
    const int d = minimum[side];
    if (d >= kMin && d <= kMax) {
      continue;
    }
    // For example, with gain 1 and d = 500: 334*490*2000/2743650 = 119. A negative result, from d
    // below 10 on the back side, fails; anything above 255 is capped.
    const long long value = (335LL - s.gain[side]) * (d - kMin) * 2000 / 2743650;
    if (value < 0) {
      return "Adjustment failed.";
    }
    s.offset[side] = static_cast<int>(std::min(value, 255LL));
  }
  return {};
}

IterativeResult AdjustLed(sim::ImagingModel& model, CaptureSettings& s) {
  IterativeResult result;
  // Gain 1 with LEDs off, then an offset pass at 10. Two white-read captures follow: unlit for
  // each side's dark minimum and all LEDs at 8191 for the saturation minimum.
  s.gain = {1, 1};
  s.led = {};
  result.error = OffsetSinglePass(model, s, 10);
  if (!result.error.empty()) {
    return result;
  }
  std::array<int, 2> darkMinimum{};
  const std::vector<double> unlit = Capture(model, s, kWhiteRead);
  std::array<int, 2> saturation{};
  for (auto& side : s.led) {
    side = {8191, 8191, 8191};
  }
  const std::vector<double> saturated = Capture(model, s, kWhiteRead);
  s.led = {};
  std::array<int, 2> target{};
  for (int side = 0; side < 2; ++side) {
    darkMinimum[side] = static_cast<int>(Min(SideValues(unlit, s, side)));
    saturation[side] = static_cast<int>(Min(SideValues(saturated, s, side)));
    // For three planes the target is half of saturation; for one plane it is 80% times half
    // divided by three. For example, saturation 6000 gives 3000 or 800.
    target[side] = s.planes == 3 ? static_cast<int>(100.0 * saturation[side] / 100.0 * 0.5)
                                 : static_cast<int>(80.0 * saturation[side] / 100.0 * 0.5 / 3.0);
  }
  const int m = s.planes == 1 ? 3 : 1;
  for (int colour = 2; colour >= 0; --colour) {
    std::array<int, 2> rowTarget{};
    for (int side = 0; side < 2; ++side) {
      // Colour 0 aims at target/m (a third of the target for one plane). Colour 2 aims at 1 for
      // one plane. Otherwise a colour aims at the full target.
      rowTarget[side] = colour == 0 ? target[side] / m : (colour == 2 && s.planes == 1 ? 1 : target[side]);
      result.ledTarget[side][colour] = rowTarget[side];
    }
    // The LED search of one row: only the row's own LEDs are lit.
    std::array<int, 2> value = {200, 200};
    std::array<bool, 2> done{};
    int step = 64;
    for (int pass = 1; pass <= 32; ++pass) {
      s.led = {};
      for (int side = 0; side < 2; ++side) {
        s.led[side][colour] = value[side];
      }
      const std::vector<double> line = Capture(model, s, kWhiteRead);
      const int stepBefore = step;
      for (int side = 0; side < 2; ++side) {
        if (done[side]) {
          continue;
        }
        const int level = static_cast<int>(Max(SideValues(line, s, side)));
        const int t = rowTarget[side];
        if (pass == 1) {
          // Pass 1 runs at 200 and jumps proportionally, capped at 8191. For example, t = 3000 and
          // a level 1200 above the dark minimum give 200*3000/1200 = 500.
          value[side] = std::min(8191, 200 * t / std::max(level - darkMinimum[side], 1));
          continue;
        }
        int n = value[side];
        // Reaching either LED limit ends that side's search; the limit is checked before measuring
        // the error.
        if (n >= 8191) {
          value[side] = 8191;
          done[side] = true;
          continue;
        }
        if (n <= 1) {
          value[side] = 1;
          done[side] = true;
          continue;
        }
        const int diff = level - darkMinimum[side];
        const bool high = diff > t;
        const int e = high ? diff - t : t - diff;
        const int base = high ? (t == 0 ? 1 : t) : (diff == 0 ? 1 : diff);
        // f is the error as a percentage of the smaller of the aim and the reading. For example,
        // diff 3300 and t 3000 give f = 10, and f up to 3 counts as converged.
        const int f = e * 100 / base;
        if (f <= 3) {
          done[side] = true;
          continue;
        }
        // Too bright steps down by step only when n is larger than step. Too dark adds the larger
        // of n*f/100 and step; for example, n 500 and f 11 give 55, so step 64 is added.
        if (high) {
          if (n > std::max(stepBefore, 1)) {
            n -= std::max(stepBefore, 1);
          }
        } else {
          n += n * f / 100 > stepBefore ? n * f / 100 : std::max(stepBefore, 1);
        }
        value[side] = std::min(n, 8191);
        // step is shared by both sides and halves whenever a side is within 6%. Once it reaches 1,
        // any side still searching stops.
        if (f < 6) {
          step = std::max(stepBefore / 2, 1);
        }
        if (step == 1) {
          done[side] = true;
        }
      }
      // The search stops early when both sides are done after pass 1, and at most 32 passes run
      // per colour.
      if (pass > 1 && done[0] && done[1]) {
        break;
      }
    }
    for (int side = 0; side < 2; ++side) {
      if (value[side] != 0) {
        result.adjustedLed[side][colour] = value[side];
      }
    }
  }
  s.led = {};
  result.darkMinimum = darkMinimum;
  return result;
}

IterativeResult SensorAdjustment(sim::ImagingModel& model, CaptureSettings& s) {
  IterativeResult result = AdjustLed(model, s);
  if (!result.error.empty()) {
    return result;
  }
  // The offset, gain, offset sequence.
  s.gain = {0, 0};
  s.led = {};
  result.error = OffsetSinglePass(model, s, 10);
  if (!result.error.empty()) {
    return result;
  }
  const int minGain = 35;
  const int target = 3685;
  s.led = result.adjustedLed;
  // Gains start at 35 and are recomputed each pass from the adjusted-LED white capture. ch 0 uses
  // the maximum of the first half of the capture values and ch 1 the maximum of the second half.
  std::array<int, 2> gain = {minGain, minGain};
  std::array<bool, 2> done{};
  for (int pass = 1; !(done[0] && done[1]); ++pass) {
    if (pass > 50) {
      result.error = "gain loop did not end";
      return result;
    }
    result.gainLoopPasses = pass;
    s.gain = gain;
    const std::vector<double> line = Capture(model, s, kWhiteRead);
    const std::size_t half = line.size() / 2;
    const std::array<int, 2> level = {
        static_cast<int>(Max(std::vector<double>(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(half)))),
        static_cast<int>(Max(std::vector<double>(line.begin() + static_cast<std::ptrdiff_t>(half), line.end())))};
    for (int ch = 0; ch < 2; ++ch) {
      if (done[ch]) {
        continue;
      }
      // A channel whose gain is already within 35..255 on a later pass is marked done, but it
      // still takes this pass's update below. The gain left behind is the one computed from this
      // pass's level.
      if (pass > 1 && gain[ch] >= minGain && gain[ch] <= 255) {
        done[ch] = true;
      }
      // Levels of 4095 or more leave the gain as is. Otherwise, for example, gain 35 with level
      // 2000 becomes 335 - 162 = 173, and any result above 255 is capped.
      if (level[ch] < 4095) {
        gain[ch] = std::min(255, 335 - ((335 - gain[ch]) * level[ch] * 335 / target) / 335);
      }
    }
  }
  s.gain = gain;
  s.led = {};
  result.error = OffsetSinglePass(model, s, 10);
  if (!result.error.empty()) {
    return result;
  }
  // Bit adjustment: black with the LEDs off, white with the adjusted LEDs.
  const std::vector<double> black = Capture(model, s, kDarkRead);
  for (int side = 0; side < 2; ++side) {
    if (!InRange(SideValues(black, s, side), 1, 8190)) {
      result.error = side == 0 ? "Black Level Error - Front" : "Black Level Error - Back";
      return result;
    }
  }
  s.led = result.adjustedLed;
  // White minus black is clamped at 0. Each plane, from the last down, must lie within 100..8190
  // on each side, with the front checked before the back.
  std::vector<double> white = Capture(model, s, kWhiteRead);
  for (std::size_t i = 0; i < white.size(); ++i) {
    white[i] = std::max(0.0, white[i] - black[i]);
  }
  const auto parts = Split(white, s);
  for (int plane = s.planes - 1; plane >= 0; --plane) {
    for (int side = 0; side < 2; ++side) {
      if (!InRange(parts[plane][side], 100, 8190)) {
        result.error = side == 0 ? "White Level Error - Front" : "White Level Error - Back";
        return result;
      }
    }
  }
  return result;
}

std::string CheckSensorConnection(sim::ImagingModel& model) {
  CaptureSettings s;
  s.resolution = 300;
  s.planes = 3;
  s.duplex = true;
  // Runs at 300 dpi, three planes, duplex, gain 100 and offset 0. Only the side under test has its
  // LEDs at 8191, and the back is checked first. A side fails if its minimum over the three planes
  // is below 1200.
  for (const int side : {1, 0}) {
    s.gain = {100, 100};
    s.offset = {0, 0};
    s.led = {};
    s.led[side] = {8191, 8191, 8191};
    const auto parts = Split(Capture(model, s, kWhiteRead), s);
    double level = 65535;
    for (int plane = 0; plane < 3; ++plane) {
      level = std::min(level, Min(parts[plane][side]));
    }
    if (level < 1200) {
      return side == 1 ? "Back Image sensor connect check error." : "Front Image sensor connect check error.";
    }
  }
  return {};
}

}  // namespace imagingtest
