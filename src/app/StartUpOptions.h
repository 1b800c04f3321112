#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A command line that lumotool does not accept.
class StartUpUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// lumotool's own command-line options. Everything else is left for the
// window system's own options (-platform, -style, ...).
struct StartUpOptions {
  bool useVirtual = false;
  std::string stateFile;  // --virtual=STATEFILE; empty: the scanner lives in memory
  std::string model = "5270A";
  std::string profile;        // --profile DIR: the settings store's folder
  std::string checkSettings;  // --check-settings FILE: the check wizard's settings file
  std::optional<std::string> setAccessCodeLevel;
  std::string traceFile;            // --trace FILE: every command sent to the scanner to this file
  std::string traceData = "short";  // --trace-data short|replay|full
  bool help = false;
  // The program name and the arguments not taken here.
  std::vector<std::string> remaining;
};

// `arguments` as main() got them, the program name first. Throws
// StartUpUsageError for a missing value or an option given twice.
StartUpOptions ParseStartUpOptions(const std::vector<std::string>& arguments);

std::string StartUpUsage();
