/*
 * Holds one item's value as a 64-bit number. ShowBytes packs the bytes into it, most significant
 * first, and every change of the edit parses the text into it. EditedBytes unpacks it into the
 * requested number of bytes.
 */
#include "maintenance/CScannerCfgValueDlg.h"

#include <limits>
#include <string>

#include "scanner/NumberText.h"

CScannerCfgValueDlg::CScannerCfgValueDlg() : kit::Dialog("", {120, 32}, nullptr, kit::kChild) {
  AddEdit(kValueEdit, {0, 0, 90, 12});
  AddRadio(kHex, "Hex", {0, 18, 34, 10}, kit::kGroup);
  AddRadio(kDec, "Dec", {40, 18, 34, 10});
}

void CScannerCfgValueDlg::OnInitDialog() {
  CheckRadioButton(kHex, kDec, kHex);
}

void CScannerCfgValueDlg::ShowBytes(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t value = 0;
  for (const std::uint8_t byte : bytes) {
    // The bytes {0x01, 0x02} give 0x0102 = 258; from a ninth byte on, the first bytes are shifted
    // out of the 64 bits.
    value = (value << 8) | byte;
  }
  value_ = value;
  valid_ = true;
  ShowValue();
}

std::optional<std::vector<std::uint8_t>> CScannerCfgValueDlg::EditedBytes(std::size_t count) const {
  // A value that does not fit, such as 0x1FF for one byte, gives nothing.
  if (!valid_ || value_ > numbertext::MaxOfBytes(count)) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(count, 0);
  std::uint64_t value = value_;
  // The last byte is filled first: 258 with count 3 gives {0x00, 0x01, 0x02}.
  for (std::size_t i = count; i-- > 0;) {
    bytes[i] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
  return bytes;
}

void CScannerCfgValueDlg::OnCommand(int id, kit::Notify code) {
  if (id == kValueEdit && code == kit::Notify::EditChange) {
    ParseEdit();
  } else if ((id == kHex || id == kDec) && code == kit::Notify::Clicked) {
    ShowValue();
  } else {
    kit::Dialog::OnCommand(id, code);
  }
}

void CScannerCfgValueDlg::ParseEdit() {
  const std::string text = GetText(kValueEdit);
  // Any 64-bit value is taken here; the item's size is applied later in EditedBytes.
  constexpr std::uint64_t kAny = std::numeric_limits<std::uint64_t>::max();
  const auto value = IsHex() ? numbertext::ParseHex(text, kAny) : numbertext::ParseUnsigned(text, kAny);
  valid_ = value.has_value();
  // A failed parse keeps value_, so switching the base shows the last good value.
  if (value) {
    value_ = *value;
  }
}

// Switching the base shows the last value parsed in the new base.
void CScannerCfgValueDlg::ShowValue() {
  SetText(kValueEdit, IsHex() ? numbertext::Hex(value_) : std::to_string(value_));
  valid_ = true;
}
