#pragma once

// A virtual scanner on the device bus behind a cable that the test can pull
// after a chosen number of flash writes, and the scanner object that opens
// it through the still-image service, as lumoctl does.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/DeviceBus.h"
#include "platform/ScsiDevice.h"
#include "platform/SettingsStore.h"
#include "scanner/CScannerLumo.h"
#include "scanner/TheScanner.h"
#include "sim/VirtualScanner.h"
#include "support/TempDir.h"

namespace firmtest {

// Forwards every command to the virtual scanner; pulls the scanner's cable
// just before the n-th flash write reaches it.
class Cable : public platform::ScsiDevice {
 public:
  explicit Cable(sim::VirtualScanner& scanner) : scanner_(scanner), device_(scanner.Device()) {}

  std::string InternalName() const override { return device_->InternalName(); }
  std::string FriendlyName() const override { return device_->FriendlyName(); }
  platform::ScsiAnswer Execute(std::span<const std::uint8_t> cdb, platform::DataDirection direction,
                               std::span<std::uint8_t> data) override {
    if (!cdb.empty() && cdb[0] == 0x2D) {
      const int written = ++flashWrites_;
      if (written == unplugAtWrite_.load()) {
        scanner_.Unplug();
      }
    }
    if (!cdb.empty() && (cdb[0] == 0x2C || cdb[0] == 0x2D || cdb[0] == 0x2E)) {
      ++flashCommands_;
    }
    return device_->Execute(cdb, direction, data);
  }
  std::optional<std::uint32_t> ReadDriverValue(std::uint32_t function) override {
    return device_->ReadDriverValue(function);
  }
  bool WriteDriverValue(std::uint32_t function, std::uint32_t value) override {
    return device_->WriteDriverValue(function, value);
  }

  void UnplugAtFlashWrite(int count) {
    flashWrites_ = 0;
    unplugAtWrite_ = count;
  }
  int FlashCommands() const { return flashCommands_; }
  void ResetCounts() {
    flashCommands_ = 0;
    flashWrites_ = 0;
  }

 private:
  sim::VirtualScanner& scanner_;
  std::shared_ptr<platform::ScsiDevice> device_;
  std::atomic<int> flashWrites_{0};
  std::atomic<int> unplugAtWrite_{0};
  std::atomic<int> flashCommands_{0};
};

class Bench {
 public:
  Bench() : device_(Options()), cable_(std::make_shared<Cable>(device_)), registration_(scanner_) {
    platform::SettingsStore::Instance().SetDirectory(profile_.Path());
    platform::DeviceBus::Instance().Attach(cable_);
    scanner_.AddDeviceName("STI\\VEXOR MX-5270A USB");
  }
  ~Bench() {
    scanner_.Close();
    platform::DeviceBus::Instance().Detach(cable_->InternalName());
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  int Connect(int flags = 0) { return scanner_.Connect(flags); }
  sim::VirtualScanner& Device() { return device_; }
  Cable& Wire() { return *cable_; }
  CScannerLumo& Scanner() { return scanner_; }

 private:
  static sim::VirtualScanner::Options Options() {
    static std::atomic<int> counter{0};
    sim::VirtualScanner::Options options;
    options.internalName = "virtual:firmware-cli-" + std::to_string(++counter);
    // Back well inside the load's 4 s wait, also when the tests run the
    // clock at a small scale rather than at none.
    options.restartTime = std::chrono::milliseconds(200);
    return options;
  }

  testsupport::TempDir profile_;
  sim::VirtualScanner device_;
  std::shared_ptr<Cable> cable_;
  CScannerLumo scanner_;
  ScannerRegistration registration_;
};

}  // namespace firmtest
