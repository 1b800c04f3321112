#pragma once

#include <cstdint>

#include "scanner/CScanner.h"

// The scanner object of the MX-5270A family. Its sensor reads dummy pixels
// at both ends, so at 300 and 600 dpi the usable width is narrower than the
// scan area the scanner reports.
class CScannerLumo : public CScanner {
 public:
  CScannerLumo();
  ~CScannerLumo() override;

  // The base rule less 256 pixels at exactly 300 dpi and less 512 at
  // exactly 600 dpi (never below 0); the base rule at any other resolution.
  std::int32_t GetMaxWidth() const override;
};
