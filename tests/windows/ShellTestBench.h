#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "platform/Clock.h"
#include "platform/DeviceBus.h"
#include "platform/SettingsStore.h"
#include "scanner/CScannerLumo.h"
#include "sim/VirtualScanner.h"
#include "support/TempDir.h"

namespace shelltest {

// A virtual scanner on the process's device bus with a restart time of our
// choosing, a scanner object that may open it and a settings store of their
// own. Each bench names its device uniquely.
class VirtualBench {
 public:
  explicit VirtualBench(std::chrono::milliseconds restartTime = std::chrono::milliseconds{3000},
                        sim::Model model = sim::Model::Mx5270A)
      : device_(MakeOptions(model, restartTime)) {
    platform::SettingsStore::Instance().SetDirectory(profile_.Path());
    device_.Attach(platform::DeviceBus::Instance());
  }
  ~VirtualBench() {
    scanner_.Close();
    platform::SettingsStore::Instance().SetDirectory({});
  }
  VirtualBench(const VirtualBench&) = delete;
  VirtualBench& operator=(const VirtualBench&) = delete;

  sim::VirtualScanner& Device() { return device_; }
  CScannerLumo& Scanner() { return scanner_; }
  const testsupport::TempDir& Profile() const { return profile_; }

  int Connect(int flags = 0) {
    scanner_.ClearDeviceNames();
    scanner_.AddDeviceName("STI\\VEXOR MX-5270A USB");
    scanner_.AddDeviceName("STI\\VEXOR MX-5290A USB");
    return scanner_.Connect(flags);
  }

 private:
  static sim::VirtualScanner::Options MakeOptions(sim::Model model, std::chrono::milliseconds restartTime) {
    static std::atomic<int> counter{0};
    sim::VirtualScanner::Options options;
    options.model = model;
    options.restartTime = restartTime;
    options.internalName = "virtual:shell-" + std::to_string(++counter) + "-" + sim::ProductName(model);
    return options;
  }

  testsupport::TempDir profile_;
  sim::VirtualScanner device_;
  CScannerLumo scanner_;
};

// Runs the clock at a time scale for one scope: at 1 nothing that waits on
// the clock ends by itself within a test, and Skip moves logical time on.
class TimeScaleScope {
 public:
  explicit TimeScaleScope(double scale) : previous_(platform::Clock::TimeScale()) {
    platform::Clock::SetTimeScale(scale);
  }
  ~TimeScaleScope() { platform::Clock::SetTimeScale(previous_); }
  TimeScaleScope(const TimeScaleScope&) = delete;
  TimeScaleScope& operator=(const TimeScaleScope&) = delete;

  static void Skip(std::chrono::milliseconds logical) {
    platform::Clock::AccountWait(logical, std::chrono::milliseconds{0});
  }

 private:
  double previous_;
};

}  // namespace shelltest
