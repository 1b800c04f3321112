/*
 * Opens start-up's windows on the desktop: the access-code prompt, the connect-with-rescan step,
 * and the main window chosen by user level.
 */
#include "ui/DesktopStartUpWindows.h"

#include "app/AccessCodeLevel.h"
#include "checkwizard/CheckWizard.h"
#include "factory/CFactoryLMToolDlg.h"
#include "scanner/CScannerLumo.h"
#include "ui/CConfig.h"
#include "ui/CLumoToolDlg.h"
#include "ui/CPasswordDlg.h"

DesktopStartUpWindows::DesktopStartUpWindows(ServiceFunctions functions) : functions_(std::move(functions)) {}

std::optional<std::string> DesktopStartUpWindows::AskAccessCode(PasswordReason reason) {
  CPasswordDlg password(reason);
  return password.Ask();
}

bool DesktopStartUpWindows::ConnectWithRescan(CScannerLumo& scanner, const std::vector<std::string>& candidates) {
  // The free function's nonzero result counts as connected.
  return ::ConnectWithRescan(scanner, candidates) != 0;
}

void DesktopStartUpWindows::RunMainWindow(int userLevel, CScannerLumo& scanner) {
  // Service and admin users share the service window with functions_. Factory users get the
  // factory window without them, and checkers get the check wizard with its checker title and no
  // owner. Any other level opens nothing and returns at once.
  switch (userLevel) {
    case kUserLevelService:
    case kUserLevelAdmin: {
      CLumoToolDlg window(scanner, functions_);
      window.DoModal();
      break;
    }
    case kUserLevelFactory: {
      CFactoryLMToolDlg window(scanner);
      window.DoModal();
      break;
    }
    case kUserLevelChecker:
      checkwizard::RunCheckWizard(scanner, {.checkerTitle = true,
                                            .userLevel = userLevel,
                                            .settings = checkwizard::DesktopCheckSettings(),
                                            .owner = nullptr});
      break;
    default:
      break;
  }
}
