#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/DeviceBus.h"
#include "platform/SettingsStore.h"
#include "scanner/CScannerLumo.h"
#include "sim/VirtualScanner.h"
#include "support/TempDir.h"

namespace scannertest {

inline constexpr const char* kSti5270 = "STI\\VEXOR MX-5270A USB";
inline constexpr const char* kSti5290 = "STI\\VEXOR MX-5290A USB";

// A virtual scanner plugged into the process's device bus, a scanner
// object that may open it, and a settings store of their own. Every bench
// names its device uniquely, so benches never share a device or its lock.
class ScannerTestBench {
 public:
  explicit ScannerTestBench(sim::Model model = sim::Model::Mx5270A) : device_(MakeOptions(model)) {
    platform::SettingsStore::Instance().SetDirectory(profile_.Path());
    device_.Attach(platform::DeviceBus::Instance());
  }
  ~ScannerTestBench() {
    scanner_.Close();
    platform::SettingsStore::Instance().SetDirectory({});
  }
  ScannerTestBench(const ScannerTestBench&) = delete;
  ScannerTestBench& operator=(const ScannerTestBench&) = delete;

  sim::VirtualScanner& Device() { return device_; }
  CScannerLumo& Scanner() { return scanner_; }
  const testsupport::TempDir& Profile() const { return profile_; }

  // Offers both still-image candidates of the start-up list and connects.
  int Connect(int flags = 0) {
    scanner_.ClearDeviceNames();
    scanner_.AddDeviceName(kSti5270);
    scanner_.AddDeviceName(kSti5290);
    return scanner_.Connect(flags);
  }

 private:
  static sim::VirtualScanner::Options MakeOptions(sim::Model model) {
    static std::atomic<int> counter{0};
    sim::VirtualScanner::Options options;
    options.model = model;
    options.internalName = "virtual:bench-" + std::to_string(++counter) + "-" + sim::ProductName(model);
    return options;
  }

  testsupport::TempDir profile_;
  sim::VirtualScanner device_;
  CScannerLumo scanner_;
};

}  // namespace scannertest
