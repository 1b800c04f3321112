/*
 * Polls the imprinter status on a timer started in OnInitDialog and shows it as two texts and two
 * lamp pictures. The texts are rewritten only when the status differs from lastStatus_, and each
 * rewrite is counted in textUpdates_. The lamps are redrawn on every tick, and the picture id
 * shown is recorded in headBitmap_ and supplyBitmap_. A failed read blanks the texts once and
 * shows both lamps off. A discharge error is ignored, while a cartridge error is shown in a
 * message box.
 */
#include "diagnostics/CCheckImprinterDlg.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include "base/Localisation.h"
#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"

namespace {

constexpr const char* kCaption = "Check Imprinter";
constexpr std::uint8_t kDischargeCommand = 15;
constexpr int kBitmapSize = 16;

// Bitmap 187 is a green lamp, 186 a dark red one.
QImage StateBitmap(int bitmap) {
  // The lamp is drawn at run time: any value other than kBitmapOn gets the dark red fill. The
  // 13-pixel circle at (1, 1) leaves a margin inside the 16-pixel image.
  QImage image(kBitmapSize, kBitmapSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(64, 64, 64));
  painter.setBrush(bitmap == CCheckImprinterDlg::kBitmapOn ? QColor(0, 200, 0) : QColor(128, 0, 0));
  painter.drawEllipse(1, 1, kBitmapSize - 3, kBitmapSize - 3);
  return image;
}

// Compares only the two fields that the texts show; Refresh uses it to decide whether to rewrite
// them.
bool operator==(const vendor::ImprinterStatus& a, const vendor::ImprinterStatus& b) {
  return a.headDetected == b.headDetected && a.supplyOn == b.supplyOn;
}

}  // namespace

CCheckImprinterDlg::CCheckImprinterDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog(kCaption, {170, 84}, owner), scanner_(scanner) {
  AddStatic(kit::kNoId, "Detect Head :", {7, 10, 50, 8});
  AddEdit(kHeadText, {60, 8, 70, 12}, kit::kReadOnly);
  AddPicture(kHeadPicture, {138, 7, 12, 12});
  AddStatic(kit::kNoId, "16V :", {7, 28, 50, 8});
  AddEdit(kSupplyText, {60, 26, 70, 12}, kit::kReadOnly);
  AddPicture(kSupplyPicture, {138, 25, 12, 12});
  AddButton(kDischarge, "&Discharge", {7, 63, 50, 14});
  AddButton(kCartridge, "&Cartridge", {60, 63, 50, 14}, kit::kHidden);
  AddButton(kClose, "&Close", {113, 63, 50, 14});
}

void CCheckImprinterDlg::OnInitDialog() {
  Refresh();
  // The first Refresh runs before the timer starts, so the values appear at once instead of after
  // the first interval.
  SetTimer(kRefreshTimer, kRefreshMs);
}

void CCheckImprinterDlg::OnTimer(int timerId) {
  if (timerId == kRefreshTimer) {
    Refresh();
  }
}

void CCheckImprinterDlg::Refresh() {
  vendor::ImprinterStatus status;
  try {
    status = scanner_.ReadImprinterStatus();
  } catch (const CCmdError&) {
    // No answer: show nothing rather than the last answer as if it were current.
    if (lastStatus_) {
      // Reset only when something was shown. This also makes the next successful read rewrite the
      // texts, even if it equals the status from before the failure.
      lastStatus_.reset();
      SetText(kHeadText, "");
      SetText(kSupplyText, "");
    }
    ShowBitmap(kHeadPicture, kBitmapOff, headBitmap_);
    ShowBitmap(kSupplyPicture, kBitmapOff, supplyBitmap_);
    return;
  }
  // For the reads (detected, on), (detected, on), (detected, off), the texts are written on the
  // first and third reads only, and textUpdates_ ends at 2.
  if (!lastStatus_ || !(*lastStatus_ == status)) {
    SetText(kHeadText, LocText(status.headDetected ? "Detected" : "Not Detected"));
    SetText(kSupplyText, LocText(status.supplyOn ? "ON" : "OFF"));
    lastStatus_ = status;
    ++textUpdates_;
  }
  ShowBitmap(kHeadPicture, status.headDetected ? kBitmapOn : kBitmapOff, headBitmap_);
  ShowBitmap(kSupplyPicture, status.supplyOn ? kBitmapOn : kBitmapOff, supplyBitmap_);
}

void CCheckImprinterDlg::ShowBitmap(int id, int bitmap, int& shown) {
  SetPicture(id, StateBitmap(bitmap));
  // Records the picture id so that HeadBitmap and SupplyBitmap can report what is on screen.
  shown = bitmap;
}

void CCheckImprinterDlg::OnCommand(int id, kit::Notify code) {
  if (code != kit::Notify::Clicked) {
    return;
  }
  switch (id) {
    case kDischarge:
      try {
        scanner_.ImprinterCommand(kDischargeCommand);
      } catch (const CCmdError&) {
        // The discharge is fire and forget.
      }
      return;
    case kCartridge:
      try {
        scanner_.CartridgeCommand();
      } catch (const CCmdError& error) {
        kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
      }
      return;
    case kClose:
      EndDialog(kit::IDCANCEL);
      return;
    default:
      kit::Dialog::OnCommand(id, code);
  }
}
