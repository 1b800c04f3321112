/*
 * Splits captured sheet-feed lines into front and back parts. Gray lines are cut into halves.
 * Colour lines are cut into planes by thirds and each plane by halves, and a side's planes are
 * rejoined in plane order.
 */
#include "adjust/SensorLines.h"

SideLines SplitSides(const CSumBuf& line, bool colour) {
  SideLines sides;
  if (!colour) {
    line.SplitHalves(sides.front, sides.back);
    return sides;
  }
  const std::array<SideLines, 3> planes = SplitPlaneSides(line);
  sides.front.Join(planes[0].front, planes[1].front);
  sides.front.Append(planes[2].front);
  sides.back.Join(planes[0].back, planes[1].back);
  sides.back.Append(planes[2].back);
  return sides;
}

std::array<SideLines, 3> SplitPlaneSides(const CSumBuf& line) {
  std::array<CSumBuf, 3> planes;
  line.SplitThirds(planes[0], planes[1], planes[2]);
  std::array<SideLines, 3> result;
  for (std::size_t i = 0; i < planes.size(); ++i) {
    planes[i].SplitHalves(result[i].front, result[i].back);
  }
  return result;
}
