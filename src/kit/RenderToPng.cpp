/*
 * Renders a widget into a QImage or a PNG file without needing a display. A Dialog that was never
 * initialised is initialised first. The widget is then polished and grabbed. WithFrame can paint a
 * simple window frame around a top-level widget's image.
 */
#include "kit/RenderToPng.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "kit/Dialog.h"

namespace kit {

namespace {

constexpr int kBorder = 1;
constexpr int kTitleHeight = 24;

QImage WithFrame(const QImage& client, const QWidget& widget) {
  // A 300 × 200 client gives a 302 × 226 image: one border pixel on each side plus the 24-pixel
  // title bar.
  QImage framed(client.width() + 2 * kBorder, client.height() + kTitleHeight + 2 * kBorder, QImage::Format_ARGB32);
  framed.fill(QColor(0x5A, 0x6B, 0x82));
  QPainter painter(&framed);
  painter.fillRect(QRect(kBorder, kBorder, client.width(), kTitleHeight), QColor(0x3C, 0x4E, 0x69));
  QFont titleFont = widget.font();
  titleFont.setBold(true);
  painter.setFont(titleFont);
  painter.setPen(Qt::white);
  // The caption stops 40 pixels before the right edge, leaving room for the close box.
  const QRect titleRect(kBorder + 8, kBorder, client.width() - 40, kTitleHeight);
  painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft, widget.windowTitle());
  // The close box.
  const int size = 10;
  // The close box's cross is centred 16 pixels from the right of the client width, halfway down
  // the title bar.
  const QPoint centre(kBorder + client.width() - 16, kBorder + kTitleHeight / 2);
  painter.setPen(QPen(Qt::white, 1.5));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.drawLine(centre + QPoint(-size / 2, -size / 2), centre + QPoint(size / 2, size / 2));
  painter.drawLine(centre + QPoint(-size / 2, size / 2), centre + QPoint(size / 2, -size / 2));
  // Antialiasing applies only to the two strokes of the cross.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.drawImage(kBorder, kBorder + kTitleHeight, client);
  return framed;
}

}  // namespace

QImage RenderToImage(QWidget& widget, const RenderOptions& options) {
  // Initialising a dialog that was never shown makes its controls exist before the grab.
  if (auto* dialog = dynamic_cast<Dialog*>(&widget); dialog != nullptr && !dialog->IsInitialised()) {
    dialog->Initialise();
  }
  // Polishing applies the style and font before painting, since the widget may never have been
  // shown.
  widget.ensurePolished();
  const QImage client = widget.grab().toImage();
  // The frame is added only for top-level windows; a child widget is always returned as its bare
  // image.
  return options.frame && widget.isWindow() ? WithFrame(client, widget) : client;
}

bool RenderToPng(QWidget& widget, const std::string& path, const RenderOptions& options) {
  return RenderToImage(widget, options).save(QString::fromStdString(path), "PNG");
}

}  // namespace kit
