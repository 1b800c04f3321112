#pragma once

#include <cstdint>
#include <optional>

#include "kit/Dialog.h"

class CScanner;

// The "Maximum Document Size" window: the longest document the scanner
// feeds, 1000.0 mm or 355.6 mm, kept in the second service data page.
// "OK" writes the choice and closes, "&Cancel" closes. When the length
// could not be read neither choice is made and "OK" stays disabled.
class CSetMaximumDocumentSizeDlg : public kit::Dialog {
 public:
  static constexpr int kLongChoice = 1185;
  static constexpr int kShortChoice = 1184;
  static constexpr int kLongText = 1183;
  static constexpr int kShortText = 1144;

  explicit CSetMaximumDocumentSizeDlg(CScanner& scanner, QWidget* owner = nullptr);

  // The length read back after the write of this opening.
  std::optional<std::uint32_t> Written() const { return written_; }

 protected:
  void OnInitDialog() override;
  void OnOK() override;

 private:
  CScanner& scanner_;
  bool haveLength_ = false;
  std::optional<std::uint32_t> written_;
};
