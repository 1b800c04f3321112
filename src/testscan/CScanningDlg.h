#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "adjust/ShadingTestScan.h"
#include "base/WorkerJob.h"
#include "kit/Dialog.h"

class CScanner;

// The "Scanning..." window: shows the parameters of an 8-bit test scan
// while its worker takes the shading references of the chosen option and
// scans. It closes itself with 1 when the worker succeeds; after a failure
// it shows the error in its message line and "&Close" (enabled only then)
// closes it with 1. The references stay with the window, so a second run of
// the same window reuses them.
class CScanningDlg : public kit::Dialog {
 public:
  static constexpr int kMessage = 1264;
  static constexpr int kResolution = 1265;
  static constexpr int kSides = 1266;
  static constexpr int kColour = 1267;
  static constexpr int kClose = 1165;
  static constexpr int kJobTimer = 1;
  // DoModal's result when the worker thread could not be started.
  static constexpr int kNoThread = 3;

  explicit CScanningDlg(CScanner& scanner, QWidget* owner = nullptr);
  ~CScanningDlg() override;

  // The save path, colour flag, simplex flag, resolution and step code,
  // set before the window is shown. The reference files go to a "shading"
  // folder beside the save path.
  ShadingTestScan::Parameters& Params() { return scan_.Params(); }
  void SetSavePath(const std::filesystem::path& path);
  ShadingTestScan& Scan() { return scan_; }
  bool Failed() const { return failed_; }

 protected:
  void OnInitDialog() override;
  void OnCancel() override;
  void OnDestroy() override;

 private:
  void WorkerEnded();

  CScanner& scanner_;
  WorkerJob worker_;
  ShadingTestScan scan_;
  bool failed_ = false;
  std::atomic<bool> refused_{false};
};
