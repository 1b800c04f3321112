#pragma once

#include <QIcon>
#include <QImage>

namespace ui {

// The application icon: a sheet-fed scanner with a sheet in its feeder,
// drawn at any size.
QImage ApplicationIconImage(int size);
QIcon ApplicationIcon();

}  // namespace ui
