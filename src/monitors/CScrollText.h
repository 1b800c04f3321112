#pragma once

#include <QLabel>

// The number beside a scroll bar: shows the bar's position in decimal,
// rewriting itself only when the position changed since the last refresh.
class CScrollText : public QLabel {
 public:
  static constexpr int kNothingShown = 9999999;

  explicit CScrollText(QWidget* parent = nullptr);

  // True when the text was written.
  bool Refresh(int position);

 private:
  int shown_ = kNothingShown;
};
