#pragma once

#include "check/CmosCheck.h"
#include "checkwizard/CCheckTemplatePropertyPage.h"

// The CMOS (LED response) check page: the check runs on its thread; the
// page shows its status lines and has "Retry".
class CPspCmosCheckDlg : public CCheckTemplatePropertyPage {
 public:
  CPspCmosCheckDlg(CScanner& scanner, CResultSet& results, const check::CheckSettings& settings);
};
