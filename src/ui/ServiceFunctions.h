#pragma once

#include <functional>

class CScanner;
namespace kit {
class Dialog;
}

// What the buttons of the service main window open. A function that is not
// set leaves its button disabled: that window is not part of this build yet.
// DefaultServiceFunctions() holds every window this build has.
struct ServiceFunctions {
  // One run of the adjustment runner owned by `owner`, with the run number
  // (shown as "No.%d" when `numbered`). True when the runner ended with OK.
  using RunnerStep = std::function<bool(kit::Dialog& owner, CScanner& scanner, int runNumber, bool numbered)>;
  // The white-sheet (mode 0) or plate (mode 1) correction data, built on the
  // wait window's worker thread; 0 means success.
  using CorrectionJob = std::function<int(CScanner& scanner, int mode)>;
  // A modal window owned by `owner`.
  using Window = std::function<void(kit::Dialog& owner, CScanner& scanner)>;

  RunnerStep registration;     // connection check and registration adjustment
  RunnerStep documentSensor;   // document sensor adjustment
  RunnerStep anapro;           // connection check only
  RunnerStep dfd;              // double-feed adjustment
  RunnerStep counterClearing;  // counter clearing only (FACTORY, end of All Adjustment)
  CorrectionJob buildCorrectionData;

  Window firmLoad;
  Window dcon;
  Window checkDevice;
  Window boardCheck;
  Window cmosMonitor;
  Window adConverter;
  Window hardware;
  Window mecha;  // command 1027, the "&Mecha..." button of the ADMIN level
  Window test;
  Window testScan;
  Window counter;
  Window imprint;
  Window sleep;
  Window infrared;
  Window serial;
};

ServiceFunctions DefaultServiceFunctions();

// The light adjustment as the main windows run it: `job` behind the wait
// window (its text numbered "No.N" inside All Adjustment), then, for the
// white sheet (mode 0), the wait for the scanner to come back after the
// adjust data write. True when both succeeded.
bool RunLightAdjustment(const ServiceFunctions::CorrectionJob& job, CScanner& scanner, int mode, int runNumber,
                        bool numbered, kit::Dialog& owner);
