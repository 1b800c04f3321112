/*
 * Renders one report plot into a QImage with QPainter. It maps pixel indices to x and values to y
 * inside fixed margins, then draws title, translucent bands, grid and labels, frame, axis titles,
 * clipped curves and a one-row legend.
 */
#include "report/LevelPlot.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int kLeft = 64;
constexpr int kRight = 16;
constexpr int kTop = 28;
constexpr int kBottom = 64;  // x labels and the legend

// A round step for about `count` grid lines over `span`.
double NiceStep(double span, int count) {
  // Example: span 4095 over 8 lines gives raw 511.875 and magnitude 100. Since 1, 2, 2.5 and 5
  // times 100 are too small, the step is 1000. The span must be positive.
  const double raw = span / count;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (raw <= factor * magnitude) {
      return factor * magnitude;
    }
  }
  return 10.0 * magnitude;
}

double TopOf(const PlotContent& plot) {
  // A positive yMax is used as is. Otherwise the top is the largest curve value or band high, at
  // least 1.0, plus 5% headroom: 300 gives 315.
  if (plot.yMax > 0) {
    return plot.yMax;
  }
  double top = 1.0;
  for (const PlotCurve& curve : plot.curves) {
    if (!curve.values.empty()) {
      top = std::max(top, static_cast<double>(*std::max_element(curve.values.begin(), curve.values.end())));
    }
  }
  for (const PlotBand& band : plot.bands) {
    top = std::max(top, band.high);
  }
  return top * 1.05;
}

}  // namespace

QImage DrawPlot(const PlotContent& plot, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);

  const QRectF area(kLeft, kTop, width - kLeft - kRight, height - kTop - kBottom);
  std::size_t points = 1;
  for (const PlotCurve& curve : plot.curves) {
    points = std::max(points, curve.values.size());
  }
  const double top = TopOf(plot);
  // Index 0 maps to the left edge and points - 1 to the right. The divisor is at least 1, so a
  // lone point sits at the left.
  const auto xOf = [&](double index) { return area.left() + area.width() * index / std::max<double>(points - 1, 1); };
  // Values above the top are clamped to the top edge.
  const auto yOf = [&](double value) { return area.bottom() - area.height() * std::clamp(value / top, 0.0, 1.0); };

  painter.drawText(QRectF(kLeft, 4, area.width(), kTop - 6), Qt::AlignLeft | Qt::AlignVCenter, plot.title);
  // Bands are drawn before the grid and curves, so they sit behind them.
  for (const PlotBand& band : plot.bands) {
    QColor fill = band.colour;
    fill.setAlpha(60);
    painter.fillRect(QRectF(QPointF(area.left(), yOf(band.high)), QPointF(area.right(), yOf(band.low))), fill);
  }

  // Grid and axis labels.
  painter.setPen(QPen(QColor(0xD8, 0xD8, 0xD8), 1));
  const double yStep = NiceStep(top, 8);
  // The tolerance keeps the top line when the top is a multiple of the step; with top 4095 and
  // step 1000, lines fall at 0 to 4000.
  for (double y = 0; y <= top + 1e-9; y += yStep) {
    painter.setPen(QPen(QColor(0xD8, 0xD8, 0xD8), 1));
    painter.drawLine(QPointF(area.left(), yOf(y)), QPointF(area.right(), yOf(y)));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, yOf(y) - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(y));
  }
  const double xStep = NiceStep(static_cast<double>(points), 10);
  for (double x = 0; x < static_cast<double>(points); x += xStep) {
    painter.setPen(QPen(QColor(0xD8, 0xD8, 0xD8), 1));
    painter.drawLine(QPointF(xOf(x), area.top()), QPointF(xOf(x), area.bottom()));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(xOf(x) - 30, area.bottom() + 2, 60, 16), Qt::AlignCenter, QString::number(x));
  }
  painter.setPen(Qt::black);
  painter.drawRect(area);
  painter.save();
  // Turns the axes so the y title reads upwards, centred on the plot area.
  painter.translate(12, area.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-area.height() / 2, -10, area.height(), 16), Qt::AlignCenter, plot.yLabel);
  painter.restore();
  painter.drawText(QRectF(area.left(), area.bottom() + 16, area.width(), 14), Qt::AlignCenter, "pixel");

  painter.setClipRect(area);
  for (const PlotCurve& curve : plot.curves) {
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(curve.values.size()));
    for (std::size_t i = 0; i < curve.values.size(); ++i) {
      line << QPointF(xOf(static_cast<double>(i)), yOf(curve.values[i]));
    }
    painter.setPen(QPen(curve.colour, 1, curve.style));
    painter.drawPolyline(line);
  }
  painter.setClipping(false);

  // Legend: a sample of each curve's line and each band's shade.
  double x = area.left();
  const double y = height - 16;
  // Entries run on one row from the area's left edge, each advancing by its sample, text width and
  // an 18-pixel gap, with no wrapping.
  const auto entry = [&](const QString& label, const std::function<void(QRectF)>& sample) {
    sample(QRectF(x, y - 5, 22, 10));
    const double textWidth = painter.fontMetrics().horizontalAdvance(label);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(x + 26, y - 8, textWidth + 4, 16), Qt::AlignLeft | Qt::AlignVCenter, label);
    x += 26 + textWidth + 18;
  };
  for (const PlotCurve& curve : plot.curves) {
    entry(curve.label, [&](QRectF box) {
      painter.setPen(QPen(curve.colour, 2, curve.style));
      painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
    });
  }
  for (const PlotBand& band : plot.bands) {
    entry(band.label, [&](QRectF box) {
      QColor fill = band.colour;
      fill.setAlpha(60);
      painter.fillRect(box, fill);
    });
  }
  return image;
}
