/*
 * Builds an offline HTML page from an AdjustmentRecord. For each side and colour with white levels
 * recorded it draws a level plot and writes the plotted values as CSV beside it. When coefficients
 * exist, each side also gets a shading-coefficient plot. The page that links them all is written
 * last. Plots are drawn by DrawPlot while a DrawingApplication stays alive, and any file that
 * cannot be saved throws ReportError naming its path.
 */
#include "report/AdjustmentReport.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/AtomicFile.h"
#include "report/DrawingApplication.h"
#include "report/LevelPlot.h"

namespace {

// Colour indices 0 to 2 get their own pens; any other index, such as the -1 that gray records use,
// gets a near-black pen.
QColor ColourOf(int colour) {
  switch (colour) {
    case 0:
      return QColor(0xD0, 0x20, 0x20);
    case 1:
      return QColor(0x20, 0x90, 0x20);
    case 2:
      return QColor(0x20, 0x40, 0xD0);
    default:
      return QColor(0x30, 0x30, 0x30);
  }
}

// Covers the characters that matter in element text and in the double-quoted attributes this page
// writes.
std::string Escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Returns the first recorded line for the side and colour, or nullptr when none was recorded.
const RecordedLine* Find(const std::vector<RecordedLine>& lines, int side, int colour) {
  for (const RecordedLine& line : lines) {
    if (line.side == side && line.colour == colour) {
      return &line;
    }
  }
  return nullptr;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  if (!platform::WriteFileAtomically(path, text)) {
    throw ReportError("the report file " + path.string() + " cannot be written");
  }
}

void SavePlot(const PlotContent& plot, const std::filesystem::path& path) {
  if (!DrawPlot(plot).save(QString::fromStdString(path.string()), "PNG")) {
    throw ReportError("the plot " + path.string() + " cannot be written");
  }
}

// The values behind a plot: one row per pixel, one column per curve.
std::string Csv(const std::vector<std::pair<std::string, const std::vector<std::uint32_t>*>>& columns) {
  std::ostringstream out;
  out << "pixel";
  // Rows run to the longest column, and a shorter column leaves its trailing cells empty. For
  // example, columns of 3 and 2 values give rows 0 to 2, and row 2 ends with an empty cell. With
  // no columns only the header is written.
  std::size_t rows = 0;
  for (const auto& [name, values] : columns) {
    out << ',' << name;
    rows = std::max(rows, values->size());
  }
  out << '\n';
  for (std::size_t i = 0; i < rows; ++i) {
    out << i;
    for (const auto& [name, values] : columns) {
      out << ',';
      if (i < values->size()) {
        out << (*values)[i];
      }
    }
    out << '\n';
  }
  return out.str();
}

// Image and data are file names relative to the report folder, used directly as src and href; the
// caption is plain text.
struct Figure {
  std::string image;
  std::string data;
  std::string caption;
};

// The levels of one side and colour: before (dashed) and after (solid).
Figure LevelFigure(const AdjustmentRecord& record, int side, int colour, const std::filesystem::path& folder) {
  const std::string name = std::string("levels-") + SideName(side) + "-" + ColourName(colour);
  PlotContent plot;
  plot.title = QString("%1 %2: dark and white levels").arg(SideName(side), ColourName(colour));
  plot.yLabel = "level";
  // A fixed top of 4095 gives every level plot the same vertical scale.
  plot.yMax = 4095;
  const QColor colourPen = ColourOf(colour);
  for (const LevelBand& band : record.whiteBands[side]) {
    plot.bands.push_back({QString("white: %1").arg(QString::fromStdString(band.name)), QColor(0x40, 0xB0, 0x40),
                          static_cast<double>(band.low), static_cast<double>(band.high)});
  }
  // Dark bands are shared by both sides, while white bands are kept per side.
  for (const LevelBand& band : record.darkBands) {
    plot.bands.push_back({QString("dark: %1").arg(QString::fromStdString(band.name)), QColor(0x90, 0x90, 0x90),
                          static_cast<double>(band.low), static_cast<double>(band.high)});
  }
  std::vector<std::pair<std::string, const std::vector<std::uint32_t>*>> columns;
  // A curve and its CSV column are added only when that line was recorded. Spaces become
  // underscores, so "white before" heads the column white_before. The column points into the
  // record, which outlives the Csv call below.
  const auto add = [&](const std::vector<RecordedLine>& lines, const char* label, QColor pen, Qt::PenStyle style) {
    if (const RecordedLine* line = Find(lines, side, colour)) {
      plot.curves.push_back({label, pen, style, line->values});
      std::string column = label;
      std::replace(column.begin(), column.end(), ' ', '_');
      columns.emplace_back(column, &line->values);
    }
  };
  // The order of these calls is the order of the legend entries and the CSV columns.
  add(record.before.white, "white before", colourPen.lighter(150), Qt::DashLine);
  add(record.before.dark, "dark before", QColor(0xA0, 0xA0, 0xA0), Qt::DashLine);
  add(record.after.white, "white after", colourPen, Qt::SolidLine);
  add(record.after.dark, "dark after", QColor(0x20, 0x20, 0x20), Qt::SolidLine);
  SavePlot(plot, folder / (name + ".png"));
  WriteText(folder / (name + ".csv"), Csv(columns));
  return {name + ".png", name + ".csv", std::string(SideName(side)) + " " + ColourName(colour)};
}

Figure CoefficientFigure(const AdjustmentRecord& record, int side, const std::filesystem::path& folder) {
  const std::string name = std::string("coefficients-") + SideName(side);
  PlotContent plot;
  // No yMax is set, so the scale comes from the coefficient values.
  plot.title = QString("%1: shading coefficients (8.8 fixed point, 256 = 1.0)").arg(SideName(side));
  plot.yLabel = "coefficient";
  std::vector<std::pair<std::string, const std::vector<std::uint32_t>*>> columns;
  // All colours of the side share one plot; a side without coefficient lines still gets an empty
  // plot and a header-only CSV.
  for (const RecordedLine& line : record.coefficients) {
    if (line.side == side) {
      plot.curves.push_back({ColourName(line.colour), ColourOf(line.colour), Qt::SolidLine, line.values});
      columns.emplace_back(ColourName(line.colour), &line.values);
    }
  }
  SavePlot(plot, folder / (name + ".png"));
  WriteText(folder / (name + ".csv"), Csv(columns));
  return {name + ".png", name + ".csv", std::string(SideName(side)) + " shading coefficients"};
}

std::string Leds(const std::vector<int>& leds) {
  std::string text;
  for (const int value : leds) {
    text += (text.empty() ? "" : " ") + std::to_string(value);
  }
  // The entity is written unescaped into the table so an empty list shows a dash; the numbers need
  // no escaping.
  return text.empty() ? "&ndash;" : text;
}

std::string FigureHtml(const Figure& figure) {
  return "<figure><img src=\"" + figure.image + "\" alt=\"" + Escape(figure.caption) + "\"><figcaption>" +
         Escape(figure.caption) + " (<a href=\"" + figure.data + "\">values</a>)</figcaption></figure>\n";
}

std::string Html(const AdjustmentRecord& record, const std::vector<Figure>& levels,
                 const std::vector<Figure>& coefficients) {
  const bool passed = record.Passed();
  std::ostringstream html;
  html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << Escape(record.operation)
       << " report</title>\n<style>\n"
       << "body{font-family:sans-serif;margin:1.5em;max-width:1040px}\n"
       << "table{border-collapse:collapse;margin-bottom:1em}\n"
       << "th,td{border:1px solid #bbb;padding:3px 8px;text-align:left}\n"
       << "th{background:#eee}\n.ok{color:#126b12;font-weight:bold}\n.ng{color:#b01010;font-weight:bold}\n"
       << "tr.fail td{background:#fbe4e4}\nfigure{margin:0 0 1.2em 0}\nimg{max-width:100%;border:1px solid #ccc}\n"
       << "</style>\n</head>\n<body>\n";
  html << "<h1>" << Escape(record.operation) << "</h1>\n";
  html << "<p>Result: <span class=\"" << (passed ? "ok\">OK" : "ng\">NG") << "</span>; " << record.dpi << " dpi, "
       << (record.colour ? "colour" : "gray") << "</p>\n";
  if (!record.error.empty()) {
    html << "<p class=\"ng\">The adjustment failed: " << Escape(record.error) << "</p>\n";
  }

  html << "<h2>Values</h2>\n<table>\n<tr><th>side</th><th>gain</th><th>offset</th><th>LED red green blue</th>"
       << "<th>LED group 2</th></tr>\n";
  for (int side = 0; side < 2; ++side) {
    const RecordedSide& values = record.sides[side];
    html << "<tr><td>" << SideName(side) << "</td><td>" << values.gain << "</td><td>" << values.offset << "</td><td>"
         << Leds(values.leds) << "</td><td>" << Leds(values.secondLeds) << "</td></tr>\n";
  }
  html << "</table>\n";

  html << "<h2>Checks</h2>\n<table>\n<tr><th>check</th><th>value</th><th>limits</th><th>result</th></tr>\n";
  for (const RecordedCheck& check : record.checks) {
    // A failed check gets the fail row class, whose cells the inline style tints.
    html << "<tr class=\"" << (check.pass ? "pass" : "fail") << "\"><td>" << Escape(check.item) << "</td><td>"
         << Escape(check.value) << "</td><td>" << Escape(check.limits) << "</td><td class=\""
         << (check.pass ? "ok\">OK" : "ng\">NG") << "</td></tr>\n";
  }
  html << "</table>\n";

  html << "<h2>Levels</h2>\n<p>Dashed: with the values before the run; solid: with the values it left. "
       << "Shaded: the bands the adjustment aims at.</p>\n";
  for (const Figure& figure : levels) {
    html << FigureHtml(figure);
  }
  html << "<h2>Shading coefficients</h2>\n<p>" << Escape(record.coefficientsNote) << ".</p>\n";
  for (const Figure& figure : coefficients) {
    html << FigureHtml(figure);
  }
  // This section appears only when the record lists items that were not recorded.
  if (!record.incomplete.empty()) {
    html << "<h2>Not recorded</h2>\n<ul>\n";
    for (const std::string& note : record.incomplete) {
      html << "<li>" << Escape(note) << "</li>\n";
    }
    html << "</ul>\n";
  }
  html << "</body>\n</html>\n";
  return html.str();
}

}  // namespace

std::filesystem::path WriteAdjustmentReport(const AdjustmentRecord& record, const std::filesystem::path& folder,
                                            const std::string& pageName) {
  std::error_code error;
  // An existing folder is accepted; an error, or a path that exists but is not a directory,
  // throws.
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    throw ReportError("the report folder " + folder.string() + " cannot be made" +
                      (error ? " (" + error.message() + ")" : ""));
  }
  // Lives until the function returns, so every DrawPlot below runs with a Qt application present.
  const DrawingApplication application;
  std::vector<Figure> levels;
  for (int side = 0; side < 2; ++side) {
    // Colour records plot colours 0, 1 and 2; gray records plot the single colour -1.
    for (const int colour : record.colour ? std::vector<int>{0, 1, 2} : std::vector<int>{-1}) {
      // A level figure needs white levels from before or after the run; dark levels alone give
      // none.
      if (Find(record.after.white, side, colour) != nullptr || Find(record.before.white, side, colour) != nullptr) {
        levels.push_back(LevelFigure(record, side, colour, folder));
      }
    }
  }
  std::vector<Figure> coefficients;
  // Coefficient plots are made for both sides or for neither.
  if (!record.coefficients.empty()) {
    for (int side = 0; side < 2; ++side) {
      coefficients.push_back(CoefficientFigure(record, side, folder));
    }
  }
  const std::filesystem::path report = folder / pageName;
  // The page is written last, so a ReportError from any plot or CSV stops before it.
  WriteText(report, Html(record, levels, coefficients));
  return report;
}
