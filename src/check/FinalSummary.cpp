/*
 * Builds the closing summary of the check wizard: the firmware revision, the SDRAM size read from
 * the scanner's vendor inquiry page, and the part number. A verdict follows, and it needs every
 * recorded result to be OK and the SDRAM size to be readable.
 */
#include "check/FinalSummary.h"

#include "check/CCheckProcStatusManager.h"
#include "check/CheckResults.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"

namespace check {

std::uint32_t ReadSdramSize(CScanner& scanner) {
  // The size is the 32-bit value at offset 34 of vendor page 38. No error is caught here, so a
  // failing inquiry reaches the caller.
  return scanner.InquiryVendorPage(38).GetU32(34);
}

FinalCheck::FinalCheck(CScanner& scanner, CResultSet& results, const CheckSettings& settings)
    : Check(scanner, results, settings) {}

FinalCheck::~FinalCheck() {
  WaitCheckThread();
}

FinalCheck::Summary FinalCheck::BuildSummary() {
  Summary summary;
  summary.text = "Ver. " + Scanner().GetFirmwareRevision() + "\n";
  try {
    summary.sdramSize = ReadSdramSize(Scanner());
    summary.text += "SDRAM " + std::to_string(*summary.sdramSize) + "\n";
  } catch (const CCmdError& error) {
    summary.sdramError = error.GetErrorText();
    summary.text += "SDRAM " + summary.sdramError + "\n";
  }
  summary.text += Scanner().GetPartNumber();
  // The size's value is not compared here; only whether it could be read counts.
  summary.allOk = check::AreAllResultsOK(Results()) && summary.sdramSize.has_value();
  if (summary.allOk) {
    // The scanner's inquiry identity is added to the status only on an OK verdict.
    CCheckProcStatusManager(Reporter()).AddStatus(Scanner().GetInquiryIdentity());
    summary.text += " OK!";
  } else {
    summary.text += " NG!";
  }
  return summary;
}

}  // namespace check
