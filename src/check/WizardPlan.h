#pragma once

#include <string>

class CScanner;

namespace check {

// Which pages the check wizard gets. Built once, when the wizard is built.
struct WizardPlan {
  // The ultrasonic page (and the "DFD SUB" comparison): only on scanners
  // whose inquiry identity contains "5270".
  bool ultrasonic = false;
  // The text of a command error of the vendor inquiry that comes first; the
  // operator is shown it and the wizard opens without the ultrasonic page.
  std::string inquiryError;
};

WizardPlan PlanWizard(CScanner& scanner);

// The title of the wizard at the CHECKER level: "<part number> checker".
std::string CheckerTitle(const CScanner& scanner);

}  // namespace check
