/*
 * Shows a warning and waits for the scanner to come back after a restart. OnInitDialog starts the
 * device-change watch, then reselects and closes the scanner, and arms a deadline that OnTimer
 * polls every kPollMs. When a deadline passes, a posted reopen message tries Connect(0): success
 * ends the window with IDOK, failure arms kAfterArrival again, so without notifications it retries
 * at that interval. Each arrival notification also rearms kAfterArrival, pushing the next attempt
 * back; removals change nothing.
 */
#include "ui/CWaitDeviceArrival.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>

#include "base/Localisation.h"
#include "base/Log.h"
#include "scanner/CScanner.h"

CWaitDeviceArrival::CWaitDeviceArrival(CScanner& scanner, std::string text, QWidget* owner)
    : Dialog("", {239, 104}, owner, kit::kNoCaption), scanner_(scanner), text_(std::move(text)) {
  AddPicture(kIconId, {10, 10, 21, 20});
  QLabel* label = AddStatic(kTextId, "", {40, 7, 192, 90}, kit::kNoPrefix);
  label->setAlignment(Qt::AlignCenter);
}

CWaitDeviceArrival::~CWaitDeviceArrival() = default;

std::string CWaitDeviceArrival::DefaultText() {
  return "<Attention>\n"
         "Do not turn off your computer and scanner or do not disconnect cable.\n"
         "If you turn off your computer and scanner or disconnect cable while upgrading, the scanner will not work "
         "properly and you may need to call a service person for replacing parts.\n"
         "Do not run any applications.\n"
         "When you use a laptop computer, the power source should be taken via AC adapter, not via battery.\n"
         "Avoid going into stand-by mode during upgrading.";
}

void CWaitDeviceArrival::OnInitDialog() {
  const QIcon warning = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
  const QSize iconSize = ControlRect(kIconId).size();
  // The warning icon is drawn at the picture control's own size.
  SetPicture(kIconId, warning.pixmap(iconSize).toImage());
  // A caller's text is shown as given; only the default goes through LocText.
  SetText(kTextId, text_.empty() ? LocText(DefaultText()) : text_);

  // Watching starts before the restart command, so that a scanner that
  // comes back quickly is not missed.
  if (!watch_.Start(*this, kDeviceChangeMessage)) {
    LogPrint("WaitDeviceArrival : no device notifications, reopening every %d ms\n",
             static_cast<int>(kAfterArrival.count()));
  }
  scanner_.Reselect();
  scanner_.Close();
  StartArrivalTimer(kFirstAttempt);
}

void CWaitDeviceArrival::StartArrivalTimer(std::chrono::milliseconds duration) {
  // Restarting replaces the pending deadline, so an arrival during the wait delays the reopen
  // rather than adding one.
  deadline_.Start(duration);
  SetTimer(kArrivalTimer, kPollMs);
}

void CWaitDeviceArrival::OnTimer(int timerId) {
  if (timerId == kArrivalTimer && deadline_.Poll()) {
    // The timer stops before posting, so one deadline yields exactly one reopen attempt.
    KillTimer(kArrivalTimer);
    PostUserMessage(kReopenMessage);
  }
}

void CWaitDeviceArrival::OnUserMessage(int message, std::int64_t wParam, std::int64_t /*lParam*/) {
  if (message == kDeviceChangeMessage) {
    if (wParam == ui::DeviceChangeWatch::kArrival) {
      ++arrivals_;
      StartArrivalTimer(kAfterArrival);
    }
    return;
  }
  if (message == kReopenMessage) {
    ++reopenAttempts_;
    // A non-zero result counts as the scanner being back; zero keeps the window waiting.
    if (scanner_.Connect(0) != 0) {
      EndDialog(kit::IDOK);
      return;
    }
    StartArrivalTimer(kAfterArrival);
  }
}

void CWaitDeviceArrival::OnDestroy() {
  watch_.Stop();
  deadline_.Stop();
}

// Gives DoModal's result, which is IDOK after a successful reopen.
int WaitForDeviceArrival(CScanner& scanner, const std::string& text, QWidget* owner) {
  CWaitDeviceArrival window(scanner, text, owner);
  return window.DoModal();
}
