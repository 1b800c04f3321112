// The feed adjustments: registration, double-feed detection, document
// sensor, the white-sheet light correction, and the main window's "All
// Adjustment" sequence. Each runs in the adjustment runner's model on a
// worker thread while the main thread prints the progress texts on stderr;
// the results follow on stdout (or as one JSON object with --json). What
// the runner window would show in a message box is printed on stderr and
// ends the command with exit 1.
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "adjust/AdjustmentRun.h"
#include "adjust/DocumentSensorAdjustment.h"
#include "adjust/DokotaiData.h"
#include "base/CMessageString.h"
#include "base/Localisation.h"
#include "base/WorkerJob.h"
#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CliJson.h"
#include "cli/CommandSet.h"
#include "link/CCmdError.h"
#include "platform/Clock.h"

namespace {

using cli::Json;

// Both fields are set by CLI11 while the command line is parsed. One instance is shared by every
// feed command: each command's --json flag binds to the same json field, and only the invoked
// subcommand's flags are applied. Only "all" binds clearCounters.
struct FeedOptions {
  bool json = false;
  bool clearCounters = false;
};

// The runner's host on the command line: message boxes become lines on
// stderr (and the command's error), the feed timer runs on the platform
// clock and is looked at by the feed loops themselves.
class CliHost : public AdjustmentRun::Host {
 public:
  // Runs on the worker thread, the one that executes AdjustmentRun::Run. The text is printed at
  // once and also kept, so that RunStep can read the last one on the main thread as the command's
  // error. This is why the vector is guarded by the mutex.
  void ShowMessage(const std::string& text) override {
    std::cerr << text << std::endl;
    const std::lock_guard lock(mutex_);
    messages_.push_back(text);
  }
  // The deadline is the clock's current value plus the period, added as is. A zero or negative
  // period is clamped to 0, so the next OnFeedPoll finds the timer already expired.
  void StartFeedTimer(int periodMs) override {
    const std::lock_guard lock(mutex_);
    deadline_ = platform::Clock::Now() + static_cast<std::uint64_t>(periodMs > 0 ? periodMs : 0);
    armed_ = true;
  }
  // Only disarms the timer. The old deadline stays, but it is ignored until StartFeedTimer arms
  // the timer again.
  void StopFeedTimer() override {
    const std::lock_guard lock(mutex_);
    armed_ = false;
  }
  // The timer is one-shot. It is disarmed before FeedTimerExpired is called, so each
  // StartFeedTimer leads to at most one expiry however often the feed loops poll. Nothing fires
  // unless a loop polls.
  void OnFeedPoll(AdjustmentRun& run) override {
    const std::lock_guard lock(mutex_);
    if (armed_ && platform::Clock::Now() >= deadline_) {
      armed_ = false;
      run.FeedTimerExpired();
    }
  }
  // Returns an empty string when no message box was shown. RunStep then falls back to a generic
  // "Adjustment failed." text.
  std::string LastMessage() const {
    const std::lock_guard lock(mutex_);
    return messages_.empty() ? std::string() : messages_.back();
  }

 private:
  // Declared mutable so that the const LastMessage can still lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  std::uint64_t deadline_ = 0;
  bool armed_ = false;
};

// What the command reports.
struct Report {
  // Merged into the top-level JSON object by Finish with update, so a key here overwrites a key
  // Finish set earlier that has the same name.
  Json json = Json::object();
  std::vector<std::string> lines;  // stdout, plain text
  // Already printed on stderr as it arrived. It is kept only for the "progress" array in JSON
  // output.
  std::vector<std::string> progress;
};

// One opening of the runner: flags or a routine, and the run number.
struct Step {
  AdjustmentRun::Flags flags;
  AdjustmentRun::CustomRoutine routine;
  // Zero means no "No.n: " prefix on the progress texts. The "all" sequence passes 1 to 3.
  int runNumber = 0;
};

// Runs one step like the runner window: the work on a worker thread, the
// progress texts printed as they are posted. True when it ended with 1.
using Finished = std::function<void(const AdjustmentRun&)>;

// Each call builds a fresh host and runner, so the messages and timer state of an earlier step
// cannot reach this one. The progress queue is cleared before the worker starts, so texts left
// over from an earlier job are not printed under this step. The finished callback is only called
// when the run's result is 1, after DrainJob has returned. Callers read the run's outcomes there,
// because the run is a local object that goes away when this function returns.
bool RunStep(CScanner& scanner, const Step& step, Report& report, std::string& error, const Finished& finished = {}) {
  CliHost host;
  AdjustmentRun run(scanner, host);
  run.SetFlags(step.flags);
  run.SetRunNumber(step.runNumber);
  if (step.routine) {
    run.SetCustomRoutine(step.routine);
  }
  scanner.ProgressQueue().Clear();
  std::size_t chunkTexts = 0;
  WorkerJob job(scanner.ProgressQueue());
  job.Start([&run] { run.Run(); });
  DrainJob(job, [&](const CMessage& message) {
    if (const auto* text = dynamic_cast<const CMessageString*>(&message)) {
      // The flash write reports every chunk: one line in 32 is enough.
      if (text->GetText().find("addres 0x") != std::string::npos && chunkTexts++ % 32 != 0) {
        return;
      }
      // For example, run number 2 gives "No.2: " in front of the text, both on stderr and in the
      // stored progress entry.
      const std::string number = step.runNumber != 0 ? "No." + std::to_string(step.runNumber) + ": " : "";
      std::cerr << number << text->GetText() << std::endl;
      report.progress.push_back(number + text->GetText());
    }
  });
  // Any result other than 1 counts as a failure. The last message box text becomes the error,
  // because the runner itself returns no text.
  if (run.Result() != 1) {
    error = host.LastMessage();
    if (error.empty()) {
      error = LocText("Adjustment failed.");
    }
    return false;
  }
  if (finished) {
    finished(run);
  }
  return true;
}

// ---- the steps and their results --------------------------------------------

void AddRegistration(CScanner& scanner, Report& report) {
  // The stored pair is read back from the scanner after the run. The casts read both fields as
  // signed 16-bit, so a field holding 0xFFFE is reported as -2.
  const vendor::ResistData stored = scanner.GetResistData(vendor::kResistSheet);
  const auto first = static_cast<std::int16_t>(stored.first);
  const auto second = static_cast<std::int16_t>(stored.second);
  report.json["resist"] = {{"first", int{first}}, {"second", int{second}}};
  report.lines.push_back("resist: first " + std::to_string(first) + ", second " + std::to_string(second));
}

void AddRegistrationEdges(const RegistOutcome& outcome, Report& report) {
  report.json["top-edge"] = outcome.topEdge;
  report.json["bottom-edge"] = outcome.bottomEdge;
  report.lines.push_back("edges: top " + std::to_string(outcome.topEdge) + ", bottom " +
                         std::to_string(outcome.bottomEdge) + " (lines at 300 dpi)");
}

void AddDfd(CScanner& scanner, const AdjustmentRun::DfdOutcome& outcome, Report& report) {
  const CMsgBuffer page = scanner.ReadDfdData();
  std::vector<int> values;
  // At most four values are read, from the first 8 bytes, and only while two full bytes remain. A
  // 5-byte page gives two values, and an empty page gives none.
  for (std::size_t offset = 0; offset + 1 < page.Size() && offset < 8; offset += 2) {
    values.push_back(page.GetU16(offset));
  }
  const int calibration = scanner.GetDfdCalValue();
  report.json["dfd-data"] = values;
  report.json["calibration-value"] = calibration;
  report.json["measured"] = outcome.measured;
  report.json["passes"] = outcome.passes;
  std::string line = "dfd data:";
  for (const int value : values) {
    line += " " + std::to_string(value);
  }
  report.lines.push_back(line);
  // The plural follows the count: 1 gives "after 1 pass", while 0 or 3 give "passes".
  report.lines.push_back("dfd calibration value: " + std::to_string(calibration) + ", measured " +
                         std::to_string(outcome.measured) + " after " + std::to_string(outcome.passes) +
                         (outcome.passes == 1 ? " pass" : " passes"));
}

void AddDocumentSensor(const DocumentSensorOutcome& outcome, Report& report) {
  // Copies the readings into plain ints, so the JSON array and the text line both show the same
  // numbers.
  std::vector<int> readings(outcome.readings.begin(), outcome.readings.end());
  report.json["document-sensor-readings"] = readings;
  report.json["document-sensor-value"] = outcome.value;
  std::string line = "document sensor readings:";
  for (const int reading : readings) {
    line += " " + std::to_string(reading);
  }
  report.lines.push_back(line);
  report.lines.push_back("document sensor value: " + std::to_string(outcome.value));
}

void AddWhiteSheet(const DokotaiOutcome& outcome, Report& report) {
  report.json["blocks"] = outcome.blocks;
  report.json["time-stamp"] = outcome.timeStamp;
  // The order is fixed: the smoothed file first, then the raw file, matching the text line below.
  report.json["files"] = std::vector<std::string>{outcome.smoothedFile.string(), outcome.rawFile.string()};
  report.lines.push_back("light correction: " + std::to_string(outcome.blocks) + " blocks, time stamp " +
                         std::to_string(outcome.timeStamp));
  report.lines.push_back("written: " + outcome.smoothedFile.string() + ", " + outcome.rawFile.string() +
                         "; adjust data area written and compared");
}

// After the adjust data write the scanner runs its boot program: restart it
// and open it again, as the main window's device-arrival wait does.
CScanner& RestartAfterAdjustData(CliContext& context) {
  std::cerr << "restarting the scanner" << std::endl;
  // Reselect comes before Reconnect. The reference returned by Reconnect replaces the earlier
  // scanner object, so later code must fetch the scanner from the context again rather than keep
  // an old reference. DocumentSensor in "all" does this.
  context.Scanner().Reselect();
  return context.Reconnect();
}

// ---- the commands -------------------------------------------------------------

using Sequence = std::function<bool(CliContext&, Report&, std::string&)>;

// In JSON mode one object is printed: command, result and error, then the report's keys, then the
// progress. In text mode "name: ok" appears only on success, because the error was already written
// on stderr. The report lines gathered before a failure are still printed, so a partly finished
// "all" shows its earlier results.
int Finish(const std::string& name, const FeedOptions& options, Report& report, const std::string* error) {
  if (options.json) {
    Json json = {{"command", name}, {"result", error == nullptr ? "ok" : "error"}};
    if (error != nullptr) {
      json["error"] = *error;
    }
    json.update(report.json);
    json["progress"] = report.progress;
    cli::PrintJson(std::cout, json);
  } else {
    if (error == nullptr) {
      std::cout << name << ": ok\n";
    }
    for (const std::string& line : report.lines) {
      std::cout << line << '\n';
    }
    std::cout.flush();
  }
  return error == nullptr ? kExitOk : kExitFailure;
}

// A sequence returning false has already filled error in RunStep. A CCmdError is turned into
// localised text, and a CliFailure's text is used as is. Any other exception leaves this function,
// and Finish is not called.
int RunSequence(CliContext& context, const std::string& name, const FeedOptions& options, const Sequence& sequence) {
  Report report;
  std::string error;
  try {
    if (sequence(context, report, error)) {
      return Finish(name, options, report, nullptr);
    }
  } catch (const CCmdError& failure) {
    error = LocText(failure.GetErrorText());
    std::cerr << error << std::endl;
  } catch (const CliFailure& failure) {
    error = failure.what();
    std::cerr << error << std::endl;
  }
  return Finish(name, options, report, &error);
}

// Edges come from the runner's outcome, and only when it holds a registration result. The resist
// pair is read from the scanner afterwards, so a failed step reports neither.
bool Registration(CliContext& context, Report& report, std::string& error, int runNumber) {
  CScanner& scanner = context.Scanner();
  Step step;
  step.runNumber = runNumber;
  step.flags.connectionCheckB = true;
  step.flags.registration = true;
  const auto edges = [&report](const AdjustmentRun& run) {
    if (run.Registration()) {
      AddRegistrationEdges(*run.Registration(), report);
    }
  };
  if (!RunStep(scanner, step, report, error, edges)) {
    return false;
  }
  AddRegistration(scanner, report);
  return true;
}

bool WhiteSheet(CliContext& context, Report& report, std::string& error, int runNumber) {
  DokotaiOutcome outcome;
  Step step;
  step.runNumber = runNumber;
  // The routine runs on the worker thread and writes into the caller's outcome by reference. The
  // outcome is only read after RunStep has returned.
  step.routine = [&outcome](CScanner& scanner) {
    scanner.ShowStatus(LocText("Wait!\nA minute to complete for Light Adjustment."));
    outcome = BuildDokotaiData(scanner, MeasureWhiteSheet);
  };
  if (!RunStep(context.Scanner(), step, report, error)) {
    return false;
  }
  AddWhiteSheet(outcome, report);
  // The scanner is restarted only when blocks were built, which is the case where the adjust data
  // area was written. With zero blocks the scanner is left running.
  if (outcome.blocks > 0) {
    RestartAfterAdjustData(context);
  }
  return true;
}

bool DocumentSensor(CliContext& context, Report& report, std::string& error, int runNumber) {
  DocumentSensorOutcome outcome;
  Step step;
  step.runNumber = runNumber;
  // As in WhiteSheet, the outcome is filled on the worker and read only after RunStep succeeds.
  step.routine = [&outcome](CScanner& scanner) { outcome = DocumentSensorAdjustment(scanner); };
  if (!RunStep(context.Scanner(), step, report, error)) {
    return false;
  }
  AddDocumentSensor(outcome, report);
  return true;
}

void RegisterFeedAdjustCommands(CommandSet& commands) {
  CliContext& context = commands.Context();
  // Held by shared_ptr because the command lambdas and CLI11's flag bindings keep using it after
  // this function returns.
  auto options = std::make_shared<FeedOptions>();
  CLI::App* adjust = commands.App().get_subcommand("adjust");

  // commands and context are captured by reference, so both must outlive every registered command.
  // fullName, such as "adjust registration", is the name printed in the output and in the JSON
  // "command" key.
  const auto add = [&commands, &context, options, adjust](const std::string& name, const std::string& description,
                                                          Sequence sequence) {
    const std::string fullName = "adjust " + name;
    CLI::App* command = commands.Add(
        name, description,
        [&context, options, fullName, sequence] { return RunSequence(context, fullName, *options, sequence); }, adjust);
    command->add_flag("--json", options->json, "Print the result as one JSON object");
    return command;
  };

  add("registration",
      "The registration adjustment: feeds a sheet, finds its top and bottom edges and stores the resist pair",
      [](CliContext& c, Report& report, std::string& error) { return Registration(c, report, error, 0); });
  add("dfd",
      "The double-feed (ultrasonic) adjustment: calibrates the sensor on a fed sheet, then the decision target "
      "on further sheets",
      [](CliContext& c, Report& report, std::string& error) {
        CScanner& scanner = c.Scanner();
        Step step;
        step.flags.doubleFeed = true;
        AdjustmentRun::DfdOutcome dfd;
        // The outcome is copied out inside the callback, because the runner no longer exists once
        // RunStep returns.
        if (!RunStep(scanner, step, report, error, [&dfd](const AdjustmentRun& run) { dfd = run.Dfd(); })) {
          return false;
        }
        AddDfd(scanner, dfd, report);
        return true;
      });
  add("document-sensor", "The document sensor adjustment: ten readings with no paper, stored as the feed sensor value",
      [](CliContext& c, Report& report, std::string& error) { return DocumentSensor(c, report, error, 0); });
  add("white-sheet",
      "The white-sheet light correction: measures a fed white calibration sheet, writes Dokotai.dat and "
      "DokotaiRaw.dat and stores the correction data in the scanner",
      [](CliContext& c, Report& report, std::string& error) { return WhiteSheet(c, report, error, 0); });
  // The steps run in order, and the || chain stops at the first failure. If the white-sheet step
  // fails, the document sensor step never runs, and the report keeps the registration results.
  CLI::App* all = add("all",
                      "The main window's All Adjustment: registration, white-sheet light correction and document "
                      "sensor adjustment, numbered No.1 to No.3",
                      [options](CliContext& c, Report& report, std::string& error) {
                        if (!Registration(c, report, error, 1) || !WhiteSheet(c, report, error, 2) ||
                            !DocumentSensor(c, report, error, 3)) {
                          return false;
                        }
                        if (options->clearCounters) {
                          // A separate opening of the runner with only the clearCounters flag set.
                          // It has no run number, so its progress texts get no prefix.
                          Step step;
                          step.flags.clearCounters = true;
                          if (!RunStep(c.Scanner(), step, report, error)) {
                            return false;
                          }
                          report.lines.push_back("counters cleared");
                        }
                        std::cerr << LocText("Completed") << std::endl;
                        return true;
                      });
  all->add_flag("--clear-counters", options->clearCounters,
                "Clear the service counters at the end, as the FACTORY level does");
}

const CommandGroup kFeedAdjustCommands(51, RegisterFeedAdjustCommands);

}  // namespace
