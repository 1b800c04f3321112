#pragma once

// A scanner object on a virtual scanner whose commands are recorded on the
// way, and the levels that the virtual scanner's imaging model puts into a
// capture, for the capture and page pipeline tests.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/DeviceBus.h"
#include "platform/SettingsStore.h"
#include "scanner/CScannerLumo.h"
#include "sim/VirtualScanner.h"
#include "sim/imaging/AnalogFrontEnd.h"
#include "sim/imaging/ImagingEngine.h"
#include "sim/imaging/SensorGeometry.h"
#include "support/TempDir.h"

namespace capturetest {

// One command as the scanner received it.
struct RecordedCommand {
  std::vector<std::uint8_t> cdb;
  std::vector<std::uint8_t> dataOut;

  std::uint8_t Opcode() const { return cdb.empty() ? 0 : cdb[0]; }
};

// Forwards every command to the virtual scanner and keeps a copy of it.
class RecordingDevice : public platform::ScsiDevice {
 public:
  RecordingDevice(std::shared_ptr<platform::ScsiDevice> device, std::string internalName)
      : device_(std::move(device)), internalName_(std::move(internalName)) {}

  std::string InternalName() const override { return internalName_; }
  std::string FriendlyName() const override { return device_->FriendlyName(); }
  platform::ScsiAnswer Execute(std::span<const std::uint8_t> cdb, platform::DataDirection direction,
                               std::span<std::uint8_t> data) override {
    {
      std::lock_guard lock(mutex_);
      RecordedCommand command{{cdb.begin(), cdb.end()}, {}};
      if (direction == platform::DataDirection::ToDevice) {
        command.dataOut.assign(data.begin(), data.end());
      }
      commands_.push_back(std::move(command));
      if (!cdb.empty() && failOpcode_ && cdb[0] == *failOpcode_ && --failCountdown_ == 0) {
        failOpcode_.reset();
        platform::ScsiAnswer answer;
        answer.status = platform::ScsiAnswer::Status::CheckCondition;
        answer.sense = {0x70, 0, failSense_.key, 0, 0, 0, 0, 10, 0, 0, 0, 0, failSense_.asc, failSense_.ascq};
        return answer;
      }
    }
    return device_->Execute(cdb, direction, data);
  }

  // The `occurrence`-th command with `opcode` from now on fails with `sense`
  // without reaching the scanner.
  void FailNth(std::uint8_t opcode, int occurrence, sim::SenseCode sense) {
    std::lock_guard lock(mutex_);
    failOpcode_ = opcode;
    failCountdown_ = occurrence;
    failSense_ = sense;
  }
  std::optional<std::uint32_t> ReadDriverValue(std::uint32_t function) override {
    return device_->ReadDriverValue(function);
  }
  bool WriteDriverValue(std::uint32_t function, std::uint32_t value) override {
    return device_->WriteDriverValue(function, value);
  }

  std::vector<RecordedCommand> Take() {
    std::lock_guard lock(mutex_);
    std::vector<RecordedCommand> taken;
    taken.swap(commands_);
    return taken;
  }

 private:
  std::shared_ptr<platform::ScsiDevice> device_;
  const std::string internalName_;
  std::mutex mutex_;
  std::vector<RecordedCommand> commands_;
  std::optional<std::uint8_t> failOpcode_;
  int failCountdown_ = 0;
  sim::SenseCode failSense_;
};

inline constexpr std::uint8_t kStartScan = 0x1B;
inline constexpr std::uint8_t kSetWindow = 0x24;
inline constexpr std::uint8_t kRead10 = 0x28;
inline constexpr std::uint8_t kDefineScanMode = 0xD6;
inline constexpr std::uint8_t kSetAdjustData = 0xE1;

// The opcodes of `commands` without the image reads.
inline std::vector<std::uint8_t> Opcodes(const std::vector<RecordedCommand>& commands) {
  std::vector<std::uint8_t> opcodes;
  for (const RecordedCommand& command : commands) {
    opcodes.push_back(command.Opcode());
  }
  return opcodes;
}

// The first command with `opcode`, or nullptr.
inline const RecordedCommand* Find(const std::vector<RecordedCommand>& commands, std::uint8_t opcode) {
  for (const RecordedCommand& command : commands) {
    if (command.Opcode() == opcode) {
      return &command;
    }
  }
  return nullptr;
}

// A virtual scanner reached through a recording device, a scanner object
// connected to it, and a settings store of their own.
class CaptureBench {
 public:
  explicit CaptureBench(sim::Model model = sim::Model::Mx5270A) : model_(model), device_(MakeOptions(model)) {
    platform::SettingsStore::Instance().SetDirectory(profile_.Path());
    recorder_ = std::make_shared<RecordingDevice>(device_.Device(), "recording:" + device_.InternalName());
    platform::DeviceBus::Instance().Attach(recorder_);
  }
  ~CaptureBench() {
    scanner_.Close();
    platform::DeviceBus::Instance().Detach(recorder_->InternalName());
  }
  CaptureBench(const CaptureBench&) = delete;
  CaptureBench& operator=(const CaptureBench&) = delete;

  // Connects and identifies; the commands of the identification are dropped.
  bool Connect() {
    scanner_.ClearDeviceNames();
    scanner_.AddDeviceName(model_ == sim::Model::Mx5270A ? "STI\\VEXOR MX-5270A USB" : "STI\\VEXOR MX-5290A USB");
    const bool connected = scanner_.Connect(0) == 1;
    recorder_->Take();
    return connected;
  }

  sim::Model Model() const { return model_; }
  sim::VirtualScanner& Device() { return device_; }
  CScannerLumo& Scanner() { return scanner_; }
  RecordingDevice& Recorder() { return *recorder_; }
  const testsupport::TempDir& Profile() const { return profile_; }

 private:
  static sim::VirtualScanner::Options MakeOptions(sim::Model model) {
    static std::atomic<int> counter{0};
    sim::VirtualScanner::Options options;
    options.model = model;
    options.internalName = "virtual:capture-" + std::to_string(++counter) + "-" + sim::ProductName(model);
    return options;
  }

  sim::Model model_;
  testsupport::TempDir profile_;
  sim::VirtualScanner device_;
  std::shared_ptr<RecordingDevice> recorder_;
  CScannerLumo scanner_;
};

// What a capture should hold per value, and how far a value may stray.
struct ExpectedCapture {
  std::vector<double> mean;
  std::vector<double> tolerance;
};

// The mean of clamp(N(mu, sigma), 0, 4095): the front end clips its noise.
inline double ClippedMean(double mu, double sigma) {
  const auto below = [sigma](double m) {
    // E[max(0, X)] for X ~ N(m, sigma).
    const double z = m / sigma;
    const double pdf = std::exp(-0.5 * z * z) / std::sqrt(2.0 * std::numbers::pi);
    const double cdf = 0.5 * std::erfc(-z / std::numbers::sqrt2);
    return m * cdf + sigma * pdf;
  };
  if (sigma <= 0.0) {
    return std::clamp(mu, 0.0, 4095.0);
  }
  // max(0, X) then min(4095, .) = max(0, X) - max(0, X - 4095).
  return below(mu) - below(mu - 4095.0);
}

// The levels that the imaging model of `model` puts into an averaged
// capture of `lines` lines with the analog settings of `sensorPage`, at the
// full sensor width, in capture order (plane by plane, front then back),
// with the dummy pixels left out. `view` is what faces the sensors.
inline ExpectedCapture ModelCapture(sim::Model model, const std::array<std::uint8_t, 40>& sensorPage, int resolution,
                                    int planes, int sides, int lines, bool lightsOn,
                                    sim::scene::View view = {sim::scene::Surface::FarReference,
                                                             sim::Media::PlainPaper}) {
  // The virtual scanner seeds its imaging model with its model number.
  sim::ImagingEngine engine(model == sim::Model::Mx5270A ? 0x5270 : 0x5290);
  engine.Setup().ApplySensorPage(sensorPage);
  sim::ScanFormat format;
  format.sides = sides;
  format.planes = planes;
  format.bits = 12;
  format.width = sim::geometry::SensorPixelsAt(resolution);

  double amplification = 0.0;
  for (int side = 0; side < sides; ++side) {
    for (const std::uint8_t gain : engine.Setup().Analog(side == 0 ? sim::Side::Front : sim::Side::Back).gain) {
      amplification += sim::afe::Amplification(gain);
    }
  }
  const double sigma = amplification / (3.0 * sides) * sim::SensorModel::kTemporalNoise;
  const double tolerance = 5.0 * sigma / std::sqrt(static_cast<double>(lines)) + 1.5;

  ExpectedCapture expected;
  for (int plane = 0; plane < planes; ++plane) {
    for (int side = 0; side < sides; ++side) {
      const std::vector<double> line = engine.ExpectedLine(
          format, resolution, side == 0 ? sim::Side::Front : sim::Side::Back, plane, {lightsOn, view});
      for (int x = 0; x < format.width; ++x) {
        if (sim::geometry::ImageIndex600(sim::geometry::BinStart600(x, resolution)) < 0) {
          continue;
        }
        expected.mean.push_back(ClippedMean(std::round(line[x]), sigma));
        expected.tolerance.push_back(tolerance);
      }
    }
  }
  return expected;
}

}  // namespace capturetest
