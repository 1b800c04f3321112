#pragma once

// Test doubles for the flash and firmware tests: a transport straight onto a
// virtual scanner that counts the commands it carries, and a scanner object
// for the firmware loader built on it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "firmware/FirmwareScanner.h"
#include "link/CCmdError.h"
#include "link/CCommandObject.h"
#include "link/VendorCommands.h"
#include "scanner/CLumoFlash.h"
#include "sim/VirtualScanner.h"

namespace flashtest {

// One command as it reached the scanner.
struct SentCommand {
  std::vector<std::uint8_t> cdb;
  std::size_t length = 0;  // data bytes asked for or sent

  std::uint8_t Opcode() const { return cdb.empty() ? 0 : cdb[0]; }
  std::uint32_t Address() const {
    return cdb.size() < 6 ? 0 : (std::uint32_t{cdb[2]} << 24) | (cdb[3] << 16) | (cdb[4] << 8) | cdb[5];
  }
  bool IsFlash() const { return Opcode() == 0x2C || Opcode() == 0x2D || Opcode() == 0x2E; }
};

inline constexpr std::uint8_t kErase = 0x2C;
inline constexpr std::uint8_t kWrite = 0x2D;
inline constexpr std::uint8_t kRead = 0x2E;

// A transport that hands every command block to a virtual scanner and turns
// a check condition into the CCmdError a real transport throws.
class SimTransport : public CCommandObject {
 public:
  using CCommandObject::ReadData;
  using CCommandObject::WriteData;

  explicit SimTransport(sim::VirtualScanner& scanner) : scanner_(scanner) {}

  std::string GetDeviceName(int index) const override { return index == 0 ? "virtual" : ""; }
  bool Open() override { return scanner_.IsOnline(); }
  void Close() override {}
  void Reset() override {}
  std::uint32_t GetLinkValue() override { return 0; }

  int ReadData(const CCDB& cdb, std::uint8_t* data, std::size_t length) override {
    return Run(cdb, platform::DataDirection::FromDevice, std::span<std::uint8_t>(data, length));
  }
  int WriteData(const CCDB& cdb, const std::uint8_t* data, std::size_t length) override {
    std::vector<std::uint8_t> copy(data, data + length);
    return Run(cdb, platform::DataDirection::ToDevice, copy);
  }
  int ExecuteCommand(const CCDB& cdb) override { return Run(cdb, platform::DataDirection::None, {}); }

  std::vector<SentCommand> Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  std::vector<SentCommand> FlashCommands() const {
    auto all = Commands();
    std::erase_if(all, [](const SentCommand& command) { return !command.IsFlash(); });
    return all;
  }
  void ClearCommands() {
    std::lock_guard lock(mutex_);
    commands_.clear();
  }
  // Runs before each command reaches the scanner (fault injection at a
  // chosen point), with the number of commands sent before it.
  void SetBeforeCommand(std::function<void(const SentCommand&, std::size_t)> hook) {
    std::lock_guard lock(mutex_);
    beforeCommand_ = std::move(hook);
  }

 private:
  int Run(const CCDB& cdb, platform::DataDirection direction, std::span<std::uint8_t> data) {
    SentCommand sent{std::vector<std::uint8_t>(cdb.Data(), cdb.Data() + cdb.Size()), data.size()};
    std::function<void(const SentCommand&, std::size_t)> hook;
    std::size_t before = 0;
    {
      std::lock_guard lock(mutex_);
      hook = beforeCommand_;
      before = commands_.size();
      commands_.push_back(sent);
    }
    if (hook) {
      hook(sent, before);
    }
    const auto answer = scanner_.Execute(sent.cdb, direction, data);
    if (answer.status == platform::ScsiAnswer::Status::NoDevice) {
      throw CCmdError(std::string("Scanner is not connected."));
    }
    if (answer.status == platform::ScsiAnswer::Status::CheckCondition) {
      throw CCmdError(answer.sense.data(), answer.sense.size());
    }
    return 0;
  }

  sim::VirtualScanner& scanner_;
  mutable std::mutex mutex_;
  std::vector<SentCommand> commands_;
  std::function<void(const SentCommand&, std::size_t)> beforeCommand_;
};

// Waits in real time (the tests run the platform clock at scale 0, where a
// restart's wait returns at once) until the scanner answers again.
inline bool WaitOnline(sim::VirtualScanner& scanner, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!scanner.IsOnline()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The scanner object as the firmware load sees it, on a virtual scanner.
class SimFirmwareScanner : public firmware::Scanner {
 public:
  explicit SimFirmwareScanner(sim::VirtualScanner& scanner) : scanner_(scanner), transport_(scanner) {}

  CCommandObject& Device() override { return transport_; }
  SimTransport& Transport() { return transport_; }
  const SimTransport& Transport() const { return transport_; }
  bool IsBootMode() const override { return bootMode_; }
  void SetBootMode(bool bootMode) override { bootMode_ = bootMode; }
  bool IsMainProgram() const override { return mainProgram_; }
  const CFlashMap* FlashMap() const override { return map_.get(); }

  bool Connect(int flags) override {
    ++connects_;
    lastConnectFlags_ = flags;
    if (refuseConnect_ || !WaitOnline(scanner_)) {
      return false;
    }
    vendor::TouchScanner(transport_);
    if ((flags & 1) != 0) {
      bootMode_ = (flags & 2) != 0;
    } else {
      const auto inquiry = vendor::Inquiry(transport_, 36);
      bootMode_ = inquiry.Size() >= 33 && inquiry.GetByte(32) == 'B';
      mainProgram_ = !bootMode_;
    }
    map_ = std::make_unique<CLumoFlash>();
    return true;
  }

  void DropFlashMap() { map_.reset(); }
  // The next openings find no device.
  void RefuseConnect(bool refuse) { refuseConnect_ = refuse; }
  int Connects() const { return connects_; }
  int LastConnectFlags() const { return lastConnectFlags_; }

 private:
  sim::VirtualScanner& scanner_;
  SimTransport transport_;
  bool bootMode_ = false;
  bool mainProgram_ = false;
  std::unique_ptr<CFlashMap> map_;
  std::atomic<int> connects_{0};
  int lastConnectFlags_ = -1;
  bool refuseConnect_ = false;
};

}  // namespace flashtest
