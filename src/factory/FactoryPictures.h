#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <string>

// The factory window's pictures, painted in code. An operator glances at
// them from the other side of the work bench, so they are large and plain:
// a lamp that is lit green with the word "ON" or dark with "OFF", and the
// name of the sensor in capitals above it.
namespace factory {

// The colour that the indicators of step I and of the top row are painted
// on; the window draws it as transparent.
inline const QColor kTransparentColour(236, 233, 216);

// One indicator of `size`: `name` (the sensor), lit when `on`, on the
// background `background`.
QImage IndicatorPicture(const std::string& name, bool on, QSize size, const QColor& background);

// The done mark: a green disc with a white tick.
QImage DoneMark(QSize size);

}  // namespace factory
