#pragma once

#include <QImage>
#include <QWidget>

namespace kit {

// The strip under an enlarged graph: an off-screen bitmap of its client
// size in the button-face colour, painted unchanged.
class CGraphMemory : public QWidget {
 public:
  explicit CGraphMemory(QWidget* parent = nullptr);

  // Fills the bitmap for the current size.
  void Fill();
  const QImage& Bitmap() const { return bitmap_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage bitmap_;
};

}  // namespace kit
