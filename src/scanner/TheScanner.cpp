/*
 * Keeps the application's scanner in one atomic pointer. Each registration saves the pointer it
 * replaces and restores it when it ends, and every change also points status progress at that
 * scanner's queue, or at none.
 */
#include "scanner/TheScanner.h"

#include <atomic>

#include "base/ShowStatus.h"
#include "scanner/CScannerLumo.h"

namespace {

std::atomic<CScannerLumo*> registered{nullptr};

void Register(CScannerLumo* scanner) {
  registered = scanner;
  SetProgressQueue(scanner != nullptr ? &scanner->ProgressQueue() : nullptr);
}

}  // namespace

CScannerLumo& TheScanner() {
  CScannerLumo* scanner = registered;
  if (scanner == nullptr) {
    throw NoScannerError();
  }
  return *scanner;
}

CScannerLumo* FindScanner() {
  return registered;
}

ScannerRegistration::ScannerRegistration(CScannerLumo& scanner) : previous_(registered) {
  Register(&scanner);
}

ScannerRegistration::~ScannerRegistration() {
  Register(previous_);
}
