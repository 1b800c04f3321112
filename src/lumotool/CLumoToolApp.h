#pragma once

#include <filesystem>
#include <string>

#include "app/AccessCodeLevel.h"
#include "base/CVxeArchiveLong.h"
#include "base/Product.h"
#include "scanner/CScannerLumo.h"
#include "scanner/TheScanner.h"

class StartUpWindows;

// The application: it owns the one scanner object for the whole run, sets
// up the settings profile and the log, determines the user level from an
// access code, connects to the scanner, opens the one window of the user
// level's run mode, and when that window closes saves the scanner's
// settings and closes the link.
class CLumoToolApp {
 public:
  static constexpr const char* kApplicationName = product::kProgramName;
  static constexpr const char* kRegistryKey = product::kRegistryKey;
  static constexpr const char* kSettingsSection = "General";

  // How a run ended.
  enum class Outcome {
    Finished,   // the run mode's window was shown and closed; settings saved
    Cancelled,  // no access code was given
    NoScanner,  // the operator gave up in the "Config" window; nothing saved
  };

  CLumoToolApp();
  ~CLumoToolApp();
  CLumoToolApp(const CLumoToolApp&) = delete;
  CLumoToolApp& operator=(const CLumoToolApp&) = delete;

  // The whole run. `programPath` locates the key file (KeyFilePath).
  Outcome Run(StartUpWindows& windows, const std::filesystem::path& programPath);

  int GetUserLevel() const { return userLevel_; }
  CScannerLumo& Scanner() { return scanner_; }
  const std::string& SettingsSectionName() const { return sectionName_; }
  const CVxeArchiveLong& LogSwitch() const { return logSwitch_; }

 private:
  CScannerLumo scanner_;
  ScannerRegistration registration_;
  std::string sectionName_;
  CVxeArchiveLong logSwitch_;
  int userLevel_ = kUserLevelNone;
  bool connected_ = false;
};
