/*
 * Draws one curve or three curves into an off-screen image and paints that image. A double-click
 * can open an enlarged view, and this graph keeps that view fed with its data. DrawCurve and
 * DrawCurves store the first curve as data_. Draw then builds a fresh image from GridLines and
 * CurvePoints and swaps it into buffer_ under bufferLock_, which also guards data_.
 * OpenEnlargedView runs the view modally while feedTimer_ calls FeedEnlargedView, which copies
 * data_ across only after the view has drawn its previous update. The drag handlers move the
 * top-level window by the mouse's global movement.
 */
#include "kit/CDrawGraph.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimerEvent>
#include <algorithm>

#include "kit/CGraphViewEasy.h"
#include "kit/Dialog.h"

namespace kit {

CDrawGraph::CDrawGraph(QWidget* parent) : QWidget(parent) {
  // paintEvent covers the area itself, with the buffer or with black, so Qt need not erase the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CDrawGraph::~CDrawGraph() = default;

void CDrawGraph::CreateBuffer() {
  // expandedTo keeps the image non-null at a zero size. The image is built outside the lock, so
  // the lock is held only for the swap.
  QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image.fill(Qt::black);
  std::lock_guard lock(bufferLock_);
  buffer_ = std::move(image);
}

CSumBuf CDrawGraph::Data() const {
  std::lock_guard lock(bufferLock_);
  return data_;
}

void CDrawGraph::SetData(const CSumBuf& values) {
  std::lock_guard lock(bufferLock_);
  data_ = values;
}

QImage CDrawGraph::Buffer() const {
  std::lock_guard lock(bufferLock_);
  return buffer_;
}

std::vector<int> CDrawGraph::GridLines(int width, int divisions) {
  std::vector<int> lines;
  for (int i = 1; i < divisions; ++i) {
    // The product is taken in long long so i * width can't overflow int. Example: width 274 and
    // 100 divisions give 99 lines, the first at 2 and the 50th at 137. With divisions at 1 or
    // below there are no lines.
    lines.push_back(static_cast<int>(static_cast<long long>(i) * width / divisions));
  }
  return lines;
}

std::vector<int> CDrawGraph::CurvePoints(const CSumBuf& values, int resizeMode, int width, int height,
                                         std::uint32_t fullScale) {
  std::vector<int> points;
  // A fullScale of 0 would divide by zero below. A zero width or empty data draws nothing.
  if (fullScale == 0 || width <= 0 || values.IsEmpty()) {
    return points;
  }
  // The data is resized on a copy to one value per pixel column, so the caller's buffer is left
  // unchanged.
  CSumBuf scaled = values;
  scaled.Resize(static_cast<std::size_t>(width), resizeMode);
  points.reserve(scaled.GetSize());
  for (const std::uint32_t value : scaled) {
    // Scaling is done in 64 bits and y is flipped because row 0 is the top. Example: height 205
    // and fullScale 1000 put 500 at row 102, 0 on the bottom row 204, and 1000 or more at -1, one
    // row above the image.
    const auto v =
        static_cast<long long>(static_cast<std::uint64_t>(value) * static_cast<std::uint64_t>(height) / fullScale);
    points.push_back(static_cast<int>(std::max<long long>(height - v - 1, -1)));
  }
  return points;
}

void CDrawGraph::DrawCurve(const CSumBuf& values, int resizeMode, int /*reserved*/) {
  // Data is stored before drawing, so Data() and the enlarged view's feed hold the curve even when
  // fullScale is 0 and nothing is drawn.
  SetData(values);
  Draw({{&values, YellowCurve()}}, resizeMode);
}

void CDrawGraph::DrawCurves(const CSumBuf& first, const CSumBuf& second, const CSumBuf& third, int resizeMode) {
  SetData(first);
  // With the second or third buffer empty but not both, that curve yields no points and Draw skips
  // it.
  if (second.IsEmpty() && third.IsEmpty()) {
    Draw({{&first, YellowCurve()}}, resizeMode);
    return;
  }
  Draw({{&first, RedCurve()}, {&second, GreenCurve()}, {&third, BlueCurve()}}, resizeMode);
}

// Drawn into a new image, which then replaces the buffer under the lock, so
// a paint never sees half a drawing.
void CDrawGraph::Draw(const std::vector<Curve>& curves, int resizeMode) {
  // The drawing uses the widget's current size, not the size of the old buffer.
  const QSize size = this->size().expandedTo(QSize(1, 1));
  const int width = size.width();
  const int height = size.height();
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    painter.setPen(Qt::white);
    // The width - 1 and height - 1 extents put the border on the last pixel column and row.
    painter.drawRect(0, 0, width - 1, height - 1);
    painter.setPen(Qt::red);
    for (const int x : GridLines(width, divisions_)) {
      painter.drawLine(x, 0, x, height - 1);
    }
    // Curves are drawn in order, so blue lies over green and green over red.
    for (const Curve& curve : curves) {
      const std::vector<int> points = CurvePoints(*curve.values, resizeMode, width, height, fullScale_);
      if (points.empty()) {
        continue;
      }
      QPolygon line;
      line.reserve(static_cast<int>(points.size()));
      for (std::size_t x = 0; x < points.size(); ++x) {
        // The index is the pixel column, because CurvePoints returns one y for each column.
        line.append(QPoint(static_cast<int>(x), points[x]));
      }
      painter.setPen(curve.colour);
      painter.drawPolyline(line);
    }
  }
  {
    std::lock_guard lock(bufferLock_);
    buffer_ = std::move(image);
  }
  // Only a repaint is scheduled; paintEvent copies the new buffer.
  update();
}

void CDrawGraph::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  std::lock_guard lock(bufferLock_);
  // The buffer is null before the first CreateBuffer or Draw.
  if (buffer_.isNull()) {
    painter.fillRect(event->rect(), Qt::black);
    return;
  }
  painter.drawImage(0, 0, buffer_);
}

void CDrawGraph::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The new buffer is black, so the last curve disappears until the next Draw.
  CreateBuffer();
}

void CDrawGraph::mousePressEvent(QMouseEvent* event) {
  if (drag_ && event->button() == Qt::LeftButton) {
    dragging_ = true;
    dragStart_ = event->globalPosition().toPoint();
    // The grab keeps move events arriving even when a fast drag leaves the widget.
    grabMouse();
    return;
  }
  QWidget::mousePressEvent(event);
}

void CDrawGraph::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  const QPoint now = event->globalPosition().toPoint();
  QWidget* moved = window();
  // The window moves by the delta since the last event, then the start point is reset. Example:
  // from (100,100) to (105,98), the window moves by (5,-2).
  moved->move(moved->pos() + (now - dragStart_));
  dragStart_ = now;
}

void CDrawGraph::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_ && event->button() == Qt::LeftButton) {
    dragging_ = false;
    releaseMouse();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void CDrawGraph::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!zoom_) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  // Inside the enlarged view, a double-click closes the dialog that hosts this graph. If that
  // window is not a Dialog, nothing happens.
  if (enlargedView_) {
    if (auto* view = dynamic_cast<Dialog*>(window())) {
      view->EndDialog(IDCANCEL);
    }
    return;
  }
  // While a view is already open, further double-clicks are ignored.
  if (view_ == nullptr) {
    OpenEnlargedView();
  }
}

void CDrawGraph::OpenEnlargedView() {
  // The view lives on the stack only for the length of DoModal. view_ points to it only between
  // starting the feed timer and stopping it. The pending update counts the data copied in, so the
  // view's first draw tick shows it.
  CGraphViewEasy view(divisions_, fullScale_, this);
  view.Graph().SetZoomSwitch(true);
  view.Graph().SetData(Data());
  view.AddPendingUpdate();
  view_ = &view;
  feedTimer_.start(kFeedMs, this);
  view.DoModal();
  feedTimer_.stop();
  view_ = nullptr;
}

void CDrawGraph::timerEvent(QTimerEvent* event) {
  // Only ticks of the feed timer are handled here; every other timer id goes to the base class.
  if (event->timerId() != feedTimer_.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  FeedEnlargedView();
}

void CDrawGraph::FeedEnlargedView() {
  // Feeding waits until the view has drawn the last update, so the feed never leaves more than one
  // pending.
  if (view_ == nullptr || view_->PendingUpdates() != 0) {
    return;
  }
  view_->Graph().SetData(Data());
  view_->AddPendingUpdate();
}

}  // namespace kit
