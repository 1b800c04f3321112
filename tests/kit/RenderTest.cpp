/*
 * Renders kit dialogs to images without showing them. RenderToImage returns the client area,
 * optionally with a frame and caption bar, and RenderToPng writes that image to a file and reports
 * success or failure. DemoDialog uses most kinds of control plus a paint area drawn by its
 * OnPaint. The tests check image size against the dialog's units, that rendering runs OnInitDialog
 * first, rendering during a modal run, and the border a captionless window draws for itself.
 */
#include <QPainter>
#include <QSet>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "kit/Dialog.h"
#include "kit/RenderToPng.h"
#include "kit/testing/GTestKit.h"
#include "support/TempDir.h"

namespace {

// A small tool window that uses most kinds of controls, also rendered for
// the README.
class DemoDialog : public kit::Dialog {
 public:
  DemoDialog() : Dialog("Kit Demo", {262, 196}) {
    // kNoId marks controls the code never addresses, such as labels and frames.
    AddGroupBox(kit::kNoId, "Scanner", {7, 4, 248, 42});
    AddStatic(kit::kNoId, "Device :", {14, 17, 50, 8});
    AddEdit(1001, {66, 15, 182, 12}, kit::kReadOnly);
    AddStatic(kit::kNoId, "Total Count :", {14, 31, 50, 8});
    AddEdit(1002, {66, 29, 60, 12}, kit::kReadOnly | kit::kRight);
    AddCheckBox(1003, "DFD Adj", {198, 28, 50, 14}, kit::kPushLike);

    AddGroupBox(kit::kNoId, "Settings", {7, 50, 120, 74});
    AddStatic(kit::kNoId, "&Average :", {14, 63, 40, 8});
    AddEdit(1010, {58, 61, 40, 12}, kit::kNumber | kit::kRight);
    // The up-down control is attached to edit 1010, named as its second argument.
    AddUpDown(1011, 1010);
    AddStatic(kit::kNoId, "&Resolution :", {14, 79, 42, 8});
    AddComboBox(1012, {58, 77, 62, 60});
    AddRadio(1013, "C&olor", {14, 95, 40, 10}, kit::kGroup);
    AddRadio(1014, "Gra&y", {58, 95, 40, 10});
    AddCheckBox(1015, "With &Shading", {14, 108, 80, 10});

    AddPaintArea(1020, {133, 53, 122, 71});
    AddStatic(kit::kNoId, "Write :", {7, 132, 30, 8});
    AddProgress(1021, {40, 131, 160, 10});
    AddStatic(1022, "", {204, 132, 51, 8}, kit::kRight);
    AddStatic(kit::kNoId, "Jog :", {7, 148, 30, 8});
    AddScrollBar(1023, {40, 147, 160, 10});
    AddStatic(1024, "", {204, 148, 51, 8}, kit::kRight);
    AddLine(kit::kNoId, {7, 164, 248, 1});
    AddStatic(1030, "", {7, 174, 130, 16});
    AddButton(1031, "&Start", {150, 174, 50, 14});
    AddButton(kit::IDCANCEL, "&Close", {205, 174, 50, 14}, kit::kDefault);
  }

 protected:
  void OnInitDialog() override {
    SetText(1001, "VEXOR MX-5270A  0 1.05        Serial No : A1B2C3");
    SetText(1002, "123456");
    SetSpinRange(1011, 1, 30);
    SetSpinPos(1011, 3);
    for (const char* resolution : {"100", "200", "300", "600"}) {
      AddString(1012, resolution);
    }
    SetCurSel(1012, 1);
    SetCheck(1014, 1);
    SetProgressRange(1021, 0, 131072);
    // 81920 of 131072 fills the bar to 62.5 percent.
    SetProgressPos(1021, 81920);
    SetText(1022, "81920 / 131072");
    SetScrollRange(1023, 400, 2000);
    SetScrollPos(1023, 1000);
    SetText(1024, "1000");
    SetText(1030, "Writing data...");
  }

  // The look of the line graph: black, a white border, red grid lines and a
  // yellow curve.
  void OnPaint(int /*id*/, QPainter& painter, const QRect& rect) override {
    painter.fillRect(rect, Qt::black);
    painter.setPen(Qt::red);
    constexpr int kDivisions = 8;
    for (int i = 1; i < kDivisions; ++i) {
      // Seven red lines at eighths of the width; for a 120-pixel area they fall at x = 15, 30 and
      // so on up to 105.
      const int x = i * rect.width() / kDivisions;
      painter.drawLine(x, 0, x, rect.height() - 1);
    }
    painter.setPen(Qt::white);
    // Shrinking the rect by one pixel on the right and bottom keeps the border inside the area.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::yellow);
    QPolygon curve;
    for (int x = 0; x < rect.width(); ++x) {
      // A sine with a period of about 57 pixels (2π·9) that decays with x. At x = 0 the level is
      // 0.55, so y = height−1−int(0.55·(height−2)).
      const double level = 0.55 + 0.3 * std::sin(x / 9.0) * std::exp(-x / 160.0);
      curve << QPoint(x, rect.height() - 1 - static_cast<int>(level * (rect.height() - 2)));
    }
    painter.drawPolyline(curve);
  }
};

// Images meant to be kept go to the build folder when the environment names one, otherwise to the
// temporary folder.
std::filesystem::path OutputFolder() {
  const char* binary = std::getenv("LUMO_BINARY_DIR");
  return binary != nullptr ? std::filesystem::path(binary) : std::filesystem::temp_directory_path();
}

// Samples every second pixel in each direction, a quarter of the image, and counts the distinct
// colours.
int DistinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) {
      colours.insert(image.pixel(x, y));
    }
  }
  return static_cast<int>(colours.size());
}

TEST(RenderToPng, WritesTheClientAreaOffscreen) {
  DemoDialog dialog;
  testsupport::TempDir folder;
  const std::string path = (folder / "demo.png").string();
  ASSERT_TRUE(kit::RenderToPng(dialog, path));
  const QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), dialog.Units().ToPixels(kit::DluSize{262, 196}));
  // More than 20 colours shows that controls were drawn, not just a background.
  EXPECT_GT(DistinctColours(image), 20);
  // The graph area is drawn by OnPaint: black with a yellow curve.
  const QRect graph = dialog.ControlRect(1020);
  // Three pixels in from the corner lies inside the one-pixel white border and left of the first
  // red line, so only the black fill can be there.
  EXPECT_EQ(image.pixel(graph.left() + 3, graph.top() + 3), qRgb(0, 0, 0));
  // Rendering initialised the dialog: OnInitDialog's texts are in place.
  EXPECT_EQ(dialog.GetText(1030), "Writing data...");
  // Writing into a folder that does not exist fails, and RenderToPng returns false.
  EXPECT_FALSE(kit::RenderToPng(dialog, (folder / "missing" / "demo.png").string()));
}

TEST(RenderToPng, FrameAddsACaptionBar) {
  DemoDialog dialog;
  const QImage client = kit::RenderToImage(dialog);
  const QImage framed = kit::RenderToImage(dialog, {.frame = true});
  // The frame adds one pixel on each side and a caption bar taller than 10 pixels.
  EXPECT_EQ(framed.width(), client.width() + 2);
  EXPECT_GT(framed.height(), client.height() + 10);
  // The demo for the README, in the build folder.
  EXPECT_TRUE(kit::RenderToPng(dialog, (OutputFolder() / "kit-demo.png").string(), {.frame = true}));
}

TEST(RenderToPng, RendersADialogWhileItRuns) {
  DemoDialog dialog;
  kit::testing::RunModal(dialog, [](kit::Dialog& d) {
    d.SetText(1030, "Compare data...");
    const QImage image = kit::RenderToImage(d);
    EXPECT_EQ(image.size(), d.size());
    d.EndDialog(1);
  });
}

}  // namespace

namespace {

// The wait window: no caption, a raised border, one centred text.
TEST(RenderToPng, CaptionlessWindowsDrawTheirOwnBorder) {
  kit::Dialog wait("", {173, 83}, nullptr, kit::kNoCaption);
  wait.AddStatic(1000, "Wait!\nA minute to complete for Light Adjustment.", {7, 30, 159, 24}, kit::kCenter);
  const QImage image = kit::RenderToImage(wait);
  // The background is sampled near the top centre. The middle of the left and right edges must
  // differ from it, which only a drawn border gives.
  const QRgb background = image.pixel(image.width() / 2, 5);
  EXPECT_NE(image.pixel(0, image.height() / 2), background);
  EXPECT_NE(image.pixel(image.width() - 1, image.height() / 2), background);
  kit::RenderToPng(wait, (OutputFolder() / "kit-wait.png").string());
}

}  // namespace
