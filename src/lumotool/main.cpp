// lumotool: the desktop service tool for the MX-5270A and MX-5290A scanners.
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/AccessCodeCommand.h"
#include "app/StartUpOptions.h"
#include "checkwizard/CheckWizard.h"
#include "kit/Prompter.h"
#include "kit/QtPrompter.h"
#include "link/TraceRecorder.h"
#include "lumotool/CLumoToolApp.h"
#include "platform/DeviceBus.h"
#include "platform/Directories.h"
#include "platform/SettingsStore.h"
#include "sim/Model.h"
#include "sim/StateFile.h"
#include "sim/VirtualScanner.h"
#include "ui/AppIcon.h"
#include "ui/DesktopStartUpWindows.h"

namespace {

// Exit statuses: 0 after help or a run that did not end in NoScanner, 1 when no scanner was
// connected or an exception reached main, 2 for a command-line mistake.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Keeps what is typed on a terminal from being shown while it lives.
class HiddenTerminalInput {
 public:
  // Echo is turned off only when standard input is a terminal whose settings could be read.
  // TCSAFLUSH also throws away input typed but not yet read, so nothing typed earlier is taken as
  // the code.
  HiddenTerminalInput() {
    if (::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
      active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
  }
  // Restores the saved settings only if they were changed. The newline goes to stderr because the
  // operator's Enter was not echoed, so later output would otherwise continue the prompt line.
  ~HiddenTerminalInput() {
    if (active_) {
      ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
      std::cerr << '\n';
    }
  }
  // A copy would restore the terminal a second time from its own saved settings.
  HiddenTerminalInput(const HiddenTerminalInput&) = delete;
  HiddenTerminalInput& operator=(const HiddenTerminalInput&) = delete;
  bool IsTerminal() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

// The prompt is shown only on a terminal, so piped input gives clean output.
// SetAccessCodeCommand's status becomes the process exit status.
int SetAccessCode(const std::string& level) {
  HiddenTerminalInput hidden;
  if (hidden.IsTerminal()) {
    std::cerr << "New access code for " << level << ": " << std::flush;
  }
  return SetAccessCodeCommand(level, std::cin, std::cout, std::cerr);
}

int RunTool(const StartUpOptions& options) {
  // The window system takes its own options from what is left.
  std::vector<std::string> qtArguments = options.remaining;
  std::vector<char*> qtArgv;
  for (std::string& argument : qtArguments) {
    qtArgv.push_back(argument.data());
  }
  qtArgv.push_back(nullptr);
  int qtArgc = static_cast<int>(qtArguments.size());
  QApplication application(qtArgc, qtArgv.data());
  // Any argument still listed after the program name at index 0 is one the window system did not
  // take, so the run stops with the usage status before anything is opened.
  if (application.arguments().size() > 1) {
    std::cerr << "lumotool: unknown argument " << application.arguments().at(1).toStdString() << '\n' << StartUpUsage();
    return kExitUsage;
  }
  application.setWindowIcon(ui::ApplicationIcon());

  kit::QtPrompter prompter;
  kit::PrompterScope prompterScope(prompter);

  // The virtual scanner outlives the application's scanner object.
  std::unique_ptr<sim::VirtualScanner> virtualScanner;
  if (options.useVirtual) {
    // An unknown model name stops the run before anything is attached to the device bus.
    const auto model = sim::ModelFromName(options.model);
    if (!model) {
      std::cerr << "lumotool: unknown model " << options.model << " (5270A or 5290A)\n";
      return kExitUsage;
    }
    sim::VirtualScanner::Options virtualOptions;
    virtualOptions.model = *model;
    virtualOptions.stateFile = options.stateFile;
    virtualScanner = std::make_unique<sim::VirtualScanner>(virtualOptions);
    virtualScanner->Attach(platform::DeviceBus::Instance());
  }

  // The recorder is attached before the scanner object exists and taken
  // off after it is gone.
  std::shared_ptr<trace::TraceRecorder> recorder;
  if (!options.traceFile.empty()) {
    recorder = std::make_shared<trace::TraceRecorder>(options.traceFile, *trace::DataModeFromName(options.traceData));
    trace::Attach(recorder);
  }
  // Locals are destroyed in reverse order, so `app` goes first, then this guard detaches the
  // recorder, then the recorder itself is released. The guard also runs when an exception leaves
  // the function.
  struct DetachTrace {
    bool attached;
    ~DetachTrace() {
      if (attached) {
        trace::Attach(nullptr);
      }
    }
  } detachTrace{recorder != nullptr};

  CLumoToolApp app;
  DesktopStartUpWindows windows;
  // Run returns only when the run mode's window has closed or the run ended early. The virtual
  // state is flushed and the trace checked only after that.
  const CLumoToolApp::Outcome outcome = app.Run(windows, platform::directories::ProgramPath());
  if (virtualScanner) {
    // A change that cannot be kept is reported (StateFileError, below).
    virtualScanner->Flush();
  }
  if (recorder) {
    recorder->CheckWritten();
    std::cerr << "lumotool: trace: " << recorder->Commands() << " commands written to " << options.traceFile << '\n';
  }
  // Only NoScanner counts as a failure; a cancelled access code still exits with 0.
  return outcome == CLumoToolApp::Outcome::NoScanner ? kExitFailure : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  StartUpOptions options;
  try {
    options = ParseStartUpOptions(std::vector<std::string>(argv, argv + argc));
  } catch (const StartUpUsageError& error) {
    std::cerr << "lumotool: " << error.what() << '\n' << StartUpUsage();
    return kExitUsage;
  }
  if (options.help) {
    std::cout << StartUpUsage();
    return kExitOk;
  }
  // The profile directory is set before either branch, so setting an access code and a normal run
  // use the same settings location.
  if (!options.profile.empty()) {
    platform::SettingsStore::Instance().SetDirectory(options.profile);
  }
  checkwizard::SetCheckSettingsOption(options.checkSettings);
  try {
    if (options.setAccessCodeLevel) {
      // `remaining` still holds the program name, so more than one entry means another argument
      // was given.
      if (options.remaining.size() > 1 || options.useVirtual) {
        std::cerr << "lumotool: --set-access-code takes no other options than --profile\n" << StartUpUsage();
        return kExitUsage;
      }
      return SetAccessCode(*options.setAccessCodeLevel);
    }
    return RunTool(options);
  } catch (const sim::StateFileError& error) {
    std::cerr << "lumotool: virtual scanner: " << error.what() << '\n';
  } catch (const std::exception& error) {
    std::cerr << "lumotool: " << error.what() << '\n';
  }
  return kExitFailure;
}
