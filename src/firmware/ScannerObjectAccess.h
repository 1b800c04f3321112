/*
 * Adapts the application's CScanner to the firmware load's Scanner interface by forwarding each
 * call to a referenced scanner. The scanner is not owned, so it must outlive this object.
 */
#pragma once

#include "firmware/FirmwareScanner.h"
#include "scanner/CScanner.h"

namespace firmware {

// The application's scanner object as the firmware load uses it.
class ScannerObjectAccess final : public Scanner {
 public:
  explicit ScannerObjectAccess(CScanner& scanner) : scanner_(scanner) {}

  CCommandObject& Device() override { return scanner_; }
  bool IsBootMode() const override { return scanner_.IsBootMode(); }
  void SetBootMode(bool bootMode) override { scanner_.SetBootMode(bootMode); }
  bool IsMainProgram() const override { return scanner_.IsMainProgram(); }
  const CFlashMap* FlashMap() const override { return scanner_.GetFlashMap(); }
  // Any nonzero result from CScanner::Connect counts as success.
  bool Connect(int flags) override { return scanner_.Connect(flags) != 0; }
  ScannerIdentity Identity() override;

 private:
  CScanner& scanner_;
};

}  // namespace firmware
