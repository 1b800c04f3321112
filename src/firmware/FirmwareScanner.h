#pragma once

#include <string>
#include <vector>

#include "link/CCommandObject.h"
#include "scanner/CFlashMap.h"

namespace firmware {

// Who a scanner is, as far as it tells: kept with a backup of its flash.
struct ScannerIdentity {
  struct Module {
    std::string name;
    std::string version;
  };
  std::string serial;    // empty when the scanner did not give it
  std::string inquiry;   // vendor, product and revision
  std::string revision;  // firmware revision ("B..." for the boot program)
  bool bootProgram = false;
  std::vector<Module> modules;
};

// What the firmware load needs of the scanner object: its transport, the
// boot-mode and main-program flags, its flash map and reopening it.
class Scanner {
 public:
  // Connect flags: open a scanner known to run its boot program without
  // asking it (sets the boot-mode flag), or with full identification.
  static constexpr int kConnectBootProgram = 3;
  static constexpr int kConnectIdentify = 0;

  Scanner() = default;
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;
  virtual ~Scanner() = default;

  virtual CCommandObject& Device() = 0;
  virtual bool IsBootMode() const = 0;
  virtual void SetBootMode(bool bootMode) = 0;
  // Set when the last full identification found the main program running.
  virtual bool IsMainProgram() const = 0;
  // Null until the scanner was opened and initialised.
  virtual const CFlashMap* FlashMap() const = 0;
  // Opens the scanner again (the scanner object's Connect); every opening
  // makes a new flash map. False when no device could be opened.
  virtual bool Connect(int flags) = 0;
  // Asks the scanner who it is; a scanner that cannot tell gives what it
  // can (a boot program has no serial number or modules to give).
  virtual ScannerIdentity Identity() { return {}; }
};

}  // namespace firmware
