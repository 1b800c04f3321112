#include "ui/CAdjustmentDlg.h"

#include <QLabel>
#include <algorithm>
#include <chrono>

#include "base/CMessageString.h"
#include "kit/Prompter.h"
#include "platform/Clock.h"
#include "scanner/CScanner.h"

namespace {

// The feed timer looks at the platform clock at least this often (real
// milliseconds), so that it expires on logical time at any time scale.
constexpr std::int64_t kFeedTimerCheckMs = 10;

}  // namespace

CAdjustmentDlg::CAdjustmentDlg(CScanner& scanner, QWidget* owner)
    : Dialog("Adjustment", {187, 93}, owner), scanner_(scanner), run_(scanner, host_) {
  QLabel* text = AddStatic(kProgressText, "", {7, 39, 173, 28}, kit::kCenter | kit::kNoPrefix);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  AddPicture(kPicture, {7, 18, 173, 60}, kit::kHidden);
}

CAdjustmentDlg::~CAdjustmentDlg() {
  run_.RequestStop();
  worker_.Join();
}

void CAdjustmentDlg::OnInitDialog() {
  worker_.Start([this] { run_.Run(); });
  SetTimer(kProgressTimer, kProgressMs);
  Show(kPicture, false);
}

void CAdjustmentDlg::OnTimer(int timerId) {
  if (timerId == kFeedTimer) {
    if (platform::Clock::Now() >= feedDeadline_) {
      KillTimer(kFeedTimer);
      run_.FeedTimerExpired();
    } else {
      ArmFeedTimer();
    }
    return;
  }
  if (timerId != kProgressTimer) {
    return;
  }
  if (worker_.HasEnded()) {
    worker_.Join();
    EndDialog(run_.Result());
    return;
  }
  ShowLastProgress();
}

void CAdjustmentDlg::ShowLastProgress() {
  CMessageQueue& progress = scanner_.ProgressQueue();
  MessagePtr last;
  while (MessagePtr message = progress.Get(false)) {
    last = std::move(message);
  }
  if (const auto* text = dynamic_cast<const CMessageString*>(last.get())) {
    SetText(kProgressText, run_.Prefix() + text->GetText());
  }
}

void CAdjustmentDlg::ArmFeedTimer() {
  const std::uint64_t now = platform::Clock::Now();
  const auto remaining = std::chrono::milliseconds(feedDeadline_ > now ? feedDeadline_ - now : 0);
  const std::int64_t real = platform::Clock::RealDuration(remaining).count();
  SetTimer(kFeedTimer, static_cast<int>(std::clamp<std::int64_t>(real, 1, kFeedTimerCheckMs)));
}

void CAdjustmentDlg::OnUserMessage(int message, std::int64_t wParam, std::int64_t /*lParam*/) {
  if (message == kStartFeedTimerMessage) {
    feedDeadline_ = platform::Clock::Now() + static_cast<std::uint64_t>(std::max<std::int64_t>(wParam, 0));
    ArmFeedTimer();
  } else if (message == kStopFeedTimerMessage) {
    KillTimer(kFeedTimer);
  }
}

void CAdjustmentDlg::OnCancel() {
  // The work ends at its next look at the feed loop; the progress timer
  // then closes the window.
  run_.RequestStop();
}

void CAdjustmentDlg::OnDestroy() {
  run_.RequestStop();
  worker_.Join();
}

void CAdjustmentDlg::WindowHost::ShowMessage(const std::string& text) {
  kit::MessageBox(text, kit::Buttons::Ok, kit::Icon::None, &window_);
}

void CAdjustmentDlg::WindowHost::StartFeedTimer(int periodMs) {
  window_.PostUserMessage(kStartFeedTimerMessage, periodMs);
}

void CAdjustmentDlg::WindowHost::StopFeedTimer() {
  window_.PostUserMessage(kStopFeedTimerMessage);
}
