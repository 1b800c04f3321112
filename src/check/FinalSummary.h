#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "check/Check.h"

namespace check {

// The last page of the check wizard: it checks nothing itself and owns no
// result entries (its name is empty); it sums the run up.
class FinalCheck : public Check {
 public:
  struct Summary {
    std::string text;  // "Ver. ...\nSDRAM ...\n<part number> OK!" (or " NG!")
    bool allOk = false;
    std::optional<std::uint32_t> sdramSize;  // none when it could not be read
    std::string sdramError;                  // the command error's text then
  };

  FinalCheck(CScanner& scanner, CResultSet& results, const CheckSettings& settings);
  ~FinalCheck() override;

  std::string GetCheckName() const override { return ""; }

  // Builds the summary from the scanner and the result list. A scanner that
  // cannot tell its SDRAM size makes the verdict " NG!", and the error's
  // text stands where the size would.
  Summary BuildSummary();
};

// The SDRAM size of the scanner's vendor inquiry page (38 bytes, byte 34).
std::uint32_t ReadSdramSize(CScanner& scanner);

}  // namespace check
