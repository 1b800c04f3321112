#include "scanner/FlashTransfer.h"

#include "base/ShowStatus.h"
#include "link/CCmdError.h"
#include "link/VendorCommands.h"

namespace {

// A record still waiting for DecodeData() has no bytes yet; sending it would
// write nothing where the file has data.
void RequireBytes(const CAddressData& range) {
  if (range.IsPendingDecode()) {
    throw CCmdError(std::string("flash range at line ") + std::to_string(range.GetLineNumber()) +
                    " has not been checked");
  }
}

void Status(const std::string& text) {
  ShowStatus(text);
}

}  // namespace

void WriteFlashWithProgress(CCommandObject& device, const CAddressData& range) {
  RequireBytes(range);
  vendor::WriteFlashWithProgress(device, range.GetAddress(), range.GetData(), Status);
}

void ReadFlashWithProgress(CCommandObject& device, CAddressData& range) {
  RequireBytes(range);
  vendor::ReadFlashWithProgress(device, range.GetAddress(), range.GetMutableData(), Status);
}

void EraseAndWriteFlash(CCommandObject& device, const CAddressData& range) {
  RequireBytes(range);
  vendor::EraseFlashBlock(device, range.GetAddress());
  WriteFlashWithProgress(device, range);
}
