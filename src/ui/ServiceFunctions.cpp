/*
 * Fills ServiceFunctions with the windows and runner steps of this build, and runs the light
 * adjustment. Each runner step opens CAdjustmentDlg with its own flags, or with a custom routine.
 * The light adjustment runs the correction job behind the wait window, then for mode 0 waits for
 * the device to arrive again.
 */
#include "ui/ServiceFunctions.h"

#include <string>

#include "adjust/AdjustmentRun.h"
#include "adjust/DocumentSensorAdjustment.h"
#include "adjust/DokotaiData.h"
#include "app/AccessCodeLevel.h"
#include "base/Localisation.h"
#include "checkwizard/CheckWizard.h"
#include "diagnostics/CCheckDeviceDlg.h"
#include "diagnostics/CHardwareDlg.h"
#include "diagnostics/CMotorDlg.h"
#include "kit/Dialog.h"
#include "maintenance/CCountersDlg.h"
#include "maintenance/CImprinterResistDlg.h"
#include "maintenance/CScannerCfgDlg.h"
#include "maintenance/CSerialNumberDlg.h"
#include "maintenance/CSetSleepModeDlg.h"
#include "monitors/CADConDlg.h"
#include "monitors/CDCONCheckDlg.h"
#include "monitors/CMoniSnsDlg.h"
#include "testscan/CBrenkaSettingDlg.h"
#include "testscan/CTestDlg.h"
#include "testscan/MessageBoxPrompt.h"
#include "ui/CAdjustmentDlg.h"
#include "ui/CFirmLoadDialog.h"
#include "ui/CWaitDeviceArrival.h"
#include "ui/CWaitDialog.h"

namespace {

// One opening of the adjustment runner with `flags` (or `routine`); true
// when it ended with OK.
ServiceFunctions::RunnerStep RunnerWith(AdjustmentRun::Flags flags, AdjustmentRun::CustomRoutine routine = {}) {
  // The flags and the routine are captured by value because the step runs long after RunnerWith
  // has returned.
  return [flags, routine](kit::Dialog& owner, CScanner& scanner, int runNumber, bool numbered) {
    CAdjustmentDlg runner(scanner, &owner);
    runner.SetFlags(flags);
    // An unnumbered run passes 0 as its run number.
    runner.SetRunNumber(numbered ? runNumber : 0);
    if (routine) {
      runner.SetCustomRoutine(routine);
    }
    // Only a dialog result of 1 counts as ending with OK.
    return runner.DoModal() == 1;
  };
}

}  // namespace

// The windows of this build that the service main window opens. Each window
// that joins the build gets its line here; until then its button stays
// disabled.
ServiceFunctions DefaultServiceFunctions() {
  // Any member left unassigned stays an empty std::function, and its button stays disabled.
  ServiceFunctions functions;
  functions.registration = RunnerWith({.connectionCheckB = true, .registration = true});
  // Empty flags plus a custom routine make the runner call DocumentSensorAdjustment on the
  // scanner.
  functions.documentSensor = RunnerWith({}, [](CScanner& scanner) { DocumentSensorAdjustment(scanner); });
  functions.anapro = RunnerWith({.connectionCheckB = true});
  functions.dfd = RunnerWith({.doubleFeed = true});
  functions.counterClearing = RunnerWith({.clearCounters = true});
  // The data build asks its questions through message boxes via MessageBoxPrompt.
  functions.buildCorrectionData = [](CScanner& scanner, int mode) {
    return BuildDokotaiData(scanner, mode, MessageBoxPrompt());
  };
  functions.firmLoad = [](kit::Dialog& owner, CScanner& scanner) {
    // GetUserLevel is read each time the window opens, not when this table is built.
    CFirmLoadDialog window(scanner, GetUserLevel(), &owner);
    window.DoModal();
  };
  functions.boardCheck = [](kit::Dialog& owner, CScanner& scanner) {
    checkwizard::RunCheckWizard(scanner, {.checkerTitle = false,
                                          .userLevel = GetUserLevel(),
                                          .settings = checkwizard::DesktopCheckSettings(),
                                          .owner = &owner});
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
  // A temporary window lives until DoModal returns, which is all these buttons need.
  functions.testScan = [](kit::Dialog& owner, CScanner& scanner) { CBrenkaSettingDlg(scanner, &owner).DoModal(); };
  functions.test = [](kit::Dialog& owner, CScanner& scanner) { CTestDlg(scanner, &owner).DoModal(); };
  functions.dcon = [](kit::Dialog& owner, CScanner& scanner) {
    CDCONCheckDlg(scanner, GetUserLevel(), &owner).DoModal();
  };
  functions.cmosMonitor = [](kit::Dialog& owner, CScanner& scanner) { CMoniSnsDlg(scanner, &owner).DoModal(); };
  functions.adConverter = [](kit::Dialog& owner, CScanner& scanner) { CADConDlg(scanner, &owner).DoModal(); };
  return functions;
}

bool RunLightAdjustment(const ServiceFunctions::CorrectionJob& job, CScanner& scanner, int mode, int runNumber,
                        bool numbered, kit::Dialog& owner) {
  std::string text;
  // For example, run 3 of a numbered sequence starts its text with "No.3" followed by a blank
  // line.
  if (numbered) {
    text = "No." + std::to_string(runNumber) + "\n\n";
  }
  text += LocText("Wait!\nA minute to complete for Light Adjustment.");
  // The job and scanner are captured by reference. They stay valid because RunWithWait joins the
  // worker before returning. Any nonzero result, including -1 after a shown command error, fails
  // the adjustment.
  if (RunWithWait([&job, &scanner, mode] { return job(scanner, mode); }, text, false, &owner) != 0) {
    return false;
  }
  // Mode 1 is finished at this point. Mode 0 also needs the scanner to come back, and succeeds
  // only if that wait window ends with IDOK.
  return mode != 0 || WaitForDeviceArrival(scanner, LocText("Wait!\nA little more."), &owner) == kit::IDOK;
}
