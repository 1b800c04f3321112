/*
 * Base of every check wizard page. It builds the shared controls, starts its check's thread when
 * activated, and serves as that check's reporter. Reporter calls may come from the check thread,
 * so they only queue text under the mutex and post a user message; OnUserMessage then updates the
 * controls on the user-interface thread. The thread is joined on the end message, in RetryAll,
 * OnDestroy and the destructor, so no thread outlives the page it reports to.
 */
#include "checkwizard/CCheckTemplatePropertyPage.h"

#include <utility>

#include "check/CheckResults.h"
#include "checkwizard/CheckPictures.h"
#include "kit/Prompter.h"
#include "kit/PropertySheet.h"

namespace {

// Same order as kSummaryChecks: picture firstSummary + i shows the result of check i.
constexpr std::array<const char*, 5> kSummaryLabels = {"Firmware", "USS", "Sensor", "CMOS", "Motor"};

}  // namespace

CCheckTemplatePropertyPage::CCheckTemplatePropertyPage(std::string caption, std::unique_ptr<check::Check> check,
                                                       Options options)
    : PropertyPage(std::move(caption), kPageSize), check_(std::move(check)), options_(options) {
  check_->SetReporter(this);
  AddStatic(kStatusLine, "", {7, 7, 210, 72}, kit::kBorder | kit::kNoPrefix);
  AddStatic(kResultList, "", {7, 84, 210, 96}, kit::kBorder | kit::kNoPrefix);
  for (int i = 0; i < 5; ++i) {
    AddStatic(kit::kNoId, kSummaryLabels[i], {326, 10 + 18 * i, 40, 8});
    // Five rows 18 dialog units apart, for example i = 4 puts the label at y 82 and the picture at
    // y 78.
    AddPicture(options_.firstSummary + i, {364, 6 + 18 * i, 16, 14});
  }
  AddButton(kSkip, "Ski&p", {7, 188, 60, 14});
  AddButton(kRetryAll, "Retry All", {72, 188, 60, 14});
  if (options_.retryButton) {
    AddButton(kRetry, "Retry", {137, 188, 60, 14});
  }
}

// The check thread may still post to this page: it is joined before the
// page goes.
CCheckTemplatePropertyPage::~CCheckTemplatePropertyPage() {
  check_->WaitCheckThread();
  check_->SetReporter(nullptr);
}

void CCheckTemplatePropertyPage::OnInitDialog() {
  RefreshResults();
}

bool CCheckTemplatePropertyPage::ActivateCheck() {
  kit::PropertySheet* sheet = GetSheet();
  if (sheet != nullptr) {
    // Only the last page offers Finish; on other pages the check's end or Skip moves the wizard.
    const bool last = sheet->GetActiveIndex() == sheet->GetPageCount() - 1;
    sheet->SetWizardButtons(last ? kit::kWizFinish : kit::kWizNone);
  }
  check_->ResetResult();
  if (!check_->StartCheckThread()) {
    if (sheet != nullptr) {
      // A thread that cannot start cancels the whole wizard, not just this page.
      sheet->EndDialog(kit::IDCANCEL);
    }
    return false;
  }
  return true;
}

void CCheckTemplatePropertyPage::OnSetActive() {
  ActivateCheck();
}

void CCheckTemplatePropertyPage::GoToNextPage() {
  kit::PropertySheet* sheet = GetSheet();
  if (sheet != nullptr && sheet->GetActiveIndex() + 1 < sheet->GetPageCount()) {
    sheet->SetActivePage(sheet->GetActiveIndex() + 1);
  }
}

void CCheckTemplatePropertyPage::SkipCheck() {
  // When Skip returns true the page stays.
  if (!check_->Skip()) {
    GoToNextPage();
  }
}

// A check still running on this page is stopped first, so that neither its
// result nor its end lands in the new run.
void CCheckTemplatePropertyPage::RetryAll() {
  // Joined before the results are cleared, so the old run cannot add an entry afterwards.
  check_->WaitCheckThread();
  check_->ClearAllResults();
  if (kit::PropertySheet* sheet = GetSheet()) {
    sheet->SetActivePage(0);
  }
}

void CCheckTemplatePropertyPage::Retry() {
  if (kit::PropertySheet* sheet = GetSheet()) {
    sheet->SetActivePage(sheet->GetActiveIndex());
  }
}

void CCheckTemplatePropertyPage::OnCommand(int id, kit::Notify code) {
  if (code == kit::Notify::Clicked) {
    switch (id) {
      case kSkip:
        SkipCheck();
        return;
      case kRetryAll:
        RetryAll();
        return;
      case kRetry:
        Retry();
        return;
      default:
        break;
    }
  }
  // Other controls and notifications other than clicks go to the base page.
  PropertyPage::OnCommand(id, code);
}

void CCheckTemplatePropertyPage::AddStatus(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    statusTexts_.push_back(text);
  }
  PostUserMessage(kMsgStatus);
}

void CCheckTemplatePropertyPage::ResultsChanged() {
  PostUserMessage(kMsgResults);
}

void CCheckTemplatePropertyPage::CheckEnded(int result) {
  // The result travels as lParam, but OnUserMessage does not read it.
  PostUserMessage(kMsgCheckEnded, 0, result);
}

void CCheckTemplatePropertyPage::ShowError(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    errors_.push_back(text);
  }
  PostUserMessage(kMsgError);
}

void CCheckTemplatePropertyPage::OnUserMessage(int message, std::int64_t, std::int64_t) {
  switch (message) {
    case kMsgCheckEnded:
      // Joined here on the user-interface thread, so the thread is over before the next page
      // activates its own check.
      check_->WaitCheckThread();
      // Only the page the operator looks at moves the wizard on.
      if (check_->IsAutoAdvance() && GetSheet() != nullptr && GetSheet()->GetActivePage() == this) {
        GoToNextPage();
      }
      break;
    case kMsgStatus:
      ShowQueuedStatus();
      break;
    case kMsgResults:
      RefreshResults();
      break;
    case kMsgError:
      ShowQueuedErrors();
      break;
    default:
      break;
  }
}

void CCheckTemplatePropertyPage::OnDestroy() {
  check_->WaitCheckThread();
}

void CCheckTemplatePropertyPage::ShowQueuedStatus() {
  std::vector<std::string> texts;
  {
    std::lock_guard lock(mutex_);
    // The swap empties the queue under the lock, so the check thread can keep queuing while the
    // controls are set without it.
    texts.swap(statusTexts_);
  }
  // Each text replaces the one before, so only the last of a batch stays visible. It is copied so
  // its carriage returns can be erased.
  for (std::string text : texts) {
    std::erase(text, '\r');
    SetText(kStatusLine, text);
  }
}

void CCheckTemplatePropertyPage::ShowQueuedErrors() {
  std::vector<std::string> texts;
  {
    std::lock_guard lock(mutex_);
    texts.swap(errors_);
  }
  for (const std::string& text : texts) {
    // One message box per error, in the order they were queued.
    kit::ShowMessage(text, kit::Icon::None, this);
  }
}

void CCheckTemplatePropertyPage::SetMark(int pictureId, bool ok) {
  SetPicture(pictureId, ok ? checkwizard::OkMark(kMarkSize) : checkwizard::NgMark(kMarkSize));
}

void CCheckTemplatePropertyPage::RefreshResults() {
  std::string list;
  // One line per entry, each ending in "\n".
  for (const std::string& entry : check_->Results().GetLines()) {
    list += entry + "\n";
  }
  SetText(kResultList, list);
  for (int i = 0; i < 5; ++i) {
    // A check with no entry compares unequal to "OK" and shows the NG mark.
    SetMark(options_.firstSummary + i, check::ResultOf(check_->Results(), kSummaryChecks[i]) == "OK");
  }
}
