#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sim/imaging/ImagingModel.h"
#include "sim/imaging/PaperPath.h"
#include "sim/imaging/ScanJob.h"
#include "sim/imaging/ScanSetup.h"
#include "sim/imaging/Scene.h"
#include "sim/imaging/SensorModel.h"
#include "sim/imaging/UltrasonicSensor.h"

namespace sim {

// The imaging model without its lock (ImagingModel serialises the calls).
class ImagingEngine {
 public:
  // Where the sheet really reaches the scan line relative to where the
  // firmware expects it, in 1/600 inch; the registration adjustment finds
  // these (second = -leading error, first is what the edge search yields).
  static constexpr int kLeadingEdgeError600 = 14;
  static constexpr int kTrailingEdgeError600 = -9;
  // Output value of the image processor for a perfect white.
  static constexpr double kProcessedWhite = 250.0;

  explicit ImagingEngine(std::uint64_t seed);

  ScanSetup& Setup() { return setup_; }
  const ScanSetup& Setup() const { return setup_; }
  PaperPath& Paper() { return paper_; }
  UltrasonicSensor& Ultrasonic() { return ultrasonic_; }
  SensorModel& Sensor() { return sensor_; }
  void SetFaults(const Faults& faults) { faults_ = faults; }
  const Faults& GetFaults() const { return faults_; }
  // The diagnostic LED switches (SetLedState byte 0: bits 6, 5, 4 red, green,
  // blue of the front, bits 2, 1, 0 of the back). 0, what the check window
  // sends when it opens and closes, leaves the lighting to the scan.
  void SetLedSwitches(std::uint8_t switches) { ledSwitches_ = switches; }
  bool LedLit(int side, int colour) const {
    const int bit = (side == 0 ? 6 : 2) - colour;
    return ledSwitches_ == 0 || ((ledSwitches_ >> bit) & 1) != 0;
  }
  void SetRegistration(std::int16_t first, std::int16_t second) {
    registrationFirst_ = first;
    registrationSecond_ = second;
  }

  StartStatus StartScan(std::span<const std::uint8_t> identifiers);
  std::size_t Read(std::span<std::uint8_t> destination);
  std::uint64_t RemainingBytes() const { return job_ ? job_->RemainingBytes() : 0; }
  // A scan stays active until the read that ends its data (a short one).
  bool ScanActive() const { return job_ != nullptr && !endReported_; }
  void CancelScan() {
    job_.reset();
    endReported_ = false;
  }
  const ScanJob* Job() const { return job_.get(); }
  std::array<std::uint8_t, 16> PageInformation() const;

  // Paper motion and the sensors that watch it.
  std::uint32_t SensorStatusBits(std::uint64_t nowMs);
  void SetMainMotor(bool running, std::uint16_t speed, bool reverse, std::uint64_t nowMs);
  void SetPickMotor(bool running, std::uint16_t speed, bool reverse, std::uint64_t nowMs);
  bool ObjectPosition(std::uint8_t function);
  std::array<std::uint8_t, 16> AdReading();
  std::array<std::uint8_t, 128> UltrasonicReading();
  std::vector<std::uint8_t> DfdWaveform(std::size_t bytes);

  // Expected 12-bit output (before clamping and noise) of window pixel x of
  // one side and plane for the given view, with the current set-up and faults.
  struct Exposure {
    bool lightsOn = true;
    scene::View view;
  };
  std::vector<double> ExpectedLine(const ScanFormat& format, int xResolution, Side side, int plane,
                                   const Exposure& exposure);
  // Deviation (output counts) of the read noise of one line sample.
  double NoiseDeviation(const ScanFormat& format) const;

 private:
  enum class ReadKind { Dark, White, Adjust, Page };
  struct Views {
    scene::View front;
    scene::View back;
  };

  std::optional<ScanFormat> FormatFor(const WindowSetup& window, int sides, ReadKind kind) const;
  std::vector<double> Reflectances(const ScanFormat& format, const ResolutionTables& tables, Side side,
                                   const scene::View& view) const;
  std::vector<std::int16_t> BuildTemplate(const ScanFormat& format, const ResolutionTables& tables, bool lightsOn,
                                          const Views& views, bool processed, bool blank);
  double OutputAt(const ScanFormat& format, const ResolutionTables& tables, Side side, int plane, int x, bool lightsOn,
                  double reflectance, bool ignoreCover) const;
  scene::View ViewAtScanLine() const;
  void MeasurePassedSheets();

  std::uint64_t seed_;
  ScanSetup setup_;
  SensorModel sensor_;
  PaperPath paper_;
  UltrasonicSensor ultrasonic_;
  Faults faults_;
  std::uint8_t ledSwitches_ = 0;
  std::int16_t registrationFirst_ = 0;
  std::int16_t registrationSecond_ = 0;
  std::unique_ptr<ScanJob> job_;
  std::uint64_t scanCounter_ = 0;
  bool lastScanDoubleFeed_ = false;
  bool endReported_ = false;
};

}  // namespace sim
