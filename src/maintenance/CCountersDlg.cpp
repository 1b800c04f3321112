/*
 * Builds the "Counter" window from a table of rows and keeps it in step with the scanner's service
 * data page. OnInitDialog reads the page once, and only a successful read sets haveCounters_ and
 * enables writing. OnCommand sends a row's button, or "&Set" for all rows, to WriteRows. WriteRows
 * parses the edits, writes the valid ones and redraws those rows from the page returned.
 * ResetRoller updates only the roller count label.
 */
#include "maintenance/CCountersDlg.h"

#include <array>
#include <string>
#include <vector>

#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"
#include "scanner/MaintenanceValues.h"

namespace {

using Row = CCountersDlg::Row;
namespace mv = maintenance;

// Each row holds its edit id, spin id, set button id, the counter's offset in the page, the label
// and button texts, and whether it is hidden. The three replacement rows are created hidden and
// disabled, and EnableWriting skips their buttons, so they never become clickable.
constexpr std::array<Row, 7> kRows = {{
    {CCountersDlg::kTotalEdit, 1048, CCountersDlg::kTotalSet, mv::kTotalCount, "&Total Count :", "Set(&R)", false},
    {CCountersDlg::kJam1Edit, 1049, CCountersDlg::kJam1Set, mv::kJamP01, "P0&1 Jam Count :", "Set(&U)", false},
    {CCountersDlg::kJam2Edit, 1050, CCountersDlg::kJam2Set, mv::kJamP02, "P0&2 Jam Count :", "Set(&V)", false},
    {CCountersDlg::kJam3Edit, 1051, CCountersDlg::kJam3Set, mv::kJamP03, "P0&3 Jam Count :", "Set(&W)", false},
    {CCountersDlg::kReplacement1Edit, 1055, CCountersDlg::kReplacement1Set, mv::kReplacement1,
     "Rep&lacement1 Count :", "Set(&X)", true},
    {CCountersDlg::kReplacement2Edit, 1056, CCountersDlg::kReplacement2Set, mv::kReplacement2,
     "Replacement2 C&ount :", "Set(&Y)", true},
    {CCountersDlg::kReplacement3Edit, 1057, CCountersDlg::kReplacement3Set, mv::kReplacement3,
     "Re&placement3 Count :", "Set(&Z)", true},
}};

constexpr int kRowHeight = 16;
constexpr int kFirstRowY = 7;

}  // namespace

CCountersDlg::CCountersDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog("Counter", {232, 176}, owner), scanner_(scanner) {
  // Rows are stacked 16 units apart from y = 7. After seven rows y is 7 + 7 × 16 = 119, where the
  // roller count line is placed, with the separator at 134.
  int y = kFirstRowY;
  for (const Row& row : kRows) {
    const unsigned hidden = row.hidden ? kit::kHidden | kit::kDisabled : kit::kNone;
    AddStatic(kit::kNoId, row.label, {7, y + 2, 86, 8}, hidden);
    AddEdit(row.edit, {95, y, 80, 12}, kit::kRight | hidden);
    AddUpDown(row.spin, row.edit, {}, hidden);
    AddButton(row.button, row.buttonText, {181, y, 44, 13}, hidden);
    y += kRowHeight;
  }
  AddStatic(kit::kNoId, "Roller Count :", {7, y + 2, 86, 8});
  AddStatic(kRollerCount, "", {95, y + 2, 80, 8}, kit::kRight);
  AddLine(kit::kNoId, {7, y + 15, 218, 1});
  AddButton(kSetAll, "&Set", {7, 155, 50, 14});
  AddButton(kResetRoller, "Reset(&Q)", {63, 155, 50, 14});
  AddButton(kClose, "&Close", {175, 155, 50, 14}, kit::kDefault);
}

// The spin range is set before reading, so it holds even when the read fails. A failed read shows
// the error and leaves every write button disabled.
void CCountersDlg::OnInitDialog() {
  for (const Row& row : kRows) {
    SetSpinRange(row.spin, 0, kSpinMaximum);
  }
  try {
    const CServiceData page = scanner_.ReadServiceData();
    haveCounters_ = true;
    ShowRows(page, kRows);
  } catch (const CCmdError& error) {
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
  EnableWriting(haveCounters_);
}

void CCountersDlg::EnableWriting(bool enable) {
  for (const Row& row : kRows) {
    if (!row.hidden) {
      Enable(row.button, enable);
    }
  }
  Enable(kSetAll, enable);
  Enable(kResetRoller, enable);
}

void CCountersDlg::ShowRows(const CServiceData& page, std::span<const Row> rows) {
  for (const Row& row : rows) {
    SetText(row.edit, std::to_string(page.GetU32(row.offset)));
    // Clearing the modified flag marks each redrawn edit as matching the scanner.
    SetModify(row.edit, false);
  }
  SetText(kRollerCount, std::to_string(mv::RollerCount(page)));
}

void CCountersDlg::OnCommand(int id, kit::Notify code) {
  // Before the opening read succeeded, clicks go to the base class like any other notification.
  // This still lets "&Close" work but makes the set buttons do nothing.
  if (code != kit::Notify::Clicked || !haveCounters_) {
    kit::Dialog::OnCommand(id, code);
    return;
  }
  if (id == kSetAll) {
    WriteRows(kRows);
    return;
  }
  if (id == kResetRoller) {
    ResetRoller();
    return;
  }
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].button == id) {
      // A single row's button writes a one-element view of that row in kRows.
      WriteRows(std::span<const Row>(&kRows[i], 1));
      return;
    }
  }
  kit::Dialog::OnCommand(id, code);
}

// A field that does not hold an unsigned 32-bit number is left out; the
// row then shows what the scanner holds again.
void CCountersDlg::WriteRows(std::span<const Row> rows) {
  std::vector<mv::CounterValue> values;
  for (const Row& row : rows) {
    // ParseCounter returning empty skips the row. If no row parses, the page is only read again,
    // so the fields go back to what the scanner holds.
    if (const auto value = mv::ParseCounter(GetText(row.edit))) {
      values.emplace_back(row.offset, *value);
    }
  }
  try {
    const CServiceData page = values.empty() ? scanner_.ReadServiceData() : mv::WriteCounters(scanner_, values);
    ShowRows(page, rows);
  } catch (const CCmdError& error) {
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
}

void CCountersDlg::ResetRoller() {
  try {
    // Only the roller count label is refreshed from the page returned; the counter edits keep
    // whatever they show.
    const CServiceData page = mv::ResetRollerCount(scanner_);
    SetText(kRollerCount, std::to_string(mv::RollerCount(page)));
  } catch (const CCmdError& error) {
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
}
