#pragma once

#include <QScrollBar>
#include <functional>

#include "kit/DialogTypes.h"

namespace kit {

// A scroll bar that behaves like the old one: the operator's actions are
// reported as scroll codes and the bar does not move by itself; whoever
// handles the codes sets the new position (Dialog::OnScroll does it with
// DefaultScrollPosition unless a window overrides it). Dragging shows the
// thumb where the mouse is; the wheel is ignored.
class ScrollBar : public QScrollBar {
 public:
  using Handler = std::function<void(ScrollCode code, int trackPos)>;

  explicit ScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

  void SetHandler(Handler handler) { handler_ = std::move(handler); }
  // Range and position; the page step for the thumb follows the range.
  void SetRange(int minimum, int maximum);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void OnAction(int action);
  void Report(ScrollCode code, int trackPos);

  Handler handler_;
};

// The position after a scroll code, as most windows move their bars: a line
// moves by 1, a page by a tenth of the range (at least 1), Top and Bottom go
// to the ends, the thumb takes the track position; always within the range.
// EndScroll leaves the position where it is.
int DefaultScrollPosition(ScrollCode code, int current, int minimum, int maximum, int trackPos);

}  // namespace kit
