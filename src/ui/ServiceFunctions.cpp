#include "ui/ServiceFunctions.h"

#include "app/AccessCodeLevel.h"
#include "checkwizard/CheckWizard.h"
#include "kit/Dialog.h"
#include "ui/CFirmLoadDialog.h"

// The windows of this build that the service main window opens. Each window
// that joins the build gets its line here; until then its button stays
// disabled.
ServiceFunctions DefaultServiceFunctions() {
  ServiceFunctions functions;
  functions.firmLoad = [](kit::Dialog& owner, CScanner& scanner) {
    CFirmLoadDialog window(scanner, GetUserLevel(), &owner);
    window.DoModal();
  };
  functions.boardCheck = [](kit::Dialog& owner, CScanner& scanner) {
    checkwizard::RunCheckWizard(scanner, {.checkerTitle = false,
                                          .userLevel = GetUserLevel(),
                                          .settings = checkwizard::DesktopCheckSettings(),
                                          .owner = &owner});
  };
  return functions;
}
