// The graph control: background and grid, one or three curves with their
// colours and scaling, the off-screen buffer, and the enlarged view that a
// double-click opens and feeds.
#include <QApplication>
#include <QMouseEvent>
#include <memory>

#include "kit/Bitmaps.h"
#include "kit/CBitmapDraw.h"
#include "kit/CDrawGraph.h"
#include "kit/CGraphMemory.h"
#include "kit/CGraphViewEasy.h"
#include "kit/testing/GTestKit.h"

namespace {

using kit::CDrawGraph;

// Checks the graph control on fixed-size graphs by reading pixels back from its off-screen buffer,
// and checks its static helpers GridLines and CurvePoints directly. Values builds a buffer from a
// literal list and sets its count to one. The Graph fixture sizes the control, sets full scale 100
// and creates the buffer in that order, so every drawing test starts from a buffer that matches
// the client size. The enlarged-view test runs its checks inside the modal loop that a
// double-click starts. The last two tests cover the bitmap pictures and their load on the first
// paint.
CSumBuf Values(std::initializer_list<std::uint32_t> values) {
  CSumBuf buffer(values.size());
  std::size_t i = 0;
  for (const std::uint32_t value : values) {
    buffer[i++] = value;
  }
  buffer.SetCount(1);
  return buffer;
}

// A graph of a fixed client size with its buffer.
struct Graph {
  // The resize comes before CreateBuffer so the buffer takes the new client size; full scale 100
  // makes a value read as a percentage of the height.
  explicit Graph(int width = 100, int height = 50) {
    graph.resize(width, height);
    graph.SetFullScale(100);
    graph.CreateBuffer();
  }
  // The alpha byte is masked off so that colours compare by RGB alone.
  QRgb At(int x, int y) const { return graph.Buffer().pixel(x, y) & RGB_MASK; }
  CDrawGraph graph;
};

// Rows 0 and height-1 are skipped because the white border covers them, so only the plotting area
// is searched.
bool ColumnHas(const QImage& image, int x, QColor colour) {
  for (int y = 1; y < image.height() - 1; ++y) {
    if ((image.pixel(x, y) & RGB_MASK) == (colour.rgb() & RGB_MASK)) {
      return true;
    }
  }
  return false;
}

TEST(GraphGrid, LinesAtEveryDivisionButTheEdges) {
  struct Case {
    int width;
    int divisions;
    std::vector<int> lines;
  };
  // A line sits at i*width/divisions for i from 1 to divisions-1, with integer division: width 7
  // in 3 divisions gives 7/3=2 and 14/3=4, width 101 in 2 gives 50, and a single division gives no
  // line.
  const Case cases[] = {
      {100, 2, {50}}, {101, 2, {50}}, {100, 4, {25, 50, 75}}, {10, 1, {}}, {7, 3, {2, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CDrawGraph::GridLines(c.width, c.divisions), c.lines) << c.width << " / " << c.divisions;
  }
}

TEST(GraphGrid, TwoDivisionsDrawOneRedLineAtTheMiddleInsideAWhiteBorder) {
  Graph g(100, 40);
  g.graph.SetDivisions(2);
  // An empty buffer draws no curve, so only the background, the border and the grid are left to
  // check.
  g.graph.DrawCurve(CSumBuf(), CSumBuf::kResizeFirst);
  const QRgb red = QColor(Qt::red).rgb() & RGB_MASK;
  const QRgb white = QColor(Qt::white).rgb() & RGB_MASK;
  // 100 columns in 2 divisions put the only grid line at x=50; the one-pixel border is white and
  // the background is black.
  EXPECT_EQ(g.At(50, 20), red);
  for (int x = 1; x < 99; ++x) {
    if (x != 50) {
      EXPECT_NE(g.At(x, 20), red) << x;
    }
  }
  EXPECT_EQ(g.At(0, 20), white);
  EXPECT_EQ(g.At(99, 20), white);
  EXPECT_EQ(g.At(30, 0), white);
  EXPECT_EQ(g.At(30, 39), white);
  EXPECT_EQ(g.At(30, 20), QColor(Qt::black).rgb() & RGB_MASK);
}

TEST(GraphCurve, ValuesAreScaledToTheHeightAndStretchedToTheWidth) {
  // Full scale 100 over 50 rows: 0 sits on the bottom row, 50 half-way, 100
  // one row above the top edge.
  const std::vector<int> points = CDrawGraph::CurvePoints(Values({0, 50, 100, 20}), CSumBuf::kResizeFirst, 8, 50, 100);
  // Row = (height-1) - value*height/fullScale, so 50 gives 49-25=24 and 100 gives 49-50=-1; the 4
  // values are stretched over 8 columns, so each fills 2.
  EXPECT_EQ(points, (std::vector<int>{49, 49, 24, 24, -1, -1, 39, 39}));
  // Both a zero full scale and an empty buffer give no points at all.
  EXPECT_TRUE(CDrawGraph::CurvePoints(Values({1, 2}), 0, 8, 50, 0).empty()) << "full scale 0 draws no curve";
  EXPECT_TRUE(CDrawGraph::CurvePoints(CSumBuf(), 0, 8, 50, 100).empty());
}

TEST(GraphCurve, TheCurveIsYellowWhenOnlyTheFirstHoldsValues) {
  struct Case {
    const char* name;
    bool second;
    bool third;
    QColor firstColour;
  };
  // The first curve is yellow only when both the second and the third are empty; otherwise it is
  // red, the second is green and the third is blue.
  const Case cases[] = {
      {"first alone", false, false, CDrawGraph::YellowCurve()},
      {"with second", true, false, CDrawGraph::RedCurve()},
      {"with third", false, true, CDrawGraph::RedCurve()},
  };
  for (const Case& c : cases) {
    Graph g(60, 50);
    g.graph.SetDivisions(1);
    const CSumBuf flat = Values({50, 50, 50});
    g.graph.DrawCurves(flat, c.second ? Values({10, 10}) : CSumBuf(), c.third ? Values({90, 90}) : CSumBuf(),
                       CSumBuf::kResizeFirst);
    // Value 50 at height 50 falls on row 49-25=24.
    EXPECT_EQ(g.At(30, 24), c.firstColour.rgb() & RGB_MASK) << c.name;
    EXPECT_EQ(ColumnHas(g.graph.Buffer(), 30, CDrawGraph::GreenCurve()), c.second) << c.name;
    EXPECT_EQ(ColumnHas(g.graph.Buffer(), 30, CDrawGraph::BlueCurve()), c.third) << c.name;
    EXPECT_EQ(g.graph.Data(), flat) << "the graph keeps the first curve";
  }
}

TEST(GraphCurve, DrawCurveKeepsACopyAndDrawsYellow) {
  Graph g(40, 20);
  g.graph.SetDivisions(1);
  CSumBuf values = Values({0, 100});
  g.graph.DrawCurve(values, CSumBuf::kResizeFirst);
  // Changing the caller's buffer after the call leaves Data() unchanged, so the graph holds its
  // own values.
  values[0] = 7;
  EXPECT_EQ(g.graph.Data(), Values({0, 100}));
  // Two values across 40 columns give 20 columns each: 0 lands on the bottom row 19, and 100 maps
  // to row -1, so the middle of column 20 stays black.
  EXPECT_EQ(g.At(0, 19), CDrawGraph::YellowCurve().rgb() & RGB_MASK);
  EXPECT_EQ(g.At(20, 10), QColor(Qt::black).rgb() & RGB_MASK) << "100 lies above the top edge";
}

TEST(GraphCurve, AResizeMakesABufferOfTheNewSize) {
  Graph g(40, 20);
  // The widget is shown so that the resize is delivered to it and the buffer is made again at the
  // new size.
  g.graph.show();
  g.graph.resize(80, 30);
  EXPECT_EQ(g.graph.Buffer().size(), QSize(80, 30));
}

// Double-click opens the enlarged view modally; it draws the graph's data,
// follows new data, and a double-click in it closes it.
TEST(GraphEnlargedView, OpensOnDoubleClickFollowsTheDataAndClosesOnDoubleClick) {
  Graph g(100, 50);
  g.graph.SetDivisions(4);
  g.graph.DrawCurve(Values({10, 20, 30}), CSumBuf::kResizeFirst);
  const QPointF point(10, 10);
  // Sends a left-button double-click at (10,10) straight to the widget, without going through the
  // event queue.
  auto doubleClick = [&](QWidget& widget) {
    QMouseEvent event(QEvent::MouseButtonDblClick, point, widget.mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
  };

  doubleClick(g.graph);
  EXPECT_EQ(g.graph.EnlargedView(), nullptr) << "no view without the zoom switch";

  g.graph.SetZoomSwitch(true);
  bool opened = false;
  // The script runs inside the modal loop that the double-click at the end starts, so every check
  // here sees the view while it is open.
  kit::testing::ScriptNextModal([&](kit::Dialog& d) {
    opened = true;
    auto& view = dynamic_cast<kit::CGraphViewEasy&>(d);
    EXPECT_EQ(g.graph.EnlargedView(), &view);
    EXPECT_TRUE(view.Graph().IsEnlargedView());
    EXPECT_EQ(view.Graph().Divisions(), 4);
    EXPECT_EQ(view.Graph().FullScale(), 100u);
    // The view gets its data through queued updates, so its data is compared only once none are
    // pending.
    ASSERT_TRUE(kit::testing::WaitUntil([&] { return view.PendingUpdates() == 0; }));
    EXPECT_EQ(view.Graph().Data(), Values({10, 20, 30}));

    // New data on the small graph reaches the open view later, so the check waits for it.
    g.graph.DrawCurve(Values({70, 80}), CSumBuf::kResizeFirst);
    ASSERT_TRUE(kit::testing::WaitUntil([&] { return view.Graph().Data() == Values({70, 80}); }));
    EXPECT_EQ(view.Memory().Bitmap().size(), view.Memory().size());

    // A double-click in the view ends the modal loop, and the outer doubleClick call returns after
    // that.
    doubleClick(view.Graph());
    EXPECT_TRUE(view.IsEnded());
  });
  doubleClick(g.graph);
  EXPECT_TRUE(opened);
  EXPECT_EQ(g.graph.EnlargedView(), nullptr) << "the feeding ends with the view";
}

TEST(BitmapPictures, LampsAndTheScannerPictureExistOthersAreNull) {
  // The four known numbers each give an image, an unknown number gives a null one, and the on and
  // off lamps differ.
  for (const int number : {kit::kBitmapLampOff, kit::kBitmapLampOn, kit::kBitmapLampUnused, kit::kBitmapScanner}) {
    EXPECT_FALSE(kit::BitmapResource(number).isNull()) << number;
  }
  EXPECT_TRUE(kit::BitmapResource(999).isNull());
  EXPECT_NE(kit::BitmapResource(kit::kBitmapLampOff), kit::BitmapResource(kit::kBitmapLampOn));
}

TEST(BitmapPictures, TheBitmapIsLoadedAtTheFirstPaintWithWhiteLeftOut) {
  kit::CBitmapDraw draw;
  draw.resize(120, 80);
  EXPECT_EQ(draw.BitmapNumber(), kit::kBitmapScanner);
  EXPECT_FALSE(draw.IsLoaded());
  QImage target(120, 80, QImage::Format_ARGB32);
  target.fill(Qt::blue);
  // Rendering paints the widget, and that first paint loads the bitmap; white pixels become fully
  // transparent, so the blue target shows through at the corner.
  draw.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
  ASSERT_TRUE(draw.IsLoaded());
  EXPECT_EQ(qAlpha(draw.Loaded().pixel(0, 0)), 0) << "white corner is transparent";
  EXPECT_EQ(target.pixel(0, 0) & RGB_MASK, QColor(Qt::blue).rgb() & RGB_MASK);
  // A new number drops the loaded image, so the next paint loads it again.
  draw.SetBitmapNumber(kit::kBitmapLampOn);
  EXPECT_FALSE(draw.IsLoaded());
}

}  // namespace
