#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/DeviceBus.h"
#include "platform/SettingsStore.h"
#include "scanner/CScannerLumo.h"
#include "sim/VirtualScanner.h"

// A virtual scanner on the process's device bus and a scanner object that
// has opened it, with a settings store (and whatever else a benchmark
// writes) in a folder of its own, removed at the end.
class VirtualScannerBench {
 public:
  explicit VirtualScannerBench(const std::string& internalName)
      : folder_(MakeFolder()), device_(Options(internalName)) {
    platform::SettingsStore::Instance().SetDirectory(folder_);
    device_.Attach(platform::DeviceBus::Instance());
    scanner_.ClearDeviceNames();
    scanner_.AddDeviceName("STI\\VEXOR MX-5270A USB");
    opened_ = scanner_.Connect(0) == 1;
  }
  ~VirtualScannerBench() {
    scanner_.Close();
    platform::SettingsStore::Instance().SetDirectory({});
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  VirtualScannerBench(const VirtualScannerBench&) = delete;
  VirtualScannerBench& operator=(const VirtualScannerBench&) = delete;

  bool Opened() const { return opened_; }
  CScannerLumo& Scanner() { return scanner_; }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  static std::filesystem::path MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return {};
    }
    return pattern;
  }
  static sim::VirtualScanner::Options Options(const std::string& internalName) {
    sim::VirtualScanner::Options options;
    options.internalName = internalName;
    return options;
  }

  std::filesystem::path folder_;
  sim::VirtualScanner device_;
  CScannerLumo scanner_;
  bool opened_ = false;
};
