#pragma once

#include <QWidget>
#include <functional>

class QPainter;

namespace kit {

// An area that its owner draws: every paint event calls the painter
// callback with a painter on the area (clipped to what needs painting).
class PaintArea : public QWidget {
 public:
  using Painter = std::function<void(QPainter& painter, const QRect& rect)>;

  explicit PaintArea(QWidget* parent = nullptr);

  void SetPainter(Painter painter) { painter_ = std::move(painter); }
  void SetBorder(bool border) { border_ = border; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Painter painter_;
  bool border_ = false;
};

}  // namespace kit
