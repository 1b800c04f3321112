/*
 * Runs one session of the tool: it chooses the settings profile and logging, determines the user
 * level, connects to a scanner and runs the main window, then drains the panel, saves the settings
 * and closes.
 */
#include "lumotool/CLumoToolApp.h"

#include <optional>

#include "app/AccessCodeStore.h"
#include "app/SettingsProfile.h"
#include "app/StartUp.h"
#include "app/StartUpKeyFile.h"
#include "base/Localisation.h"
#include "base/Log.h"

CLumoToolApp::CLumoToolApp() : registration_(scanner_) {
  SetLocLanguage(UserDefaultLanguageId());
}

CLumoToolApp::~CLumoToolApp() {
  // connected_ is true only from a successful connect until the normal close in Run. The
  // destructor therefore closes the link only when Run left through an exception, and a failing
  // Close is ignored.
  if (connected_) {
    try {
      scanner_.Close();
    } catch (const std::exception&) {
      // The link goes with the process anyway.
    }
  }
}

CLumoToolApp::Outcome CLumoToolApp::Run(StartUpWindows& windows, const std::filesystem::path& programPath) {
  SelectSettingsProfile();
  sectionName_ = kSettingsSection;

  EnableLogFromSettings();
  const int writeLog = LoadLong(logSwitch_, sectionName_, "WRITELOG", 0);

  const AccessCodeStore codes;
  const std::optional<int> level = DetermineUserLevel(codes, KeyFilePath(programPath), windows);
  // A missing level ends the run before any scanner setting is loaded or any connection is tried.
  if (!level) {
    return Outcome::Cancelled;
  }
  userLevel_ = *level;
  SetUserLevel(userLevel_);
  LogPrint("UserLevel = %s\n", std::string(UserLevelName(userLevel_)).c_str());

  scanner_.SetDebugOutput(writeLog);
  scanner_.LoadSettings();

  if (!windows.ConnectWithRescan(scanner_, CandidateDeviceNames(userLevel_))) {
    return Outcome::NoScanner;
  }
  connected_ = true;

  windows.RunMainWindow(userLevel_, scanner_);

  scanner_.DrainPanelData();
  scanner_.SaveSettings();
  scanner_.Close();
  connected_ = false;
  return Outcome::Finished;
}
