#pragma once

#include <QImage>
#include <string>

class QWidget;

namespace kit {

struct RenderOptions {
  // Draw a plain window frame with the caption around the client area (for
  // screenshots); without it the image is exactly the client area.
  bool frame = false;
};

// Renders the widget the way it would appear on screen, without needing a
// display (works with QT_QPA_PLATFORM=offscreen). A dialog that was never
// initialised is initialised first.
QImage RenderToImage(QWidget& widget, const RenderOptions& options = {});

// The same, written to a PNG file. False when the file can't be written.
bool RenderToPng(QWidget& widget, const std::string& path, const RenderOptions& options = {});

}  // namespace kit
