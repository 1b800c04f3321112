#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/DeviceBus.h"
#include "platform/SettingsStore.h"
#include "scanner/CScannerLumo.h"
#include "sim/VirtualScanner.h"
#include "support/TempDir.h"

namespace factorytest {

// A scanner object that counts how many threads are inside a command at
// once: the factory window promises that it is never more than one.
class WatchedScanner : public CScannerLumo {
 public:
  using CScannerLumo::ReadData;
  using CScannerLumo::WriteData;

  int ReadData(const CCDB& cdb, std::uint8_t* data, std::size_t byteCount) override {
    Inside inside(*this);
    return CScannerLumo::ReadData(cdb, data, byteCount);
  }
  int WriteData(const CCDB& cdb, const std::uint8_t* data, std::size_t byteCount) override {
    Inside inside(*this);
    return CScannerLumo::WriteData(cdb, data, byteCount);
  }
  int ExecuteCommand(const CCDB& cdb) override {
    Inside inside(*this);
    return CScannerLumo::ExecuteCommand(cdb);
  }

  // The most commands that were under way at the same moment.
  int MostAtOnce() const { return most_.load(); }
  std::uint64_t Commands() const { return commands_.load(); }

 private:
  class Inside {
   public:
    explicit Inside(WatchedScanner& scanner) : scanner_(scanner) {
      const int now = ++scanner_.inFlight_;
      ++scanner_.commands_;
      int most = scanner_.most_.load();
      while (now > most && !scanner_.most_.compare_exchange_weak(most, now)) {
      }
    }
    ~Inside() { --scanner_.inFlight_; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

   private:
    WatchedScanner& scanner_;
  };

  std::atomic<int> inFlight_{0};
  std::atomic<int> most_{0};
  std::atomic<std::uint64_t> commands_{0};
};

// A virtual scanner that restarts quickly, the watched scanner object and
// a settings store of their own.
class FactoryBench {
 public:
  FactoryBench() : device_(MakeOptions()) {
    platform::SettingsStore::Instance().SetDirectory(profile_.Path());
    device_.Attach(platform::DeviceBus::Instance());
  }
  ~FactoryBench() {
    scanner_.Close();
    platform::SettingsStore::Instance().SetDirectory({});
  }
  FactoryBench(const FactoryBench&) = delete;
  FactoryBench& operator=(const FactoryBench&) = delete;

  sim::VirtualScanner& Device() { return device_; }
  WatchedScanner& Scanner() { return scanner_; }
  const testsupport::TempDir& Profile() const { return profile_; }

  int Connect() {
    scanner_.ClearDeviceNames();
    scanner_.AddDeviceName("STI\\VEXOR MX-5270A USB");
    scanner_.AddDeviceName("STI\\VEXOR MX-5290A USB");
    return scanner_.Connect(0);
  }

 private:
  static sim::VirtualScanner::Options MakeOptions() {
    static std::atomic<int> counter{0};
    sim::VirtualScanner::Options options;
    options.restartTime = std::chrono::milliseconds{200};
    options.internalName = "virtual:factory-" + std::to_string(++counter);
    return options;
  }

  testsupport::TempDir profile_;
  sim::VirtualScanner device_;
  WatchedScanner scanner_;
};

}  // namespace factorytest
