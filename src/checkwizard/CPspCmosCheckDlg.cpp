/*
 * Wraps CmosCheck in the template page with the Retry button and the default summary picture
 * numbers.
 */
#include "checkwizard/CPspCmosCheckDlg.h"

#include <memory>

CPspCmosCheckDlg::CPspCmosCheckDlg(CScanner& scanner, CResultSet& results, const check::CheckSettings& settings)
    : CCheckTemplatePropertyPage(check::CmosCheck::kName,
                                 std::make_unique<check::CmosCheck>(scanner, results, settings),
                                 {.retryButton = true}) {}
