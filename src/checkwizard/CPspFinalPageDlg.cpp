/*
 * The final page owns a FinalCheck and disables Skip. It builds the summary once, when the dialog
 * is initialised.
 */
#include "checkwizard/CPspFinalPageDlg.h"

#include <memory>

#include "checkwizard/CTextStatic.h"

CPspFinalPageDlg::CPspFinalPageDlg(CScanner& scanner, CResultSet& results, const check::CheckSettings& settings)
    : CCheckTemplatePropertyPage("Final", std::make_unique<check::FinalCheck>(scanner, results, settings), {}) {
  text_ = AddWidget(kSummaryText, std::make_unique<CTextStatic>(), {7, 92, 376, 90});
  Enable(kSkip, false);
}

void CPspFinalPageDlg::OnInitDialog() {
  CCheckTemplatePropertyPage::OnInitDialog();
  // The verdict takes the lower half of the page.
  MoveControl(kStatusLine, kit::Dlu{7, 7, 210, 24});
  MoveControl(kResultList, kit::Dlu{7, 35, 210, 52});
  // Built after the base has refreshed the list, from the results as they stand when the page is
  // first shown.
  summary_ = Final().BuildSummary();
  text_->SetText(summary_->text);
}

std::string CPspFinalPageDlg::SummaryText() const {
  // Reads the text control, not summary_.
  return text_->Text();
}
