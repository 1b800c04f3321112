/*
 * Runs an AdjustmentRun on a worker thread and watches it from the window thread. A 100 ms
 * progress timer drains the scanner's progress queue, shows the newest text and, once the worker
 * has ended, joins it and either closes the window or shows the end state. WindowHost is the run's
 * way back to the window: it shows message boxes, and it posts feed-timer requests as user
 * messages. The feed deadline is kept in platform-clock time and checked by a short real-time
 * timer.
 */
#include "ui/CAdjustmentDlg.h"

#include <QLabel>
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "base/CMessageString.h"
#include "kit/Prompter.h"
#include "platform/Clock.h"
#include "report/AdjustmentReport.h"
#include "scanner/CScanner.h"

namespace {

// The feed timer looks at the platform clock at least this often (real
// milliseconds), so that it expires on logical time at any time scale.
constexpr std::int64_t kFeedTimerCheckMs = 10;

}  // namespace

// `host_` is declared before `run_`, so it is already built when `run_` receives it.
CAdjustmentDlg::CAdjustmentDlg(CScanner& scanner, QWidget* owner)
    : Dialog("Adjustment", {187, 93}, owner), scanner_(scanner), run_(scanner, host_) {
  QLabel* text = AddStatic(kProgressText, "", {7, 39, 173, 28}, kit::kCenter | kit::kNoPrefix);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  AddPicture(kPicture, {7, 18, 173, 60}, kit::kHidden);
  AddButton(kSaveReport, "Save report...", {7, 72, 84, 14}, kit::kHidden);
  AddButton(kClose, "Close", {96, 72, 84, 14}, kit::kHidden);
  OnClicked(kSaveReport, [this] { SaveReport(); });
  // "Close" ends with the run's own result, the same value as the automatic close.
  OnClicked(kClose, [this] { EndDialog(run_.Result()); });
}

void CAdjustmentDlg::EnableReport(AdjustmentRecord::Kind kind, std::string operation) {
  reportKind_ = kind;
  reportOperation_ = std::move(operation);
}

void CAdjustmentDlg::Work() {
  // Without EnableReport, the run goes ahead with no record.
  if (!reportKind_) {
    run_.Run();
    return;
  }
  AdjustmentRecord record;
  record.kind = *reportKind_;
  record.operation = reportOperation_;
  // The record is begun before the run and finished after it. A failed run stores the last message
  // box text, or kStoppedText when none was shown.
  BeginAdjustmentRecord(scanner_, record);
  run_.Run();
  if (run_.HasError()) {
    const std::string shown = host_.LastMessage();
    record.error = shown.empty() ? kStoppedText : shown;
  }
  FinishAdjustmentRecord(scanner_, record, std::nullopt);
  // `record_` is written on the worker. The window reads it only after OnTimer has joined the
  // worker.
  record_ = std::move(record);
}

void CAdjustmentDlg::ShowEnd() {
  ended_ = true;
  // Stopping the progress timer keeps ShowLastProgress from overwriting the final text.
  KillTimer(kProgressTimer);
  SetText(kProgressText, run_.Prefix() + (run_.HasError() ? "The adjustment failed." : "The adjustment has ended."));
  Show(kSaveReport, record_.has_value());
  Show(kClose, true);
}

void CAdjustmentDlg::SaveReport() {
  if (!record_) {
    return;
  }
  kit::FileRequest request;
  request.mode = kit::FileRequest::Mode::Save;
  request.filter = "HTML File(*.html)|*.html|All Files(*.*)|*.*||";
  request.defaultExtension = "html";
  request.initialPath = "report.html";
  const std::optional<std::string> path = kit::CurrentPrompter().File(request, this);
  if (!path) {
    return;
  }
  const std::filesystem::path page(*path);
  try {
    // For example, "/r/report.html" writes into "/r" as "report.html", and a bare "report.html"
    // writes into ".".
    WriteAdjustmentReport(*record_, page.has_parent_path() ? page.parent_path() : std::filesystem::path("."),
                          page.filename().string());
  } catch (const ReportError& error) {
    kit::MessageBox(error.what(), kit::Buttons::Ok, kit::Icon::Error, this);
  }
}

CAdjustmentDlg::~CAdjustmentDlg() {
  // `worker_` is destroyed before `run_` and `host_`, so the stop request and join come first,
  // while both still exist.
  run_.RequestStop();
  worker_.Join();
}

void CAdjustmentDlg::OnInitDialog() {
  worker_.Start([this] { Work(); });
  SetTimer(kProgressTimer, kProgressMs);
  Show(kPicture, false);
}

void CAdjustmentDlg::OnTimer(int timerId) {
  if (timerId == kFeedTimer) {
    // Expiry is judged on the platform clock, not by how many times the timer fired.
    if (platform::Clock::Now() >= feedDeadline_) {
      KillTimer(kFeedTimer);
      run_.FeedTimerExpired();
    } else {
      // Before the deadline, the timer is armed again for the time that remains.
      ArmFeedTimer();
    }
    return;
  }
  if (timerId != kProgressTimer) {
    return;
  }
  if (worker_.HasEnded()) {
    // The join comes before ShowEnd, so reading `record_` follows the worker's last write.
    worker_.Join();
    if (reportKind_) {
      ShowEnd();
    } else {
      EndDialog(run_.Result());
    }
    return;
  }
  ShowLastProgress();
}

void CAdjustmentDlg::ShowLastProgress() {
  CMessageQueue& progress = scanner_.ProgressQueue();
  MessagePtr last;
  // Get(false) does not wait. Every queued message is taken and only the newest is kept, so older
  // texts are skipped.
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
  // The period is clamped to 1 to 10 ms. For example, 250 ms remaining arms 10 ms, and a passed
  // deadline arms 1 ms, so the timer fires and checks again.
  SetTimer(kFeedTimer, static_cast<int>(std::clamp<std::int64_t>(real, 1, kFeedTimerCheckMs)));
}

void CAdjustmentDlg::OnUserMessage(int message, std::int64_t wParam, std::int64_t /*lParam*/) {
  if (message == kStartFeedTimerMessage) {
    // A negative period counts as 0, which puts the deadline at now.
    feedDeadline_ = platform::Clock::Now() + static_cast<std::uint64_t>(std::max<std::int64_t>(wParam, 0));
    ArmFeedTimer();
  } else if (message == kStopFeedTimerMessage) {
    KillTimer(kFeedTimer);
  }
}

void CAdjustmentDlg::OnCancel() {
  if (ended_) {
    // Once the end is shown, Escape acts as "Close".
    EndDialog(run_.Result());
    return;
  }
  // The work ends at its next look at the feed loop; the progress timer
  // then closes the window.
  run_.RequestStop();
}

void CAdjustmentDlg::OnDestroy() {
  run_.RequestStop();
  worker_.Join();
}

void CAdjustmentDlg::WindowHost::ShowMessage(const std::string& text) {
  // The text is stored before the box is shown, so Work can read the last message after a failed
  // run.
  lastMessage_ = text;
  kit::MessageBox(text, kit::Buttons::Ok, kit::Icon::None, &window_);
}

void CAdjustmentDlg::WindowHost::StartFeedTimer(int periodMs) {
  // The request is posted so that the window thread, not the worker, arms the timer.
  window_.PostUserMessage(kStartFeedTimerMessage, periodMs);
}

void CAdjustmentDlg::WindowHost::StopFeedTimer() {
  window_.PostUserMessage(kStopFeedTimerMessage);
}
