#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "adjust/AdjustmentRecord.h"

// The report that cannot be written (a folder that cannot be made, an image
// or file that cannot be saved). Names the path.
class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the adjustment report into `folder` (made when missing):
// report.html, one PNG plot per side and colour with the dark and white
// levels before and after the run and the target bands, one PNG per side
// with the shading coefficients, and beside each plot a CSV file with the
// values drawn. The HTML uses no scripts and no outside files: it opens
// offline in any browser. Returns the path of report.html.
//
// Draws with Qt's raster painter; a program without a Qt application gets a
// headless one for the drawing. Call it on the main thread.
// `pageName` is the HTML file's name in the folder.
std::filesystem::path WriteAdjustmentReport(const AdjustmentRecord& record, const std::filesystem::path& folder,
                                            const std::string& pageName = "report.html");
