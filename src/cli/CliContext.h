#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/TraceRecorder.h"
#include "link/TraceReplay.h"
#include "scanner/CScannerLumo.h"
#include "scanner/TheScanner.h"
#include "sim/VirtualScanner.h"

// The options that apply to every command.
struct GlobalOptions {
  bool useVirtual = false;
  std::string stateFile;  // empty: the virtual scanner lives in memory only
  std::string model = "5270A";
  std::vector<std::string> devices;  // candidate names; empty: the start-up list
  std::string profile;               // settings store folder; empty: the default
  bool log = false;
  std::string traceFile;            // --trace: every command to this file
  std::string traceData = "short";  // --trace-data: short, replay or full
  std::string replayFile;           // --replay: a recorded trace answers in place of a scanner
  bool countCommands = false;       // report the virtual scanner's command count at the end
};

// What every command works with: the settings store, the log, the virtual
// scanner when one is asked for, and the scanner object, opened on first
// use with the candidate device names. The scanner object is closed before
// the virtual scanner goes.
class CliContext {
 public:
  // The candidate names that start-up offers when --device is not given.
  static std::vector<std::string> DefaultDeviceNames();

  // `options` are filled by the parser and read when the context starts.
  explicit CliContext(const GlobalOptions& options) : options_(options) {}
  CliContext(const CliContext&) = delete;
  CliContext& operator=(const CliContext&) = delete;
  ~CliContext();

  const GlobalOptions& Options() const { return options_; }

  // Sets up the settings store and the log, and attaches the virtual
  // scanner when --virtual was given. Throws CliUsageError for a model it
  // does not know and sim::StateFileError for a damaged state file.
  void Start();

  // The virtual scanner; CliUsageError without --virtual.
  sim::VirtualScanner& VirtualDevice();
  bool HasVirtualDevice() const { return virtual_ != nullptr; }

  // The scanner object, opened and identified: its parameters are loaded,
  // the candidate names offered and Connect(connectFlags) called. Throws
  // CliFailure ("No Devices Found.") when no device opens.
  CScannerLumo& Scanner(int connectFlags = 0);
  bool IsConnected() const { return connected_; }
  // Closes the transport; the next Scanner() opens the device again.
  void Disconnect();
  // After a command that restarts the scanner: waits until it can be opened
  // again (at most `timeoutMs` of logical time) and identifies it.
  CScannerLumo& Reconnect(int timeoutMs = 60000);

  // Saves the changed scanner parameters and closes the transport. With
  // --trace, tells how many commands went to the trace (and how many the
  // virtual scanner served); with --replay, throws CliFailure when the
  // program did not send exactly what the trace holds.
  void Finish();

 private:
  // Attaches the trace recorder or the replay (--trace, --replay).
  void StartTrace();

  const GlobalOptions& options_;
  std::shared_ptr<trace::TraceRecorder> recorder_;
  std::shared_ptr<trace::TraceReplay> replay_;
  std::unique_ptr<sim::VirtualScanner> virtual_;
  std::unique_ptr<CScannerLumo> scanner_;
  std::unique_ptr<ScannerRegistration> registration_;
  bool settingsLoaded_ = false;
  bool connected_ = false;
};
