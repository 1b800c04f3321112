#include "checkwizard/CPspFinalPageDlg.h"

#include <memory>

#include "checkwizard/CTextStatic.h"

CPspFinalPageDlg::CPspFinalPageDlg(CScanner& scanner, CResultSet& results, const check::CheckSettings& settings)
    : CCheckTemplatePropertyPage("Final", std::make_unique<check::FinalCheck>(scanner, results, settings), {}) {
  text_ = AddWidget(kSummaryText, std::make_unique<CTextStatic>(), {224, 100, 160, 80});
  Enable(kSkip, false);
}

void CPspFinalPageDlg::OnInitDialog() {
  CCheckTemplatePropertyPage::OnInitDialog();
  summary_ = Final().BuildSummary();
  text_->SetText(summary_->text);
}

std::string CPspFinalPageDlg::SummaryText() const {
  return text_->Text();
}
