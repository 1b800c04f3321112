#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/VirtualScanner.h"

namespace sim {

// A control command that cannot be carried out as written.
class ControlCommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The control surface as words, for the programs' command lines (for
// example `lumoctl --virtual sim paper-in 3`). Returns the text to show;
// throws ControlCommandError for an unknown or malformed command.
//
//   status                                  the scanner as a person sees it
//   paper-in [count] [plain|white|shading|chart]
//   paper-out                               empty feeder and paper path
//   double-feed                             two sheets stuck together
//   white-plate in|out
//   cover open|close
//   imprinter-cover open|close
//   imprinter installed|removed
//   key press|hold|release start|stop|up|down [milliseconds]
//   fault sense KEY ASC ASCQ [COMMAND] [COUNT]   hexadecimal; COMMAND "any", "28" or "FF:52"
//   fault hardware CODE [COMMAND]
//   fault short-read BYTES [COMMAND] [silent]
//   fault jam
//   fault flash-bit ADDRESS MASK
//   fault led-dead|sensor-disconnected|glass-covered|dark-excess|stuck-on|stuck-off|noisy-uss ARGS... [repair]
//                                           imaging faults (sim/ImagingFaultNames.h); they last until repaired
//   fault clear                             every fault, imaging faults included
//   unplug | plug | power-cycle | factory-reset
std::string RunControlCommand(VirtualScanner& scanner, const std::vector<std::string>& words);

// The status lines of `status`.
std::string DescribeStatus(const VirtualScanner::Status& status);

}  // namespace sim
