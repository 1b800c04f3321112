#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/CSumBuf.h"

namespace kit {

class CGraphViewEasy;

// A line graph of per-pixel values: one curve (yellow) or up to three
// (red, green, blue) over a black field with a white border and red
// vertical grid lines. Every drawing goes into an off-screen buffer of the
// client size; painting copies the buffer. The graph keeps a copy of the
// first curve it drew last.
//
// With the zoom switch set, a double-click opens an enlarged view of the
// graph that follows its data every 100 ms; a double-click in the enlarged
// view closes it. With the drag switch set, dragging with the left button
// moves the window the graph sits in.
class CDrawGraph : public QWidget {
 public:
  static constexpr int kDefaultDivisions = 100;
  static constexpr int kFeedMs = 100;

  explicit CDrawGraph(QWidget* parent = nullptr);
  ~CDrawGraph() override;
  CDrawGraph(const CDrawGraph&) = delete;
  CDrawGraph& operator=(const CDrawGraph&) = delete;

  // A drawing buffer of the current client size (the owner calls it once
  // the control exists; a resize makes a new one).
  void CreateBuffer();
  // Draws `values` alone in yellow, resized to the client width with
  // `resizeMode` (a CSumBuf::ResizeMode).
  void DrawCurve(const CSumBuf& values, int resizeMode, int reserved = 0);
  // Draws the first curve in red, the second in green and the third in
  // blue; when the second and third are empty, the first alone in yellow.
  void DrawCurves(const CSumBuf& first, const CSumBuf& second, const CSumBuf& third, int resizeMode);

  void SetDivisions(int divisions) { divisions_ = divisions; }
  int Divisions() const { return divisions_; }
  // The value that reaches the top edge; the owner sets it before the first
  // drawing. With 0 only the background is drawn.
  void SetFullScale(std::uint32_t fullScale) { fullScale_ = fullScale; }
  std::uint32_t FullScale() const { return fullScale_; }
  void SetDragSwitch(bool on) { drag_ = on; }
  void SetZoomSwitch(bool on) { zoom_ = on; }
  void SetEnlargedViewSwitch(bool on) { enlargedView_ = on; }
  bool IsEnlargedView() const { return enlargedView_; }

  // A copy of the first curve drawn last.
  CSumBuf Data() const;
  // Replaces the kept data without drawing (the enlarged view's feed).
  void SetData(const CSumBuf& values);
  // A copy of the drawing buffer (empty before CreateBuffer).
  QImage Buffer() const;
  // The enlarged view this graph feeds while one is open, else null.
  CGraphViewEasy* EnlargedView() const { return view_; }

  // x of the grid lines for a client width and a number of divisions.
  static std::vector<int> GridLines(int width, int divisions);
  // y of each pixel column for `values` resized to `width` and scaled to
  // `height` at `fullScale` (one y per column; empty when fullScale is 0).
  static std::vector<int> CurvePoints(const CSumBuf& values, int resizeMode, int width, int height,
                                      std::uint32_t fullScale);

  static QColor YellowCurve() { return QColor(255, 255, 0); }
  static QColor RedCurve() { return QColor(255, 0, 0); }
  static QColor GreenCurve() { return QColor(0, 255, 0); }
  static QColor BlueCurve() { return QColor(0, 128, 255); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  struct Curve {
    const CSumBuf* values;
    QColor colour;
  };
  void Draw(const std::vector<Curve>& curves, int resizeMode);
  void OpenEnlargedView();
  void FeedEnlargedView();

  mutable std::mutex bufferLock_;  // guards buffer_ and data_
  QImage buffer_;
  CSumBuf data_;
  int divisions_ = kDefaultDivisions;
  std::uint32_t fullScale_ = 0;
  bool drag_ = false;
  bool zoom_ = false;
  bool enlargedView_ = false;
  bool dragging_ = false;
  QPoint dragStart_;
  CGraphViewEasy* view_ = nullptr;
  QBasicTimer feedTimer_;
};

}  // namespace kit
