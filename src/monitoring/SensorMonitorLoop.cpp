/*
 * Runs the sensor monitor's capture worker against a scanner. CaptureLoop waits for
 * captureWanted_, applies a pending resolution, sample count and scan option once settingsChange_
 * allows it, captures under captureLock_ and leaves the result in frame_. Tick, on the window
 * thread, takes that frame, signals captureWanted_ for the next one, and signals settingsChange_
 * while the pending choice differs from the applied one.
 */
#include "monitoring/SensorMonitorLoop.h"

#include <algorithm>

#include "adjust/ShadingBuffers.h"
#include "link/CCmdError.h"
#include "platform/SettingsStore.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"

namespace {

constexpr const char* kUgokeSection = "MoniSns";
constexpr const char* kUgokeEntry = "Ugoke";

}  // namespace

SensorMonitorLoop::SensorMonitorLoop(CScanner& scanner) : scanner_(scanner) {}

SensorMonitorLoop::~SensorMonitorLoop() {
  Stop();
}

// Applied values are stored directly rather than through ApplyPending, so nothing is written to
// the scanner here.
void SensorMonitorLoop::Reset(const Choice& applied, const Choice& pending) {
  appliedResolution_ = applied.resolution;
  appliedSamples_ = applied.samplesPerPixel;
  appliedOption_ = applied.scanOption;
  Choose(pending);
}

void SensorMonitorLoop::Choose(const Choice& pending) {
  pendingResolution_ = pending.resolution;
  pendingSamples_ = pending.samplesPerPixel;
  pendingOption_ = pending.scanOption;
}

SensorMonitorLoop::Choice SensorMonitorLoop::Pending() const {
  return {pendingResolution_.load(), pendingSamples_.load(), pendingOption_.load()};
}

SensorMonitorLoop::Choice SensorMonitorLoop::Applied() const {
  return {appliedResolution_.load(), appliedSamples_.load(), appliedOption_.load()};
}

void SensorMonitorLoop::Start() {
  if (running_) {
    return;
  }
  stop_ = false;
  waiting_ = 0;
  captures_ = 0;
  settingsChange_.Reset();
  // Signalling here lets the first capture run at once, without waiting for a tick.
  captureWanted_.Set();
  running_ = true;
  worker_.Start([this] { CaptureLoop(); });
}

void SensorMonitorLoop::Stop() {
  if (!running_) {
    return;
  }
  // Both events are signalled because the worker may be blocked in either wait; each wait is
  // followed by a stop_ check.
  stop_ = true;
  captureWanted_.Set();
  settingsChange_.Set();
  worker_.Join();
  stop_ = false;
  running_ = false;
  captureWanted_.Reset();
  settingsChange_.Reset();
}

bool SensorMonitorLoop::PendingDiffers() const {
  return Pending() != Applied();
}

std::optional<SensorMonitorLoop::Frame> SensorMonitorLoop::Tick() {
  if (!running_) {
    return std::nullopt;
  }
  std::optional<Frame> taken;
  if (waiting_.load() > 0) {
    {
      std::lock_guard lock(frameLock_);
      // The slot is reset after the move, so a later take cannot return the same capture twice.
      taken = std::move(frame_);
      frame_ = Frame();
    }
    --waiting_;
    captureWanted_.Set();
  }
  if (PendingDiffers()) {
    settingsChange_.Set();
  }
  return taken;
}

// Worker thread.
void SensorMonitorLoop::CaptureLoop() {
  for (;;) {
    captureWanted_.Wait();
    if (stop_) {
      return;
    }
    if (PendingDiffers()) {
      settingsChange_.Wait();
      if (stop_) {
        return;
      }
    }
    Frame frame;
    {
      std::lock_guard capture(captureLock_);
      ApplyPending();
      // The setting is read for every capture, so changing it takes effect on the next capture
      // without a restart.
      const bool moving = platform::SettingsStore::Instance().GetInt(kUgokeSection, kUgokeEntry, 0) != 0;
      try {
        if (moving) {
          CaptureAdjustLines(scanner_, frame.line);
        } else {
          CaptureRawLines(scanner_, frame.line);
        }
      } catch (const CCmdError& error) {
        frame.line = CSumBuf();
        frame.error = error.GetErrorText();
      }
      // The samples and RGB value are read while captureLock_ is still held, so they are the ones
      // this capture used; ApplyPending changes them only under that lock too.
      const auto lock = scanner_.LockSettings();
      frame.samplesPerPixel = scanner_.samplesPerPixel;
      frame.rgbValue = scanner_.rgbValue;
    }
    {
      std::lock_guard lock(frameLock_);
      frame_ = std::move(frame);
    }
    ++captures_;
    // waiting_ is raised last, after the frame is stored, so Tick never takes a slot that is still
    // being written.
    ++waiting_;
  }
}

void SensorMonitorLoop::ApplyPending() {
  if (!PendingDiffers()) {
    return;
  }
  {
    const auto lock = scanner_.LockSettings();
    // Values are narrowed to 16 bits for the scanner, and the applied copies are read back from
    // the scanner so Applied() reports what it holds.
    scanner_.xResolution = static_cast<std::uint16_t>(pendingResolution_.load());
    scanner_.samplesPerPixel = static_cast<std::uint16_t>(pendingSamples_.load());
    scanner_.scanOption = pendingOption_.load();
    appliedResolution_ = scanner_.xResolution;
    appliedSamples_ = scanner_.samplesPerPixel;
    appliedOption_ = scanner_.scanOption;
  }
  ComputeShadingAvailable();
}

void SensorMonitorLoop::ComputeShadingAvailable() {
  const auto lock = scanner_.LockSettings();
  // e.g. width 100, three samples and a nonzero scanning side give 100 × 3 × 2 = 600 expected
  // white-reference values; a negative width counts as 0.
  const std::size_t sides = scanner_.scanningSide != 0 ? 2 : 1;
  const auto width = static_cast<std::size_t>(std::max(0, scanner_.width));
  const std::size_t expected = width * scanner_.samplesPerPixel * sides;
  shadingAvailable_ = !scanner_.SumBuffer(kShadingBlackReference).IsEmpty() &&
                      scanner_.SumBuffer(kShadingWhiteReference).GetSize() == expected;
}
