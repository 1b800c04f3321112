/*
 * Turns Qt scroll bar actions into the old scroll codes and leaves the position to the handler.
 * OnAction undoes every move except a thumb drag and reports the action. A thumb release reports
 * ThumbPosition, and the end of a mouse or key gesture reports EndScroll. DefaultScrollPosition is
 * the position most handlers then set.
 */
#include "kit/ScrollBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace kit {

int DefaultScrollPosition(ScrollCode code, int current, int minimum, int maximum, int trackPos) {
  // A page is a tenth of the range, at least 1: 0..255 gives 25. The sums use long long so current
  // ± page cannot overflow int.
  const long long page = std::max(1LL, (static_cast<long long>(maximum) - minimum) / 10);
  long long next = current;
  switch (code) {
    case ScrollCode::LineUp:
      next = static_cast<long long>(current) - 1;
      break;
    case ScrollCode::LineDown:
      next = static_cast<long long>(current) + 1;
      break;
    case ScrollCode::PageUp:
      next = current - page;
      break;
    case ScrollCode::PageDown:
      next = current + page;
      break;
    case ScrollCode::ThumbTrack:
    case ScrollCode::ThumbPosition:
      next = trackPos;
      break;
    case ScrollCode::Top:
      next = minimum;
      break;
    case ScrollCode::Bottom:
      next = maximum;
      break;
    case ScrollCode::EndScroll:
      break;
  }
  // The upper bound never drops below minimum, so an inverted range such as 10..5 always gives 10.
  return static_cast<int>(std::clamp<long long>(next, minimum, std::max(minimum, maximum)));
}

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
  setRange(0, 100);
  setSingleStep(1);
  // Qt emits actionTriggered when sliderPosition already holds the proposed position but value()
  // is still the old one.
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { OnAction(action); });
  connect(this, &QAbstractSlider::sliderReleased, this,
          [this] { Report(ScrollCode::ThumbPosition, sliderPosition()); });
}

void ScrollBar::SetRange(int minimum, int maximum) {
  // An inverted range collapses to the minimum alone.
  setRange(minimum, std::max(minimum, maximum));
  // This is the same tenth-of-range page as in DefaultScrollPosition, so the thumb size matches
  // the page the handler moves by.
  setPageStep(std::max(1, (maximum - minimum) / 10));
}

void ScrollBar::OnAction(int action) {
  const int proposed = sliderPosition();
  if (action != SliderMove) {
    // The old bar did not move by itself: put the thumb back and let the
    // handler decide where it goes.
    setSliderPosition(value());
  }
  switch (action) {
    case SliderSingleStepSub:
      Report(ScrollCode::LineUp, value());
      break;
    case SliderSingleStepAdd:
      Report(ScrollCode::LineDown, value());
      break;
    case SliderPageStepSub:
      Report(ScrollCode::PageUp, value());
      break;
    case SliderPageStepAdd:
      Report(ScrollCode::PageDown, value());
      break;
    case SliderToMinimum:
      Report(ScrollCode::Top, value());
      break;
    case SliderToMaximum:
      Report(ScrollCode::Bottom, value());
      break;
    case SliderMove:
      // A drag reports where the thumb would go, while value() stays unchanged until the handler
      // sets it.
      Report(ScrollCode::ThumbTrack, proposed);
      break;
    default:
      break;
  }
}

void ScrollBar::Report(ScrollCode code, int trackPos) {
  if (handler_) {
    handler_(code, trackPos);
  }
}

void ScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  // The button is read before the base handler runs. The base handler emits sliderReleased, so
  // ThumbPosition is reported before EndScroll.
  const bool wasPressed = event->button() == Qt::LeftButton;
  QScrollBar::mouseReleaseEvent(event);
  if (wasPressed) {
    Report(ScrollCode::EndScroll, value());
  }
}

void ScrollBar::keyReleaseEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      // Only the final, non-repeated release ends a key scroll, so holding a key reports a single
      // EndScroll.
      if (!event->isAutoRepeat()) {
        Report(ScrollCode::EndScroll, value());
      }
      event->accept();
      return;
    default:
      QScrollBar::keyReleaseEvent(event);
  }
}

void ScrollBar::wheelEvent(QWheelEvent* event) {
  // An ignored wheel event passes on to the parent widget.
  event->ignore();
}

}  // namespace kit
