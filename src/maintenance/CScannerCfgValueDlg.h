#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/Dialog.h"

// The single-value editor of the "Scanner Configration" window: one edit
// showing the item's bytes as one number, in hexadecimal or decimal.
// Every change of the edit is parsed at once; a text that is not a number
// of the chosen base is kept on screen but gives no bytes, so nothing but
// the typed value is ever written.
class CScannerCfgValueDlg : public kit::Dialog {
 public:
  static constexpr int kValueEdit = 4000;
  static constexpr int kHex = 1085;
  static constexpr int kDec = 1086;

  CScannerCfgValueDlg();

  // Shows `bytes` (most significant first) as one number.
  void ShowBytes(const std::vector<std::uint8_t>& bytes);
  // The edited value split into `count` bytes (least significant last);
  // nothing when the text is not a number or does not fit `count` bytes.
  std::optional<std::vector<std::uint8_t>> EditedBytes(std::size_t count) const;

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;

 private:
  bool IsHex() const { return GetCheck(kHex) == 1; }
  void ParseEdit();
  void ShowValue();

  std::uint64_t value_ = 0;  // the last value parsed
  bool valid_ = true;        // the edit holds value_
};
