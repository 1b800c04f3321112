/*
 * Hosts analog monitor pages, chosen from a list, in the area of a hidden frame, and feeds the
 * shown page with ultrasonic data read on a PeriodicReading worker. The worker posts kDataMessage,
 * and the window thread takes the newest block in OnUserMessage.
 */
#include "monitors/CAnalogDlg.h"

#include <span>

#include "base/Localisation.h"
#include "link/CCmdError.h"
#include "monitors/CAnalogUSSExDlg.h"
#include "monitors/WaitCursor.h"
#include "scanner/CScanner.h"

namespace {

constexpr const char* kCaption = "Analog";

}  // namespace

CAnalogDlg::CAnalogDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog(kCaption, {298, 267}, owner), scanner_(scanner) {
  AddComboBox(kPageList, {7, 7, 100, 60});
  // The frame stays hidden; only its rectangle is used, to place the pages.
  AddStatic(kPageFrame, "", {7, 26, 255, 142}, kit::kHidden);
  AddButton(kClose, "&Close", {241, 246, 50, 14}, kit::kDefault);
}

CAnalogDlg::~CAnalogDlg() {
  StopWorker();
}

void CAnalogDlg::OnInitDialog() {
  // Each page starts hidden and disabled; ShowPage enables and shows one.
  auto page = std::make_unique<CAnalogUSSExDlg>();
  page->CreateAsChild(this, ControlRect(kPageFrame).topLeft());
  page->hide();
  page->setEnabled(false);
  pages_.push_back(std::move(page));
  AddString(kPageList, LocText("USS"));
  SetCurSel(kPageList, 0);
  ShowPage(0);
  // A failed reading is skipped; only one data message is queued at a time
  // and the window always takes the newest data.
  reading_.Start(
      [this]() -> std::optional<std::vector<std::uint8_t>> {
        try {
          return scanner_.ReadUltrasonicData().Vector();
        } catch (const CCmdError&) {
          return std::nullopt;
        }
      },
      [this] { PostUserMessage(kDataMessage); });
}

void CAnalogDlg::OnCommand(int id, kit::Notify code) {
  if (id == kPageList && code == kit::Notify::SelChange) {
    ShowPage(GetCurSel(kPageList));
    return;
  }
  if (id == kClose && code == kit::Notify::Clicked) {
    EndDialog(kClose);
    return;
  }
  kit::Dialog::OnCommand(id, code);
}

void CAnalogDlg::ShowPage(int index) {
  // An out-of-range index, such as -1 for no selection, is ignored and the shown page stays.
  if (index < 0 || index >= static_cast<int>(pages_.size())) {
    return;
  }
  if (shown_ >= 0) {
    pages_[static_cast<std::size_t>(shown_)]->hide();
    pages_[static_cast<std::size_t>(shown_)]->setEnabled(false);
  }
  shown_ = index;
  pages_[static_cast<std::size_t>(index)]->setEnabled(true);
  pages_[static_cast<std::size_t>(index)]->show();
}

void CAnalogDlg::OnUserMessage(int message, std::int64_t /*wParam*/, std::int64_t /*lParam*/) {
  if (message != kDataMessage) {
    return;
  }
  // Nothing is passed on when no new block has come since the last take.
  const auto block = reading_.TakeNewest();
  if (block && shown_ >= 0) {
    pages_[static_cast<std::size_t>(shown_)]->OnAnalogData(*block);
  }
}

void CAnalogDlg::StopWorker() {
  // The wait cursor shows while Stop joins the worker, which may be inside a scanner read.
  const WaitCursor wait;
  reading_.Stop();
}

void CAnalogDlg::OnDestroy() {
  // The worker is stopped before the pages are destroyed, so it posts nothing more while they go.
  StopWorker();
  for (auto& page : pages_) {
    page->Destroy();
  }
}
