#pragma once

#include "app/StartUp.h"
#include "ui/ServiceFunctions.h"

// Start-up's windows on the desktop: the "Password" window, the "Config"
// window and the window of each run mode.
class DesktopStartUpWindows : public StartUpWindows {
 public:
  explicit DesktopStartUpWindows(ServiceFunctions functions = DefaultServiceFunctions());

  std::optional<std::string> AskAccessCode(PasswordReason reason) override;
  bool ConnectWithRescan(CScannerLumo& scanner, const std::vector<std::string>& candidates) override;
  void RunMainWindow(int userLevel, CScannerLumo& scanner) override;

 private:
  ServiceFunctions functions_;
};
