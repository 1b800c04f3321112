// The live monitors on the command line: the AD converter, the ultrasonic
// page, the paper-path sensors and the image sensor's lines, one CSV row per
// reading. They run for --count readings or until Ctrl-C; either way the
// reading in progress is finished and both motors are stopped before the
// program ends, so the scanner is left at rest.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "base/CSumBuf.h"
#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CommandSet.h"
#include "link/CCmdError.h"
#include "link/VendorCommands.h"
#include "monitoring/AdAverager.h"
#include "monitoring/MonitorRows.h"
#include "monitoring/SensorMonitorFrame.h"
#include "platform/Clock.h"
#include "scanner/Capture.h"

namespace {

// A run of failed readings this long ends the monitor with the last error.
constexpr int kMaxFailedReadings = 10;
constexpr int kSleepSliceMs = 20;
// The sensor monitor's capture settings: line order and the white read
// option. Its lines are captured at 300 or 600 dpi only (the capture refuses
// the others), 300 when the current resolution is neither.
constexpr int kResolutions[] = {300, 600};
constexpr int kReplacementResolution = 300;
constexpr std::uint8_t kLineOrder = 16;
constexpr int kOptionWhite = 253;

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int /*signal*/) {
  interrupted.store(true);
}

// Ctrl-C (and a plain kill) only sets a flag while a monitor runs: the
// command in progress completes and the loop ends at its next check.
class InterruptGuard {
 public:
  InterruptGuard() {
    interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
  }
  ~InterruptGuard() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

struct MonitorArguments {
  int count = 0;
  int intervalMs = 100;
  int average = 1;
  int dpi = 0;
  bool gray = false;
  bool colour = false;
};

template <class Action>
void BestEffort(Action&& action) {
  try {
    action();
  } catch (const CCmdError&) {
    // The scanner is gone or refuses; nothing more can be done from here.
  }
}

// Both motors stopped, the separation motor's jog as well.
void LeaveAtRest(CScanner& scanner) {
  BestEffort([&] { scanner.DriveMainMotor(0, false, false); });
  BestEffort([&] { scanner.DrivePickMotor(0, false, false); });
  BestEffort([&] { scanner.MovePickMotor(false, 0, 0, false); });
}

// Sleeps for the interval on the platform clock, in short slices so that
// Ctrl-C ends the wait at once.
void WaitInterval(int intervalMs) {
  for (int left = intervalMs; left > 0 && !interrupted.load(); left -= kSleepSliceMs) {
    platform::Clock::Sleep(std::chrono::milliseconds{std::min(left, kSleepSliceMs)});
  }
}

// Reads one row: the row, or nothing when the reading is to be skipped.
using ReadRow = std::function<std::optional<std::string>(std::uint64_t reading, std::uint64_t timeMs)>;

int RunMonitor(CScanner& scanner, const MonitorArguments& arguments, const std::string& header, const ReadRow& read) {
  const InterruptGuard guard;
  std::cout << header << std::endl;
  const std::uint64_t started = platform::Clock::Now();
  std::uint64_t printed = 0;
  int failures = 0;
  std::optional<CCmdError> lastError;
  const auto limit = static_cast<std::uint64_t>(arguments.count);
  while ((limit == 0 || printed < limit) && !interrupted.load()) {
    std::optional<std::string> row;
    try {
      row = read(printed + 1, platform::Clock::Now() - started);
    } catch (const CCmdError& error) {
      std::cerr << "monitor: reading failed: " << error.GetErrorText() << '\n';
      lastError = error;
    }
    if (row) {
      std::cout << *row << std::endl;
      ++printed;
      failures = 0;
    } else if (++failures >= kMaxFailedReadings) {
      LeaveAtRest(scanner);
      if (lastError) {
        throw *lastError;
      }
      std::cerr << "monitor: " << kMaxFailedReadings << " readings in a row were unusable\n";
      return kExitFailure;
    }
    if (limit == 0 || printed < limit) {
      WaitInterval(arguments.intervalMs);
    }
  }
  LeaveAtRest(scanner);
  if (interrupted.load()) {
    std::cerr << "monitor: stopped after " << printed << " readings\n";
  }
  return kExitOk;
}

int MonitorAd(CliContext& context, const MonitorArguments& arguments) {
  CScanner& scanner = context.Scanner();
  auto averager = std::make_shared<AdAverager>();
  if (!averager->SetCount(arguments.average)) {
    throw CliUsageError("--average: 1..30");
  }
  return RunMonitor(scanner, arguments, monitor_rows::AdHeader(),
                    [&scanner, averager](std::uint64_t reading, std::uint64_t timeMs) -> std::optional<std::string> {
                      const CMsgBuffer data = scanner.ReadAdData();
                      if (!averager->Add(data.Bytes())) {
                        std::cerr << "monitor: short AD reading (" << data.Size() << " bytes) skipped\n";
                        return std::nullopt;
                      }
                      return monitor_rows::AdRow(reading, timeMs, *averager->Averages());
                    });
}

int MonitorUss(CliContext& context, const MonitorArguments& arguments) {
  CScanner& scanner = context.Scanner();
  return RunMonitor(scanner, arguments, monitor_rows::UssHeader(),
                    [&scanner](std::uint64_t reading, std::uint64_t timeMs) -> std::optional<std::string> {
                      const CMsgBuffer page = scanner.ReadUltrasonicData();
                      const auto values = monitor_rows::DecodeUss(page.Bytes());
                      if (!values) {
                        std::cerr << "monitor: short ultrasonic page (" << page.Size() << " bytes) skipped\n";
                        return std::nullopt;
                      }
                      return monitor_rows::UssRow(reading, timeMs, *values);
                    });
}

int MonitorSensors(CliContext& context, const MonitorArguments& arguments) {
  CScanner& scanner = context.Scanner();
  return RunMonitor(scanner, arguments, monitor_rows::SensorsHeader(),
                    [&scanner](std::uint64_t reading, std::uint64_t timeMs) -> std::optional<std::string> {
                      return monitor_rows::SensorsRow(reading, timeMs, scanner.GetSensorStatus());
                    });
}

// The sensor monitor's capture: duplex in line order at the chosen
// resolution, gray or colour, with the stored LED values.
int MonitorLines(CliContext& context, const MonitorArguments& arguments) {
  if (arguments.dpi != 0 &&
      std::find(std::begin(kResolutions), std::end(kResolutions), arguments.dpi) == std::end(kResolutions)) {
    throw CliUsageError("--dpi: 300 or 600");
  }
  CScanner& scanner = context.Scanner();
  bool colour = false;
  {
    const auto lock = scanner.LockSettings();
    scanner.activeLeds = scanner.storedLeds;
    int dpi = arguments.dpi != 0 ? arguments.dpi : scanner.xResolution;
    if (std::find(std::begin(kResolutions), std::end(kResolutions), dpi) == std::end(kResolutions)) {
      dpi = kReplacementResolution;
    }
    colour = arguments.colour || (!arguments.gray && scanner.samplesPerPixel == 3);
    scanner.xResolution = static_cast<std::uint16_t>(dpi);
    scanner.samplesPerPixel = colour ? 3 : 1;
    scanner.rgbValue = kLineOrder;
    scanner.scanningSide = 1;
    scanner.scanOption = kOptionWhite;
  }
  return RunMonitor(scanner, arguments, monitor_rows::LinesHeader(colour),
                    [&scanner, colour](std::uint64_t reading, std::uint64_t timeMs) -> std::optional<std::string> {
                      CSumBuf line;
                      CaptureRawLines(scanner, line);
                      if (line.IsEmpty()) {
                        std::cerr << "monitor: empty capture skipped\n";
                        return std::nullopt;
                      }
                      return monitor_rows::LinesRow(reading, timeMs, SplitCapture(line, colour ? 3 : 1, kLineOrder));
                    });
}

CLI::App* AddMonitor(CommandSet& commands, CLI::App* group, const std::string& name, const std::string& description,
                     const std::shared_ptr<MonitorArguments>& arguments,
                     int (*run)(CliContext&, const MonitorArguments&)) {
  CliContext& context = commands.Context();
  CLI::App* command = commands.Add(
      name, description, [&context, arguments, run] { return run(context, *arguments); }, group);
  command->add_option("--count", arguments->count, "Stop after N readings (default: until Ctrl-C)")
      ->check(CLI::Range(1, 1000000));
  command->add_option("--interval", arguments->intervalMs, "Milliseconds between readings (default 100)")
      ->check(CLI::Range(10, 60000));
  return command;
}

void RegisterMonitorCommands(CommandSet& commands) {
  CLI::App* monitor = commands.AddGroup(
      "monitor", "Print live readings as CSV, one row per reading (Ctrl-C stops and leaves the motors stopped)");

  auto ad = std::make_shared<MonitorArguments>();
  AddMonitor(commands, monitor, "ad", "The 16 AD converter channels, averaged over the last N readings", ad, MonitorAd)
      ->add_option("--average", ad->average, "Readings averaged per channel, 1..30 (default 1)")
      ->check(CLI::Range(1, 30));

  AddMonitor(commands, monitor, "uss", "The ultrasonic sensor: level, noise, level through paper and the flags",
             std::make_shared<MonitorArguments>(), MonitorUss);
  AddMonitor(commands, monitor, "sensors", "The paper-path sensors' status word and its seven sensor bits",
             std::make_shared<MonitorArguments>(), MonitorSensors);

  auto lines = std::make_shared<MonitorArguments>();
  CLI::App* linesCommand =
      AddMonitor(commands, monitor, "lines", "The image sensors: maximum, minimum and average of each captured line",
                 lines, MonitorLines);
  linesCommand->add_option("--dpi", lines->dpi, "300 or 600 (default: the current, else 300)");
  auto* gray = linesCommand->add_flag("--gray", lines->gray, "Capture in gray");
  linesCommand->add_flag("--color", lines->colour, "Capture in colour")->excludes(gray);
}

}  // namespace

const CommandGroup kMonitorCommands(27, RegisterMonitorCommands);
