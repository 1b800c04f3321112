// The adjustment report: written from a record (every plot loads as an
// image, the checks show OK and NG, texts are escaped, a folder that cannot
// be made is an error), and written by lumoctl on the virtual scanner with a
// fault armed by another lumoctl program.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LumoctlRunner.h"
#include "report/AdjustmentReport.h"
#include "report/DrawingApplication.h"
#include "report/LevelPlot.h"
#include "support/DocsPictures.h"
#include "support/TempDir.h"

namespace {

using clitest::Contains;

// Streams the whole file into a string; a file that cannot be opened gives an empty string, so the
// Contains checks that follow fail instead of the read throwing.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The columns of a CSV file written beside a plot, by header name.
std::map<std::string, std::vector<double>> ReadColumns(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> names;
  std::map<std::string, std::vector<double>> columns;
  // The first line is taken as the header (header turns false after the first pass), and each
  // later line is split on commas and matched to the header names by position.
  for (bool header = true; std::getline(in, line); header = false) {
    std::istringstream fields(line);
    std::size_t index = 0;
    for (std::string field; std::getline(fields, field, ','); ++index) {
      if (header) {
        names.push_back(field);
      } else if (index < names.size() && !field.empty()) {
        columns[names[index]].push_back(std::stod(field));
      }
    }
  }
  return columns;
}

// An empty vector gives 0 rather than dividing by zero.
double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double value : values) {
    sum += value;
  }
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// Population standard deviation (divides by n, not n - 1) around Mean; an empty vector gives 0.
// The tests use it to show that a curve is flat.
double Spread(const std::vector<double>& values) {
  const double mean = Mean(values);
  double sum = 0;
  for (const double value : values) {
    sum += (value - mean) * (value - mean);
  }
  return values.empty() ? 0 : std::sqrt(sum / static_cast<double>(values.size()));
}

// Arithmetic progression of `count` values, for example Ramp(200, 1000, 2) gives 1000, 1002, ...,
// 1398.
std::vector<std::uint32_t> Ramp(std::size_t count, std::uint32_t from, std::uint32_t step) {
  std::vector<std::uint32_t> values(count);
  for (std::size_t i = 0; i < count; ++i) {
    values[i] = from + static_cast<std::uint32_t>(i) * step;
  }
  return values;
}

// A two-side record whose texts hold <, >, & and quotes to exercise escaping. One check passes and
// one fails, so the page's overall result must be NG.
AdjustmentRecord GrayRecord() {
  AdjustmentRecord record;
  record.operation = "adjust <sensors> & \"more\"";
  record.dpi = 300;
  for (int side = 0; side < 2; ++side) {
    record.before.dark.push_back({side, -1, std::vector<std::uint32_t>(200, 40)});
    record.before.white.push_back({side, -1, Ramp(200, 1000, 2)});
    record.after.dark.push_back({side, -1, std::vector<std::uint32_t>(200, 60)});
    record.after.white.push_back({side, -1, Ramp(200, 3500, 1)});
    record.coefficients.push_back({side, -1, std::vector<std::uint32_t>(200, 300)});
    record.whiteBands[side] = {{"target", 3400, 3800}};
    record.sides[side] = {70 + side, 10, {600, 650, 620}, {}};
  }
  record.darkBands = {{"accepted", 10, 200}};
  record.checks = {{"white level front", "3699", "3400..3800", true}, {"dark back <gray>", "60..60", "1..8190", false}};
  record.incomplete = {"nothing <missing>"};
  return record;
}

TEST(AdjustmentReport, WritesThePageAndPlotsThatLoadAsImages) {
  testsupport::TempDir dir;
  const auto folder = dir / "new" / "report";  // made with its parents
  const auto page = WriteAdjustmentReport(GrayRecord(), folder);
  EXPECT_EQ(page, folder / "report.html");
  const std::string html = ReadText(page);
  // Each of the four plots must load as a PNG at least 800 px wide, be referenced by an img src in
  // the page, and have its CSV beside it.
  for (const char* name : {"levels-front-gray", "levels-back-gray", "coefficients-front", "coefficients-back"}) {
    const QImage image(QString::fromStdString((folder / (std::string(name) + ".png")).string()));
    EXPECT_FALSE(image.isNull()) << name;
    EXPECT_GE(image.width(), 800) << name;
    EXPECT_TRUE(Contains(html, std::string("src=\"") + name + ".png\"")) << name;
    EXPECT_TRUE(std::filesystem::exists(folder / (std::string(name) + ".csv"))) << name;
  }
  EXPECT_TRUE(Contains(html, "<title>adjust &lt;sensors&gt; &amp; &quot;more&quot; report</title>"));
  EXPECT_TRUE(Contains(html, "<td>white level front</td><td>3699</td><td>3400..3800</td><td class=\"ok\">OK</td>"));
  EXPECT_TRUE(Contains(html, "<td>dark back &lt;gray&gt;</td><td>60..60</td><td>1..8190</td><td class=\"ng\">NG</td>"));
  EXPECT_TRUE(Contains(html, "Result: <span class=\"ng\">NG</span>")) << "one failed check fails the run";
  EXPECT_TRUE(Contains(html, "<li>nothing &lt;missing&gt;</li>"));
  EXPECT_FALSE(Contains(html, "<script")) << "opens offline, without scripts";
  EXPECT_FALSE(Contains(html, "http")) << "no outside files";

  // The back side's white_after is Ramp(200, 3500, 1), so pixel 10 holds 3510; dark_before is 40
  // throughout; the pixel column runs 0..199.
  const auto columns = ReadColumns(folder / "levels-back-gray.csv");
  ASSERT_EQ(columns.at("white_after").size(), 200u);
  EXPECT_EQ(columns.at("white_after")[10], 3510);
  EXPECT_EQ(columns.at("dark_before")[199], 40);
  EXPECT_EQ(columns.at("pixel")[199], 199);
}

// The plot draws its bands where their levels are: a pixel inside the
// shaded band differs from one above it, at the same column.
TEST(AdjustmentReport, BandsAreShadedAtTheirLevels) {
  const DrawingApplication application;
  PlotContent plot;
  plot.yMax = 4000;
  plot.bands.push_back({"band", QColor(0, 160, 0), 1000, 2000});
  const QImage image = DrawPlot(plot, 1000, 380);
  // Plot area: 28..316 in height for 0..4000.
  const auto yOf = [](double level) { return static_cast<int>(316 - 288 * level / 4000); };
  const int x = 500;  // between grid lines, as are the levels below
  // Row 226 lies inside the 1000..2000 band and row 118 above it, so the two pixels must differ.
  EXPECT_NE(image.pixel(x, yOf(1250)), image.pixel(x, yOf(2750)));
  EXPECT_EQ(image.pixel(x, yOf(2750)), QColor(Qt::white).rgb()) << "above the band";
  EXPECT_EQ(image.pixel(x, yOf(750)), QColor(Qt::white).rgb()) << "below the band";
  const QRgb shade = image.pixel(x, yOf(1250));
  // The band is drawn in (0, 160, 0); a lightened shade of it still has green above red and blue.
  EXPECT_GT(qGreen(shade), qRed(shade)) << "a light green shade";
  EXPECT_GT(qGreen(shade), qBlue(shade));
}

TEST(AdjustmentReport, AFolderThatCannotBeMadeIsAnErrorNamingIt) {
  testsupport::TempDir dir;
  // A regular file named "file" stands where a folder would be needed, so nothing can be made
  // beneath it.
  std::ofstream(dir / "file") << "x";
  try {
    WriteAdjustmentReport(GrayRecord(), dir / "file" / "report");
    // Reached only if WriteAdjustmentReport returns without throwing.
    FAIL() << "no error";
  } catch (const ReportError& error) {
    // The message must name the full target path, not just the part that failed.
    EXPECT_TRUE(Contains(error.what(), (dir / "file" / "report").string())) << error.what();
  }
}

// Each test gets its own temp folder holding the profile and the virtual scanner's state. Run
// prefixes every command with both, so separate lumoctl processes in one test share that state.
class ReportCli : public ::testing::Test {
 protected:
  // Every test here runs the lumoctl binary, so a missing binary stops the test at setup.
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(clitest::LumoctlPath())) << clitest::LumoctlPath(); }
  clitest::RunResult Run(const std::vector<std::string>& command) {
    std::vector<std::string> all{"--profile", (dir_ / "profile").string(), "--virtual=" + (dir_ / "s").string()};
    all.insert(all.end(), command.begin(), command.end());
    return clitest::RunLumoctl(all);
  }
  testsupport::TempDir dir_;
};

TEST_F(ReportCli, AHealthyScannersReportPassesWithFlatCoefficients) {
  const auto result = Run({"adjust", "sensors", "--mode", "colour", "--dpi", "300", "--report", (dir_ / "r").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // On success the report's path is printed on stderr.
  EXPECT_TRUE(Contains(result.err, "report: " + (dir_ / "r" / "report.html").string())) << result.err;
  const std::string html = ReadText(dir_ / "r" / "report.html");
  EXPECT_TRUE(Contains(html, "Result: <span class=\"ok\">OK</span>")) << html;
  EXPECT_FALSE(Contains(html, "class=\"ng\"")) << html;
  EXPECT_TRUE(Contains(html, "as the bit adjustment computed them"));
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "r")) {
    if (entry.path().extension() == ".png") {
      EXPECT_FALSE(QImage(QString::fromStdString(entry.path().string())).isNull()) << entry.path();
    }
  }
  const auto levels = ReadColumns(dir_ / "r" / "levels-front-red.csv");
  // After adjustment the lit white level must sit more than 2000 above the dark level.
  EXPECT_GT(Mean(levels.at("white_after")), Mean(levels.at("dark_after")) + 2000) << "lit and adjusted";
  const auto coefficients = ReadColumns(dir_ / "r" / "coefficients-back.csv");
  for (const char* colour : {"red", "green", "blue"}) {
    // In 8.8 fixed point 1.0 is 256, so the window of 300 ± 80 (220..380) includes it.
    EXPECT_NEAR(Mean(coefficients.at(colour)), 300, 80) << colour << ": near 1.0 in 8.8";
  }
}

// A dead front red LED armed by one program: the next program's adjustment
// fails, and its report shows the red curve lying on the dark level and the
// red check NG, while green is lit.
TEST_F(ReportCli, ADeadLedArmedElsewhereShowsAsAFlatCurveAndAnNgRow) {
  // The fault is armed by one process and must persist in the shared virtual folder until the
  // adjusting process runs.
  ASSERT_EQ(Run({"sim", "fault", "led-dead", "front", "red"}).exitCode, 0);
  const auto result = Run({"adjust", "sensors", "--mode", "colour", "--dpi", "300", "--report", (dir_ / "r").string()});
  // A failed adjustment exits with 1 but still writes its report.
  EXPECT_EQ(result.exitCode, 1) << result.out;
  EXPECT_TRUE(Contains(result.err, "White Level Error - Front")) << result.err;
  const std::string html = ReadText(dir_ / "r" / "report.html");
  EXPECT_TRUE(Contains(html, "Result: <span class=\"ng\">NG</span>"));
  EXPECT_TRUE(Contains(html, "The adjustment failed: White Level Error - Front"));
  // The row is located by its label and the search is cut at its closing </tr>, so an NG cell in
  // another row cannot satisfy the check.
  const auto row = html.find("<td>white front red (dark-corrected)</td>");
  ASSERT_NE(row, std::string::npos) << html;
  EXPECT_TRUE(Contains(html.substr(row, html.find("</tr>", row) - row), "<td class=\"ng\">NG</td>"));
  const auto green = html.find("<td>white front green (dark-corrected)</td>");
  ASSERT_NE(green, std::string::npos);
  EXPECT_TRUE(Contains(html.substr(green, html.find("</tr>", green) - green), "<td class=\"ok\">OK</td>"));

  const auto red = ReadColumns(dir_ / "r" / "levels-front-red.csv");
  // A dead red LED leaves the white curve within 30 of the dark mean and with a spread under 20.
  EXPECT_LT(std::abs(Mean(red.at("white_after")) - Mean(red.at("dark_after"))), 30) << "on the dark level";
  EXPECT_LT(Spread(red.at("white_after")), 20) << "flat";
  const auto lit = ReadColumns(dir_ / "r" / "levels-front-green.csv");
  // Green is lit (dimly: the side's gain went to its limit chasing the red).
  EXPECT_GT(Mean(lit.at("white_after")), Mean(lit.at("dark_after")) + 60);
  EXPECT_FALSE(QImage(QString::fromStdString((dir_ / "r" / "levels-front-red.png").string())).isNull());
}

// The lamp adjustment's report: its band is the one around "GainTarget",
// its values the active ones (no second LED group), and --json names it.
TEST_F(ReportCli, TheLampReportUsesItsOwnTargetAndIsNamedInTheJson) {
  const auto result = Run({"adjust", "lamp", "--dpi", "300", "--json", "--report", (dir_ / "lamp").string()});
  // Exit code 3 is accepted alongside 0; this test only looks at the report.
  ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 3) << result.err;
  EXPECT_TRUE(Contains(result.out, "\"report\":\"" + (dir_ / "lamp" / "report.html").string() + "\"")) << result.out;
  const std::string html = ReadText(dir_ / "lamp" / "report.html");
  EXPECT_TRUE(Contains(html, "<h1>adjust lamp</h1>"));
  EXPECT_TRUE(Contains(html, "<td>white level front</td>"));
  // 3000 plus or minus 3 % is 3000 ± 90, giving the band 2910..3090.
  EXPECT_TRUE(Contains(html, "<td>2910..3090</td>")) << "3000 and 3 % either side";
  // A row with no second group ends with an en dash cell.
  EXPECT_TRUE(Contains(html, "<td>&ndash;</td></tr>")) << "no second LED group";
  EXPECT_FALSE(QImage(QString::fromStdString((dir_ / "lamp" / "levels-back-gray.png").string())).isNull());
}

TEST_F(ReportCli, AReportThatCannotBeWrittenFailsTheCommand) {
  std::ofstream(dir_ / "file") << "x";
  // The report folder would have to be made under a regular file.
  const auto result = Run({"adjust", "lamp", "--dpi", "300", "--report", (dir_ / "file" / "r").string()});
  EXPECT_EQ(result.exitCode, 1);
  // Being unable to write the report turns the whole command into a failure with exit code 1.
  EXPECT_TRUE(Contains(result.err, "cannot be made")) << result.err;
}

// docs/adjustment-report.png: the top of the report of a sensor adjustment
// with a dead front red LED (laid out by Qt's rich text, as a browser would
// show it, with its first plot), and docs/adjustment-report-front-red.png:
// that plot.
TEST_F(ReportCli, ExampleReportRendersForTheDocs) {
  ASSERT_EQ(Run({"sim", "fault", "led-dead", "front", "red"}).exitCode, 0);
  const auto folder = dir_ / "r";
  // Its exit code is not checked; the adjustment is expected to fail, and only the report it
  // leaves is used.
  Run({"adjust", "sensors", "--mode", "colour", "--dpi", "300", "--report", folder.string()});
  ASSERT_TRUE(std::filesystem::exists(folder / "report.html"));
  const DrawingApplication application;
  QTextDocument page;
  // The base URL is the page's own file, so the relative img src names resolve to the PNGs in the
  // same folder.
  page.setBaseUrl(QUrl::fromLocalFile(QString::fromStdString((folder / "report.html").string())));
  page.setHtml(QString::fromStdString(ReadText(folder / "report.html")));
  page.setTextWidth(1040);
  // The height is capped at 1500 px, so only the top of a long page is drawn.
  QImage image(1040, static_cast<int>(std::min(page.size().height(), 1500.0)), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    page.drawContents(&painter, QRectF(0, 0, image.width(), image.height()));
  }
  EXPECT_TRUE(image.save(QString::fromStdString(testsupport::DocsPicturePath("adjustment-report.png").string())));
  // overwrite_existing lets reruns replace the pictures already in the docs folder.
  std::filesystem::copy_file(folder / "levels-front-red.png",
                             testsupport::DocsPicturePath("adjustment-report-front-red.png"),
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
