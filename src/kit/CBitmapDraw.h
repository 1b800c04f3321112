#pragma once

#include <QImage>
#include <QWidget>

#include "kit/Bitmaps.h"

namespace kit {

// Draws one bitmap resource at its own size from the top-left corner, white
// left out (transparent). The bitmap is loaded at the first paint.
class CBitmapDraw : public QWidget {
 public:
  explicit CBitmapDraw(QWidget* parent = nullptr);

  // Another bitmap; loaded at the next paint.
  void SetBitmapNumber(int number);
  int BitmapNumber() const { return number_; }
  bool IsLoaded() const { return loaded_; }
  const QImage& Loaded() const { return bitmap_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int number_ = kBitmapScanner;
  bool loaded_ = false;
  QImage bitmap_;
};

}  // namespace kit
