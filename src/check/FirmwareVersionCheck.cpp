/*
 * Compares the scanner's firmware module versions and SDRAM size with the settings file, and
 * builds the report shown in the status line. RunVersionCheck first collects every module the
 * scanner names, logging each one. It then writes one line per module marked OK or NG, then the
 * SDRAM line, and records a single OK or NG for the whole check.
 */
#include "check/FirmwareVersionCheck.h"

#include <utility>
#include <vector>

#include "app/AccessCodeLevel.h"
#include "base/Localisation.h"
#include "base/Log.h"
#include "check/CCheckProcStatusManager.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"

namespace check {
namespace {

constexpr const char* kNgMark = " ########NG########";
constexpr const char* kOkMark = " ............. OK!";
constexpr std::uint8_t kVendorPageWithSdram = 38;
constexpr std::size_t kSdramOffset = 34;

}  // namespace

FirmwareVersionCheck::FirmwareVersionCheck(CScanner& scanner, CResultSet& results, const CheckSettings& settings)
    : Check(scanner, results, settings) {}

FirmwareVersionCheck::~FirmwareVersionCheck() {
  WaitCheckThread();
}

std::string FirmwareVersionCheck::RunVersionCheck(int userLevel) {
  std::vector<std::pair<std::string, std::string>> modules;
  for (int index = 0; index < kMaxModules; ++index) {
    std::string name;
    std::string version;
    // Modules are read by index from 0 until the scanner reports none, with at most 100 read.
    if (!Scanner().GetModuleVersion(static_cast<std::uint16_t>(index), name, version)) {
      break;
    }
    LogPrint("DeviceName = %s\n", name.c_str());
    LogPrint("Version = %s\n", version.c_str());
    modules.emplace_back(std::move(name), std::move(version));
  }

  std::string report = LocText(kName) + "\r\n";
  bool ng = false;
  for (const auto& [name, version] : modules) {
    // "DFD SUB" is left out when the wizard has turned it off or the user is at checker level.
    if (name == kDfdSubModule && (!dfdSub_ || userLevel == kUserLevelChecker)) {
      continue;
    }
    const std::string expected = GetIniString(name, "????");
    report += name + " = " + version;
    if (expected != version) {
      report += kNgMark;
      ng = true;
    } else {
      report += kOkMark;
    }
    report += "\r\n";
  }

  report += LocText("SDRAM size Check");
  try {
    const std::uint32_t size = Scanner().InquiryVendorPage(kVendorPageWithSdram).GetU32(kSdramOffset);
    // The expected size comes from the check's settings and is 16646144 when the key is missing.
    if (size != static_cast<std::uint32_t>(GetIniInt("SDRAM size", kDefaultSdramSize))) {
      report += kNgMark;
      ng = true;
    } else {
      report += kOkMark;
    }
    report += "\r\n";
  } catch (const CCmdError& error) {
    // An unreadable size gives the NG mark, with the error's text on a line of its own.
    report += kNgMark;
    report += "\r\n" + error.GetErrorText() + "\r\n";
    ng = true;
  }

  if (ng) {
    RecordNG();
  } else {
    RecordOK();
  }
  CCheckProcStatusManager(Reporter()).AddStatus(report);
  return report;
}

}  // namespace check
