#pragma once

#include <string>

class CliContext;

// `test-scan --shading OPTION`: the 8-bit test scan with a shading-sheet
// option, as the test-image settings window runs it.
struct ShadingScanOptions {
  std::string shading;  // none, shading, shading-data, hsot, tencho
  int dpi = 300;
  bool colour = false;
  bool duplex = false;
  bool yes = false;  // go on at every operator prompt without waiting for Enter
  std::string out;   // the BMP file (not used by shading-data)
};

// The step code of an option name; CliUsageError for a name it does not know.
int ShadingStepCode(const std::string& option);

int ShadingTestScanCommand(CliContext& context, const ShadingScanOptions& options);
