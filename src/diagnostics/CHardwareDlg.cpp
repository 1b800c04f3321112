/*
 * Builds nine hexadecimal access rows, each with an address field, read and write buttons and a
 * value field, grouped by width, and turns each click into one scanner memory access. OnCommand
 * finds the row whose read or write id was clicked and passes it to Read or Write. Those parse the
 * fields, choose the access width from the row's bits and show a parse failure or a CCmdError text
 * in a message box. Address texts are loaded from the settings in OnInitDialog and written back
 * only in OnOK.
 */
#include "diagnostics/CHardwareDlg.h"

#include "base/Localisation.h"
#include "diagnostics/CDumpDialog.h"
#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"
#include "scanner/HexText.h"

namespace {

constexpr const char* kCaption = "Hardware";
constexpr const char* kInvalidParam = "Invalid param";

// Geometry in dialog units: three groups of rows on the left, the window's
// buttons on the right.
constexpr int kGroupLeft = 7;
constexpr int kGroupWidth = 172;
constexpr int kRowPitch = 17;
constexpr int kFirstRowOffset = 12;
constexpr int kGroupPadding = 17;

// One group box per width. firstRow and rows select a run of kRows: BYTE takes row 0, WORD rows 1
// to 4 and DWORD rows 5 to 8, matching each row's bits.
struct Group {
  const char* caption;
  std::size_t firstRow;
  std::size_t rows;
};
constexpr std::array<Group, 3> kGroups = {{{"&BYTE", 0, 1}, {"&WORD", 1, 4}, {"&DWORD", 5, 4}}};

using hextext::HexRule;

}  // namespace

CHardwareDlg::CHardwareDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog(kCaption, {246, 212}, owner), scanner_(scanner) {
  int top = 5;
  for (const Group& group : kGroups) {
    // Each box grows 17 units per row plus padding. BYTE is 1*17+17 = 34 high at top 5 with its
    // row at y = 17, so WORD starts at 5+34+4 = 43.
    const int height = static_cast<int>(group.rows) * kRowPitch + kGroupPadding;
    AddGroupBox(kit::kNoId, group.caption, {kGroupLeft, top, kGroupWidth, height});
    for (std::size_t i = 0; i < group.rows; ++i) {
      const Row& row = kRows[group.firstRow + i];
      const int y = top + kFirstRowOffset + static_cast<int>(i) * kRowPitch;
      AddEdit(row.address, {16, y, 52, 12});
      AddStatic(kit::kNoId, "h", {70, y + 2, 8, 8});
      AddButton(row.read, "R", {80, y - 1, 12, 14});
      AddButton(row.write, "W", {94, y - 1, 12, 14});
      AddEdit(row.value, {110, y, 52, 12});
      AddStatic(kit::kNoId, "h", {164, y + 2, 8, 8});
    }
    top += height + 4;
  }
  AddButton(kit::IDOK, "OK", {186, 9, 53, 14}, kit::kDefault);
  AddButton(kit::IDCANCEL, "&Close", {186, 27, 53, 14});
  AddButton(kMemory, "&Memory...", {186, 51, 53, 14});
}

void CHardwareDlg::OnInitDialog() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    // The section is the window's caption and the entry is the row's own name; a missing setting
    // leaves the field empty. Value fields always start empty.
    SetText(kRows[i].address, LoadString(addresses_[i], TemplateCaption(), kRows[i].entry, ""));
    SetText(kRows[i].value, "");
  }
}

void CHardwareDlg::OnCommand(int id, kit::Notify code) {
  if (code == kit::Notify::Clicked) {
    if (id == kMemory) {
      OpenMemoryDump();
      return;
    }
    // An id that matches no row falls through to the base handler, which also receives OK and
    // Close.
    for (const Row& row : kRows) {
      if (id == row.read) {
        Read(row);
        return;
      }
      if (id == row.write) {
        Write(row);
        return;
      }
    }
  }
  kit::Dialog::OnCommand(id, code);
}

void CHardwareDlg::Read(const Row& row) {
  const auto address = hextext::ParseHex(GetText(row.address), HexRule::kDigitsOnly);
  if (!address) {
    kit::ShowMessage(LocText(kInvalidParam), kit::Icon::None, this);
    return;
  }
  try {
    std::uint32_t value = 0;
    // Any width other than 8 or 16 reads a double word.
    switch (row.bits) {
      case 8:
        value = scanner_.ReadMemoryByte(*address);
        break;
      case 16:
        value = scanner_.ReadMemoryWord(*address);
        break;
      default:
        value = scanner_.ReadMemoryDWord(*address);
        break;
    }
    SetText(row.value, hextext::FormatHex(value, hextext::DigitsForBits(row.bits)));
  } catch (const CCmdError& error) {
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
}

void CHardwareDlg::Write(const Row& row) {
  const auto address = hextext::ParseHex(GetText(row.address), HexRule::kDigitsOnly);
  const auto value = hextext::ParseHex(GetText(row.value), HexRule::kDigitsOnly);
  if (!address || !value) {
    kit::ShowMessage(LocText(kInvalidParam), kit::Icon::None, this);
    return;
  }
  try {
    switch (row.bits) {
      case 8:
        // The cast cuts the parsed value to the row's width: "1FF" in the BYTE row writes FF.
        scanner_.WriteMemoryByte(*address, static_cast<std::uint8_t>(*value));
        break;
      case 16:
        scanner_.WriteMemoryWord(*address, static_cast<std::uint16_t>(*value));
        break;
      default:
        scanner_.WriteMemoryDWord(*address, *value);
        break;
    }
  } catch (const CCmdError& error) {
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
}

void CHardwareDlg::OpenMemoryDump() {
  CDumpDialog dump(scanner_, this);
  dump.DoModal();
}

void CHardwareDlg::OnOK() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    // Only OK stores the addresses; Close leaves the saved ones as they were.
    addresses_[i].Set(GetText(kRows[i].address));
    SaveString(addresses_[i]);
  }
  kit::Dialog::OnOK();
}
