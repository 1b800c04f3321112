/*
 * Clears or reads the counters on the scanner's service data page by reading the whole page and,
 * for clearing, writing all of it back. Reading skips boot mode and turns a command error into an
 * empty summary.
 */
#include "scanner/ServiceCounters.h"

#include "link/CCmdError.h"
#include "link/DataPages.h"
#include "scanner/CScanner.h"

namespace servicecounters {

void ClearAll(CScanner& scanner) {
  CServiceData page = scanner.ReadServiceData();
  for (const std::size_t offset : kCounterOffsets) {
    page.SetU32(offset, 0);
  }
  scanner.WriteServiceData(page);
}

Summary Read(CScanner& scanner) {
  Summary summary;
  if (scanner.IsBootMode()) {
    return summary;
  }
  try {
    const CServiceData page = scanner.ReadServiceData();
    summary.totalCount = static_cast<std::int32_t>(page.GetU32(kTotalCountOffset));
    summary.serialNumber = page.GetText(CScanner::kSerialNumberOffset, CScanner::kSerialNumberField);
  } catch (const CCmdError&) {
    summary = {};
  }
  return summary;
}

}  // namespace servicecounters
