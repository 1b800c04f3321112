#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

// One plot of the adjustment report: curves of per-pixel values over the
// pixel index, with shaded bands behind them, axes, a grid and a legend.
struct PlotCurve {
  QString label;
  QColor colour;
  Qt::PenStyle style = Qt::SolidLine;
  std::vector<std::uint32_t> values;
};

struct PlotBand {
  QString label;
  QColor colour;
  double low = 0;
  double high = 0;
};

struct PlotContent {
  QString title;
  QString yLabel;
  double yMax = 0;  // 0: from the values
  std::vector<PlotBand> bands;
  std::vector<PlotCurve> curves;
};

// Draws the plot on a white image of `width` x `height` pixels.
QImage DrawPlot(const PlotContent& plot, int width = 1000, int height = 380);
