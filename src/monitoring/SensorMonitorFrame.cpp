/*
 * Takes a captured sensor line apart into front and back lines, per colour plane when the capture
 * has three samples per pixel, and formats maximum, minimum and average texts for display. It also
 * rearranges three consecutive planes into per-pixel triples.
 */
#include "monitoring/SensorMonitorFrame.h"

#include <cstdio>

namespace {

constexpr int kPixelOrder = 32;

// With the RGB value 32 the two sides alternate sample by sample and are split as pairs; any other
// value splits the line into a first and a second half.
void SplitSides(const CSumBuf& line, int rgbValue, CSumBuf& front, CSumBuf& back) {
  if (rgbValue == kPixelOrder) {
    line.SplitPairs(front, back);
  } else {
    line.SplitHalves(front, back);
  }
}

}  // namespace

std::string StatisticsText(char name, const CSumBuf& line) {
  // 96 bytes hold the text for any three ints, and snprintf cuts a longer text; e.g. 'F' with 200,
  // 12 and 97 gives "F : Max = 200, Min =  12, Avg =  97".
  char text[96];
  std::snprintf(text, sizeof text, "%c : Max = %3d, Min = %3d, Avg = %3d", name, static_cast<int>(line.GetMax()),
                static_cast<int>(line.GetMin()), static_cast<int>(line.GetMean()));
  return text;
}

SensorMonitorFrame SplitCapture(const CSumBuf& line, int samplesPerPixel, int rgbValue) {
  SensorMonitorFrame frame;
  // Any count other than 3 is treated as gray, and only front[0] and back[0] are filled.
  if (samplesPerPixel != 3) {
    SplitSides(line, rgbValue, frame.front[0], frame.back[0]);
    frame.frontText = StatisticsText('F', frame.front[0]);
    frame.backText = StatisticsText('B', frame.back[0]);
    return frame;
  }
  frame.colour = true;
  std::array<CSumBuf, 3> planes;
  if (rgbValue == kPixelOrder) {
    line.SplitTriplets(planes[0], planes[1], planes[2]);
  } else {
    line.SplitThirds(planes[0], planes[1], planes[2]);
  }
  const char names[] = {'R', 'G', 'B'};
  for (std::size_t plane = 0; plane < planes.size(); ++plane) {
    SplitSides(planes[plane], rgbValue, frame.front[plane], frame.back[plane]);
    // Colour texts hold one line per plane, R, G and B joined by newlines.
    if (plane > 0) {
      frame.frontText += '\n';
      frame.backText += '\n';
    }
    frame.frontText += StatisticsText(names[plane], frame.front[plane]);
    frame.backText += StatisticsText(names[plane], frame.back[plane]);
  }
  return frame;
}

CSumBuf PlanesToTriples(const CSumBuf& line) {
  // e.g. size 7 gives n = 2 and a six-value result; pixel i takes line[4 + i], line[2 + i] and
  // line[i], and the seventh value is dropped.
  const std::size_t n = line.GetSize() / 3;
  CSumBuf triples(n * 3);
  triples.SetCount(line.GetCount());
  for (std::size_t i = 0; i < n; ++i) {
    triples[3 * i] = line[2 * n + i];
    triples[3 * i + 1] = line[n + i];
    triples[3 * i + 2] = line[i];
  }
  return triples;
}
