/*
 * Holds the shared state of one lumoctl run. Start must come first: it sets the language, the
 * settings store, the log and the trace, then the optional virtual scanner, then the scanner
 * object and its registration. Scanner connects on first use and keeps the connection until
 * Disconnect; Reconnect retries it. Finish saves the parameters, closes the transport and checks
 * the virtual scanner and the trace. The destructor releases the scanner before the virtual
 * device.
 */
#include "cli/CliContext.h"

#include <chrono>
#include <iostream>

#include "base/DeviceInUseText.h"
#include "base/Localisation.h"
#include "base/Log.h"
#include "base/Product.h"
#include "cli/CliErrors.h"
#include "cli/CliFormat.h"
#include "platform/Clock.h"
#include "platform/DeviceBus.h"
#include "platform/Directories.h"
#include "platform/SettingsStore.h"
#include "sim/Model.h"

namespace {

constexpr std::chrono::milliseconds kReconnectInterval{1000};

}  // namespace

std::vector<std::string> CliContext::DefaultDeviceNames() {
  return {product::kDeviceNames.begin(), product::kDeviceNames.end()};
}

CliContext::~CliContext() {
  // The scanner object lets go of the device before the device goes.
  registration_.reset();
  scanner_.reset();
  // The global trace hook is detached only when this context attached one, and before the replay
  // it may hold is released.
  if (recorder_ || replay_) {
    trace::Attach(nullptr);
  }
  replay_.reset();
  virtual_.reset();
}

void CliContext::StartTrace() {
  if (!options_.replayFile.empty()) {
    // A replay answers in place of the device, so a virtual scanner or a recorder alongside it is
    // refused before anything is attached.
    if (options_.useVirtual || !options_.traceFile.empty()) {
      throw CliUsageError("--replay takes the place of a scanner: it goes with neither --virtual nor --trace");
    }
    try {
      replay_ = std::make_shared<trace::TraceReplay>(trace::ReadTraceFile(options_.replayFile));
    } catch (const trace::TraceFileError& error) {
      throw CliFailure(error.what());
    }
    trace::Attach(replay_);
    return;
  }
  // --trace-data is checked even without --trace, so a bad value fails at once.
  const auto mode = trace::DataModeFromName(options_.traceData);
  if (!mode) {
    throw CliUsageError("--trace-data: " + options_.traceData + " is not short, replay or full");
  }
  if (options_.traceFile.empty()) {
    return;
  }
  try {
    recorder_ = std::make_shared<trace::TraceRecorder>(options_.traceFile, *mode);
  } catch (const trace::TraceFileError& error) {
    throw CliFailure(error.what());
  }
  trace::Attach(recorder_);
}

void CliContext::Start() {
  // The same language as the desktop tool: the one of the user's locale.
  SetLocLanguage(UserDefaultLanguageId());
  auto& store = platform::SettingsStore::Instance();
  store.SetRegistryKey(product::kRegistryKey);
  store.SetProfileName(product::kProfileName);
  if (!options_.profile.empty()) {
    store.SetDirectory(options_.profile);
  }

  // With --log the log goes to the temporary directory and debug output is 1; otherwise the
  // settings decide both.
  int debugOutput = 0;
  if (options_.log) {
    SetLogFile(platform::directories::TemporaryDirectory() + "LumoTool.log");
    debugOutput = 1;
  } else {
    debugOutput = EnableLogFromSettings();
  }

  StartTrace();
  if (options_.useVirtual) {
    const auto model = sim::ModelFromName(options_.model);
    if (!model) {
      throw CliUsageError("--model: unknown model " + options_.model + " (5270A or 5290A)");
    }
    sim::VirtualScanner::Options virtualOptions;
    virtualOptions.model = *model;
    virtualOptions.stateFile = options_.stateFile;
    virtual_ = std::make_unique<sim::VirtualScanner>(virtualOptions);
    virtual_->Attach(platform::DeviceBus::Instance());
  }

  // Created last; it does not open a device until Scanner() is called.
  scanner_ = std::make_unique<CScannerLumo>();
  scanner_->SetDebugOutput(debugOutput);
  registration_ = std::make_unique<ScannerRegistration>(*scanner_);
}

sim::VirtualScanner& CliContext::VirtualDevice() {
  if (!virtual_) {
    throw CliUsageError("this command needs the virtual scanner (--virtual)");
  }
  return *virtual_;
}

CScannerLumo& CliContext::Scanner(int connectFlags) {
  if (connected_) {
    return *scanner_;
  }
  // The parameters are loaded once per context, even across reconnects, and Finish saves them only
  // when they were loaded.
  if (!settingsLoaded_) {
    scanner_->LoadSettings();
    settingsLoaded_ = true;
  }
  // The names are offered again on each attempt. A Connect result of 0 means no device opened; a
  // busy device is reported by its holder rather than as not found.
  scanner_->ClearDeviceNames();
  for (const std::string& name : options_.devices.empty() ? DefaultDeviceNames() : options_.devices) {
    scanner_->AddDeviceName(name);
  }
  if (scanner_->Connect(connectFlags) == 0) {
    if (const auto holder = scanner_->DeviceBusyHolder()) {
      throw CliFailure(DeviceInUseText(*holder));
    }
    throw CliFailure(LocText("No Devices Found."));
  }
  connected_ = true;
  return *scanner_;
}

void CliContext::Disconnect() {
  if (connected_) {
    scanner_->Close();
    connected_ = false;
  }
}

CScannerLumo& CliContext::Reconnect(int timeoutMs) {
  Disconnect();
  if (virtual_) {
    virtual_->WaitUntilOnline(std::chrono::milliseconds(timeoutMs));
  }
  // Only CliFailure is retried: after each failed attempt it sleeps kReconnectInterval and tries
  // again until Clock::Now reaches the deadline, then rethrows the last failure; other exceptions
  // pass straight out.
  const std::uint64_t deadline = platform::Clock::Now() + static_cast<std::uint64_t>(timeoutMs);
  for (;;) {
    try {
      return Scanner();
    } catch (const CliFailure&) {
      if (platform::Clock::Now() >= deadline) {
        throw;
      }
    }
    platform::Clock::Sleep(kReconnectInterval);
  }
}

void CliContext::Finish() {
  // A run that never connected never loaded the parameters, so nothing is saved for it.
  if (scanner_ && settingsLoaded_) {
    scanner_->SaveSettings();
  }
  Disconnect();
  if (virtual_) {
    // A change that cannot be kept is an error, not a silent loss.
    virtual_->Flush();
    if (options_.countCommands) {
      std::cerr << "virtual scanner: " << virtual_->CommandsServed() << " commands\n";
    }
  }
  if (recorder_) {
    try {
      recorder_->CheckWritten();
    } catch (const trace::TraceFileError& error) {
      throw CliFailure(error.what());
    }
    std::string line =
        "trace: " + std::to_string(recorder_->Commands()) + " commands written to " + recorder_->Path().string();
    if (virtual_) {
      line += " (the virtual scanner served " + std::to_string(virtual_->CommandsServed()) + ")";
    }
    cli::Progress(line);
  }
  if (replay_) {
    try {
      replay_->CheckComplete();
    } catch (const trace::ReplayMismatch& error) {
      throw CliFailure(std::string("replay: ") + error.what());
    }
  }
}
