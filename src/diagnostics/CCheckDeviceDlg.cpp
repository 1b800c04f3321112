/*
 * Shows the scanner's firmware modules with their versions, and reads and sets its serial number.
 * The constructor lays out the controls, with the imprinter, flush and cartridge buttons hidden
 * and disabled. OnInitDialog fills modules_ from the scanner, copies it into the table and then
 * reads the serial number. Scanner calls started from the window go through Run, which turns a
 * CCmdError into a message box so the dialog stays open. ModuleRows and ModuleCell read the table
 * back, not modules_.
 */
#include "diagnostics/CCheckDeviceDlg.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>

#include "base/Localisation.h"
#include "base/Log.h"
#include "diagnostics/CCheckImprinterDlg.h"
#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"

namespace {

constexpr const char* kCaption = "Check Device";
// The value that the flush button passes to ImprinterCommand.
constexpr std::uint8_t kFlushCommand = 1;

}  // namespace

CCheckDeviceDlg::CCheckDeviceDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog(kCaption, {220, 170}, owner), scanner_(scanner) {
  auto list = std::make_unique<QTableWidget>(0, 2);
  list->setShowGrid(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->verticalHeader()->hide();
  list->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  list->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  AddWidget(kModuleList, std::move(list), {7, 7, 206, 108});
  AddStatic(kit::kNoId, "S&erial Number:", {7, 124, 56, 8});
  AddEdit(kSerialNumber, {64, 122, 96, 12});
  AddButton(kSetSerial, "&Set", {164, 121, 49, 14});
  AddButton(kImprinterCheck, "&Imprinter Check", {7, 149, 64, 14}, kit::kHidden | kit::kDisabled);
  AddButton(kImprinterFlush, "Impirnter Flush", {75, 149, 56, 14}, kit::kHidden | kit::kDisabled);
  // This button has the same rectangle as the flush button, so only one of the two can be shown at
  // a time without overlapping.
  AddButton(kCartridge, "&Cartridge", {75, 149, 56, 14}, kit::kHidden | kit::kDisabled);
  AddButton(kClose, "&Close", {163, 149, 50, 14});
}

void CCheckDeviceDlg::OnInitDialog() {
  auto* list = ControlAs<QTableWidget>(kModuleList);
  list->setHorizontalHeaderLabels(
      {QString::fromStdString(LocText("Device")), QString::fromStdString(LocText("Version"))});
  ReadModules();
  // The row count is set before filling, and setItem hands ownership of each new item to the
  // table.
  list->setRowCount(static_cast<int>(modules_.size()));
  for (std::size_t row = 0; row < modules_.size(); ++row) {
    list->setItem(static_cast<int>(row), 0, new QTableWidgetItem(QString::fromStdString(modules_[row].first)));
    list->setItem(static_cast<int>(row), 1, new QTableWidgetItem(QString::fromStdString(modules_[row].second)));
  }
  // The serial read goes through Run, so if it fails a message appears while the module list stays
  // filled.
  Run([this] { ReadSerialNumber(); });
}

// A module read that fails ends the list like an index without data.
void CCheckDeviceDlg::ReadModules() {
  // Cleared so that a second read replaces the list instead of appending to it.
  modules_.clear();
  // Indices run from 0 to kMaxModules - 1, and the first false answer stops the loop. If index 3
  // fails, the list holds modules 0 to 2 even if later indices would answer.
  for (int index = 0; index < kMaxModules; ++index) {
    std::string name;
    std::string version;
    if (!scanner_.GetModuleVersion(static_cast<std::uint16_t>(index), name, version)) {
      break;
    }
    LogPrint("DeviceName = %s\n", name.c_str());
    LogPrint("Version = %s\n", version.c_str());
    modules_.emplace_back(std::move(name), std::move(version));
  }
}

int CCheckDeviceDlg::ModuleRows() const {
  return ControlAs<QTableWidget>(kModuleList)->rowCount();
}

std::string CCheckDeviceDlg::ModuleCell(int row, int column) const {
  const QTableWidgetItem* item = ControlAs<QTableWidget>(kModuleList)->item(row, column);
  // A cell that has no item, for example a row past the end, reads as an empty string.
  return item != nullptr ? item->text().toStdString() : std::string();
}

void CCheckDeviceDlg::ReadSerialNumber() {
  SetText(kSerialNumber, scanner_.GetSerialNumber());
}

void CCheckDeviceDlg::SetSerialNumber() {
  scanner_.SetSerialNumber(GetText(kSerialNumber));
  // Reads the serial number again after setting it, so the field shows what the scanner now
  // reports, not the text that was typed.
  ReadSerialNumber();
}

template <class Command>
void CCheckDeviceDlg::Run(Command&& command) {
  try {
    command();
  } catch (const CCmdError& error) {
    // Only CCmdError is caught; any other exception leaves Run.
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
}

void CCheckDeviceDlg::OnCommand(int id, kit::Notify code) {
  if (code != kit::Notify::Clicked) {
    return;
  }
  switch (id) {
    case kSetSerial:
      Run([this] { SetSerialNumber(); });
      return;
    case kImprinterCheck: {
      // A modal child on the same scanner; control returns here only after it closes.
      CCheckImprinterDlg imprinter(scanner_, this);
      imprinter.DoModal();
      return;
    }
    case kImprinterFlush:
      Run([this] { scanner_.ImprinterCommand(kFlushCommand); });
      return;
    case kCartridge:
      Run([this] { scanner_.CartridgeCommand(); });
      return;
    case kClose:
      EndDialog(kit::IDCANCEL);
      return;
    default:
      kit::Dialog::OnCommand(id, code);
  }
}

// Enter in the serial number must not set it nor close the window.
void CCheckDeviceDlg::keyPressEvent(QKeyEvent* event) {
  // Both the main Return key and the keypad Enter key are accepted here, so the base dialog never
  // sees them.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  kit::Dialog::keyPressEvent(event);
}
