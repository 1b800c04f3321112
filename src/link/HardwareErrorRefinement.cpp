#include "link/HardwareErrorRefinement.h"

#include <atomic>
#include <cstdio>

#include "link/VendorCommands.h"

namespace {

// Set while a diagnostic read is on its way, so that an error of that read
// is not refined in turn.
std::atomic<bool> refining{false};

}  // namespace

std::string HardwareErrorDetail(std::uint32_t diagnosticCode) {
  switch (diagnosticCode) {
    case 0:
      return {};
    case 0x0E20:
      return "Main Motor Error";
    case 0x0E30:
      return "Pickup Motor Error";
    case 0x0E35:
      return "FlatBet Motor Error";
    case 0x0E44:
      return "USS Non Response Error";
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(diagnosticCode));
      return text;
    }
  }
}

void RefineHardwareError(CCommandObject& device, CCmdError& error) {
  if (!error.Matches(4, std::uint16_t{0x8004})) {
    return;
  }
  if (refining.exchange(true)) {
    return;
  }
  try {
    const auto code = vendor::ReadDiagnosticResult(device);
    if (code != 0) {
      error.SetDetailText(HardwareErrorDetail(code));
    }
  } catch (...) {
    // The diagnostic read is a courtesy; the original error goes on as it is.
  }
  refining = false;
}
