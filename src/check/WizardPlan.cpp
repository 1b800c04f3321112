/*
 * Picks the wizard's pages from a vendor inquiry of page 48. A command error leaves the ultrasonic
 * page out and keeps the error text for the operator.
 */
#include "check/WizardPlan.h"

#include "link/CCmdError.h"
#include "scanner/CScanner.h"

namespace check {

WizardPlan PlanWizard(CScanner& scanner) {
  WizardPlan plan;
  try {
    scanner.InquiryVendorPage(48);
    plan.ultrasonic = scanner.GetInquiryIdentity().find("5270") != std::string::npos;
  } catch (const CCmdError& error) {
    plan.inquiryError = error.GetErrorText();
  }
  return plan;
}

std::string CheckerTitle(const CScanner& scanner) {
  return scanner.GetPartNumber() + " checker";
}

}  // namespace check
