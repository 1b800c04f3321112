#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CMessageString.h"
#include "link/CCmdError.h"
#include "platform/SettingsStore.h"
#include "scanner/ScannerTestBench.h"

namespace adjusttest {

// A virtual scanner opened and identified, with the scan settings of an
// adjustment at `dpi` in gray or colour (line order).
class AdjustBench : public scannertest::ScannerTestBench {
 public:
  AdjustBench(int dpi, bool colour) {
    if (Connect() != 1) {
      ADD_FAILURE() << "the virtual scanner did not open";
    }
    CScannerLumo& scanner = Scanner();
    scanner.xResolution = static_cast<std::uint16_t>(dpi);
    scanner.yResolution = static_cast<std::uint16_t>(dpi);
    scanner.samplesPerPixel = colour ? 3 : 1;
    scanner.composition = colour ? 5 : 2;
    scanner.rgbValue = 16;
  }

  void SetProfile(const char* key, int value) { platform::SettingsStore::Instance().WriteInt("Scanner", key, value); }

  // Every progress text posted so far, oldest first.
  std::vector<std::string> TakeProgress() {
    std::vector<std::string> texts;
    while (MessagePtr message = Scanner().ProgressQueue().Get(false)) {
      if (const auto* text = dynamic_cast<const CMessageString*>(message.get())) {
        texts.push_back(text->GetText());
      }
    }
    return texts;
  }
};

// The operator text of the command error that `run` ends with; "" when it
// ends without one.
template <class Run>
std::string ErrorTextOf(Run&& run) {
  try {
    run();
  } catch (const CCmdError& error) {
    return error.GetErrorText();
  }
  return {};
}

}  // namespace adjusttest
