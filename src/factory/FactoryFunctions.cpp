/*
 * Builds the factory window's default steps. The four adjustment entries are copied from the
 * service window's defaults, and the motor check and the sensor read are defined here.
 */
#include "factory/FactoryFunctions.h"

#include "kit/Dialog.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"
#include "scanner/MotorCheck.h"
#include "ui/CAdjustmentDlg.h"

FactoryFunctions DefaultFactoryFunctions() {
  const ServiceFunctions service = DefaultServiceFunctions();
  FactoryFunctions functions;
  functions.registration = service.registration;
  functions.buildCorrectionData = service.buildCorrectionData;
  functions.documentSensor = service.documentSensor;
  functions.counterClearing = service.counterClearing;
  // The run number and numbering flag are ignored; the check passes only when the runner dialog
  // returns 1.
  functions.motorCheck = [](kit::Dialog& owner, CScanner& scanner, int /*runNumber*/, bool /*numbered*/) {
    CAdjustmentDlg runner(scanner, &owner);
    runner.SetCustomRoutine([](CScanner& s) { RunMotorCheck(s); });
    return runner.DoModal() == 1;
  };
  functions.readSensorStatus = [](CScanner& scanner) -> std::uint32_t {
    try {
      return scanner.GetSensorStatus();
    } catch (const CCmdError&) {
      return 0;
    }
  };
  return functions;
}
