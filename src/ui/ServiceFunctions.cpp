#include "ui/ServiceFunctions.h"

#include "app/AccessCodeLevel.h"
#include "diagnostics/CCheckDeviceDlg.h"
#include "diagnostics/CHardwareDlg.h"
#include "diagnostics/CMotorDlg.h"
#include "kit/Dialog.h"
#include "maintenance/CCountersDlg.h"
#include "maintenance/CImprinterResistDlg.h"
#include "maintenance/CScannerCfgDlg.h"
#include "maintenance/CSerialNumberDlg.h"
#include "maintenance/CSetSleepModeDlg.h"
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
  functions.hardware = [](kit::Dialog& owner, CScanner& scanner) {
    CHardwareDlg window(scanner, &owner);
    window.DoModal();
  };
  functions.checkDevice = [](kit::Dialog& owner, CScanner& scanner) {
    CCheckDeviceDlg window(scanner, &owner);
    window.DoModal();
  };
  functions.mecha = [](kit::Dialog& owner, CScanner& scanner) {
    CMotorDlg window(scanner, &owner);
    window.DoModal();
  };
  functions.counter = [](kit::Dialog& owner, CScanner& scanner) {
    CCountersDlg window(scanner, &owner);
    window.DoModal();
  };
  functions.serial = [](kit::Dialog& owner, CScanner& scanner) {
    CSerialNumberDlg window(scanner, &owner);
    window.DoModal();
  };
  functions.sleep = [](kit::Dialog& owner, CScanner& scanner) {
    CSetSleepModeDlg window(scanner, &owner);
    window.DoModal();
  };
  functions.infrared = [](kit::Dialog& owner, CScanner& scanner) {
    CScannerCfgDlg window(scanner, &owner);
    window.DoModal();
  };
  functions.imprint = [](kit::Dialog& owner, CScanner& scanner) {
    CImprinterResistDlg window(scanner, &owner);
    window.DoModal();
  };
  return functions;
}
