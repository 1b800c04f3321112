#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/Dialog.h"

// The byte editor of the "Scanner Configration" window: up to eight edits,
// one per byte, in hexadecimal or decimal. Edits beyond the item's size are
// empty and disabled. An edit that does not hold a byte of the chosen base
// makes the whole entry give no bytes.
class CScannerCfgArray : public kit::Dialog {
 public:
  static constexpr int kFirstByteEdit = 1036;  // 1036 .. 1043
  static constexpr std::size_t kByteEdits = 8;
  static constexpr int kHex = 1085;
  static constexpr int kDec = 1086;

  CScannerCfgArray();

  void ShowBytes(const std::vector<std::uint8_t>& bytes);
  // The first `count` stored bytes; nothing when an edit holds no byte.
  std::optional<std::vector<std::uint8_t>> EditedBytes(std::size_t count) const;

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;

 private:
  bool IsHex() const { return GetCheck(kHex) == 1; }
  void FillEdits();
  void ParseEdits();

  std::vector<std::uint8_t> bytes_;
  bool valid_ = true;
  bool filling_ = false;
};
