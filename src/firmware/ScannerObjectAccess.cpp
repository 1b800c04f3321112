#include "firmware/ScannerObjectAccess.h"

#include "link/CCmdError.h"

namespace firmware {

namespace {

// More modules than any firmware lists; ends the walk on a scanner that answers every index.
constexpr std::uint16_t kMaxModules = 32;

}  // namespace

ScannerIdentity ScannerObjectAccess::Identity() {
  ScannerIdentity identity;
  identity.inquiry = scanner_.GetInquiryIdentity();
  identity.revision = scanner_.GetFirmwareRevision();
  identity.bootProgram = scanner_.IsBootMode();
  try {
    identity.serial = scanner_.GetSerialNumber();
  } catch (const CCmdError&) {
    // A boot program does not serve the service data page.
  }
  for (std::uint16_t index = 0; index < kMaxModules; ++index) {
    ScannerIdentity::Module module;
    if (!scanner_.GetModuleVersion(index, module.name, module.version) || module.name.empty()) {
      break;
    }
    identity.modules.push_back(std::move(module));
  }
  return identity;
}

}  // namespace firmware
