/*
 * Keeps its own copy of one item's bytes and mirrors it into eight byte edits. ShowBytes stores a
 * copy and fills the edits. Each change in a byte edit parses every enabled edit back into the
 * copy. A base switch refills the edits from the copy. FillEdits raises filling_, so the change
 * notices its own SetText calls cause are not parsed back. EditedBytes gives nothing while any
 * edit fails to parse.
 */
#include "maintenance/CScannerCfgArray.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "scanner/NumberText.h"

CScannerCfgArray::CScannerCfgArray() : kit::Dialog("", {150, 32}, nullptr, kit::kChild) {
  for (std::size_t i = 0; i < kByteEdits; ++i) {
    // Edit i sits at x = 18 * i with width 16, so the eight edits span 0..142 within the 150-wide
    // panel.
    AddEdit(kFirstByteEdit + static_cast<int>(i), {static_cast<int>(i) * 18, 0, 16, 12}, kit::kCenter);
  }
  AddRadio(kHex, "Hex", {0, 18, 34, 10}, kit::kGroup);
  AddRadio(kDec, "Dec", {40, 18, 34, 10});
}

void CScannerCfgArray::OnInitDialog() {
  CheckRadioButton(kHex, kDec, kHex);
}

void CScannerCfgArray::ShowBytes(const std::vector<std::uint8_t>& bytes) {
  bytes_ = bytes;
  valid_ = true;
  FillEdits();
}

std::optional<std::vector<std::uint8_t>> CScannerCfgArray::EditedBytes(std::size_t count) const {
  if (!valid_) {
    return std::nullopt;
  }
  // Asking for more bytes than are stored returns only the stored ones; the configuration window
  // refuses the entry when the size differs.
  const std::size_t kept = std::min(count, bytes_.size());
  return std::vector<std::uint8_t>(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(kept));
}

void CScannerCfgArray::OnCommand(int id, kit::Notify code) {
  const bool byteEdit = id >= kFirstByteEdit && id < kFirstByteEdit + static_cast<int>(kByteEdits);
  if (byteEdit && code == kit::Notify::EditChange) {
    if (!filling_) {
      ParseEdits();
    }
  } else if ((id == kHex || id == kDec) && code == kit::Notify::Clicked) {
    FillEdits();
  } else {
    kit::Dialog::OnCommand(id, code);
  }
}

void CScannerCfgArray::FillEdits() {
  filling_ = true;
  for (std::size_t i = 0; i < kByteEdits; ++i) {
    const int id = kFirstByteEdit + static_cast<int>(i);
    if (i < bytes_.size()) {
      char text[8];
      // Hex always shows two digits, so the byte 10 reads "0A" in hex and "10" in decimal.
      std::snprintf(text, sizeof text, IsHex() ? "%02X" : "%u", static_cast<unsigned>(bytes_[i]));
      SetText(id, text);
      Enable(id, true);
    } else {
      SetText(id, "");
      Enable(id, false);
    }
  }
  filling_ = false;
  // Every enabled edit now holds a stored byte, so an earlier parse failure no longer applies.
  valid_ = true;
}

void CScannerCfgArray::ParseEdits() {
  valid_ = true;
  const std::size_t count = std::min(bytes_.size(), kByteEdits);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string text = GetText(kFirstByteEdit + static_cast<int>(i));
    const auto value = IsHex() ? numbertext::ParseHex(text, 0xFF) : numbertext::ParseUnsigned(text, 0xFF);
    if (!value) {
      valid_ = false;
      // The other edits are still parsed, and the failing edit's byte keeps its previous value in
      // bytes_.
      continue;
    }
    bytes_[i] = static_cast<std::uint8_t>(*value);
  }
}
