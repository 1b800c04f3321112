#pragma once

#include <optional>

#include "check/FinalSummary.h"
#include "checkwizard/CCheckTemplatePropertyPage.h"

class CTextStatic;

// The last page: the scanner's firmware revision, SDRAM size and part
// number and the verdict " OK!" or " NG!" in large bold letters. The
// summary is made when the page is first shown and kept for the rest of the
// wizard.
class CPspFinalPageDlg : public CCheckTemplatePropertyPage {
 public:
  static constexpr int kSummaryText = 1305;

  CPspFinalPageDlg(CScanner& scanner, CResultSet& results, const check::CheckSettings& settings);

  check::FinalCheck& Final() { return static_cast<check::FinalCheck&>(GetCheck()); }
  // The summary shown; none before the page was first shown.
  const std::optional<check::FinalCheck::Summary>& Summary() const { return summary_; }
  std::string SummaryText() const;

 protected:
  void OnInitDialog() override;

 private:
  CTextStatic* text_ = nullptr;
  std::optional<check::FinalCheck::Summary> summary_;
};
