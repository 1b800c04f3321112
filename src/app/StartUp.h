#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class AccessCodeStore;
class CScannerLumo;

// What start-up needs from the windows. The desktop implements it with the
// "Password" window, the "Config" window and the window of each run mode;
// tests implement it with scripts. Start-up itself never includes Qt.
class StartUpWindows {
 public:
  // Why the "Password" window is shown.
  enum class PasswordReason {
    NoCodesConfigured,  // no level has a code: the window says how to set one
    FirstAsk,
    WrongCode,  // the code typed before selects no level
  };

  virtual ~StartUpWindows() = default;
  // The code typed, or nothing when the operator cancelled.
  virtual std::optional<std::string> AskAccessCode(PasswordReason reason) = 0;
  // Opens the scanner with the candidate names, offering "Rescan" while it
  // fails. False when the operator gave up.
  virtual bool ConnectWithRescan(CScannerLumo& scanner, const std::vector<std::string>& candidates) = 0;
  // Opens the window of the level's run mode and returns when it has closed.
  virtual void RunMainWindow(int userLevel, CScannerLumo& scanner) = 0;
};

// The device names offered to the transports: the MX-5270A, then the
// MX-5290A; at the ADMIN level the first name once more at the end.
std::vector<std::string> CandidateDeviceNames(int userLevel);

// The level of the first code that selects one: the key file's first line,
// then the value "Key" of section "General", then the "Password" window
// (again after every wrong code). Nothing when the window was cancelled.
std::optional<int> DetermineUserLevel(const AccessCodeStore& codes, const std::filesystem::path& keyFile,
                                      StartUpWindows& windows);
