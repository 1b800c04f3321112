#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/CSumBuf.h"
#include "base/WorkerJob.h"
#include "platform/Event.h"

class CScanner;

// The sensor monitor's capture loop, apart from its window: a worker
// captures sensor lines again and again; the window's tick takes the last
// capture and asks for the next one.
//
// Resolution, colour and read mode chosen while the loop runs are pending
// until the worker applies them between two captures, after a tick has let
// it (so a capture and a drawing never see a change half-way). The worker
// waits for that go-ahead before it takes the capture lock, so work done on
// the window thread under the capture lock never waits for a worker that
// waits for the window. A capture that fails gives a frame with its text and
// the loop goes on. Stop() and the destructor join the worker.
class SensorMonitorLoop {
 public:
  static constexpr int kLineOrder = 16;
  static constexpr int kOptionWhite = 253;
  static constexpr int kOptionBlack = 255;

  struct Choice {
    int resolution = 0;
    int samplesPerPixel = 1;
    int scanOption = kOptionWhite;
    bool operator==(const Choice&) const = default;
  };

  // One capture with the settings it was taken with.
  struct Frame {
    CSumBuf line;
    int samplesPerPixel = 1;
    int rgbValue = kLineOrder;
    std::string error;
  };

  explicit SensorMonitorLoop(CScanner& scanner);
  SensorMonitorLoop(const SensorMonitorLoop&) = delete;
  SensorMonitorLoop& operator=(const SensorMonitorLoop&) = delete;
  ~SensorMonitorLoop();

  // Before the loop starts: what the settings hold and what the window shows.
  void Reset(const Choice& applied, const Choice& pending);
  void Choose(const Choice& pending);
  Choice Pending() const;
  Choice Applied() const;

  void Start();
  void Stop();
  bool Running() const { return running_; }

  // The window's tick: the capture waiting, if any (the worker is then asked
  // for the next one), and the go-ahead for a pending change.
  std::optional<Frame> Tick();

  // Runs `work` while no capture is in progress.
  template <typename Work>
  auto WithCaptureLock(Work&& work) {
    std::lock_guard lock(captureLock_);
    return work();
  }
  // Marks the read mode the settings now hold (after work under the capture
  // lock changed it).
  void NoteAppliedOption(int scanOption) { appliedOption_ = scanOption; }

  // Whether the scanner holds shading references matching the applied settings.
  bool ShadingAvailable() const { return shadingAvailable_.load(); }
  void ComputeShadingAvailable();

  std::uint64_t Captures() const { return captures_.load(); }

 private:
  bool PendingDiffers() const;
  void ApplyPending();
  void CaptureLoop();

  CScanner& scanner_;
  std::atomic<int> pendingResolution_{0};
  std::atomic<int> pendingSamples_{1};
  std::atomic<int> pendingOption_{kOptionWhite};
  std::atomic<int> appliedResolution_{0};
  std::atomic<int> appliedSamples_{1};
  std::atomic<int> appliedOption_{kOptionWhite};

  bool running_ = false;
  std::atomic<bool> shadingAvailable_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> waiting_{0};
  std::atomic<std::uint64_t> captures_{0};
  platform::Event captureWanted_;
  platform::Event settingsChange_;
  std::mutex captureLock_;  // one capture at a time (worker or window)
  std::mutex frameLock_;    // guards frame_
  Frame frame_;
  WorkerJob worker_;
};
