// The sensor adjustments, the sensor connection check and the motor check.
// Each runs on a worker thread while the main thread prints the scanner's
// progress texts (stderr) as they are posted; the adjusted values follow on
// stdout, in plain text or, with --json, as one JSON object for
// production-line scripts.
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adjust/AdjustmentCheck.h"
#include "adjust/AdjustmentRecord.h"
#include "adjust/BitAdjustment.h"
#include "adjust/FlashSave.h"
#include "adjust/LampAdjustment.h"
#include "adjust/LedAdjustment.h"
#include "adjust/LevelMeasurement.h"
#include "adjust/OffsetGainAdjustment.h"
#include "adjust/SensorAdjustment.h"
#include "adjust/SensorConnection.h"
#include "adjust/ShadingBuffers.h"
#include "base/CMessageString.h"
#include "base/Localisation.h"
#include "base/WorkerJob.h"
#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CliJson.h"
#include "cli/CommandSet.h"
#include "link/CCmdError.h"
#include "scanner/MotorCheck.h"
#ifdef LUMO_HAVE_REPORT
#include "report/AdjustmentReport.h"
#endif

namespace {

// ---- options and results ---------------------------------------------------

struct AdjustOptions {
  // One AdjustOptions is shared by every command of this file (see RegisterAdjustCommands); the
  // parser writes into it, so these are the values a command sees when an option is absent.
  int dpi = 600;
  std::string mode = "gray";
  bool json = false;
  bool saveToFlash = false;
  std::string reportFolder;  // --report: write the adjustment report there
};

// Both spellings that --mode accepts count as colour; anything else, including the default "gray",
// is gray.
bool IsColourMode(const std::string& mode) {
  return mode == "colour" || mode == "color";
}

// What one side ended with.
struct SideValues {
  // Gain and offset of the side's channel in the record that ValuesOf chose.
  int gain = 0;
  int offset = 0;
  std::vector<int> leds;        // group 1 red, green, blue
  // Left empty for the Active source, which makes both PrintSide and SideJson leave out led2.
  std::vector<int> secondLeds;  // group 2, when the operation sets it
  // Set by TakeShadingWhite or TakeMeasuredWhite; while false, no white range is printed.
  bool hasWhite = false;
  unsigned whiteMin = 0;  // dark-corrected white level
  unsigned whiteMax = 0;
};

// Everything a run leaves for Report; filled on the worker thread and read on the main thread
// after RunWithProgress has drained the job.
struct Outcome {
  std::vector<std::string> progress;
  // Stays false for operations that take no values (check connection, motor-check), which then
  // print no front or back line.
  bool hasValues = false;
  SideValues front;
  SideValues back;
  std::optional<AdjustmentCheck> check;  // the levels against their bands, when measured
  bool savedToFlash = false;
  std::string notSaved;                    // why --save-to-flash did not save
  std::optional<AdjustmentRecord> record;  // --report: what the run found
  std::string reportPath;                  // the report written, if one was
};

// Chooses where ValuesOf reads: the iterative adjustments leave their results in the adjusted
// record, the lamp adjustment in the active one.
enum class ValueSource {
  Adjusted,  // records 1 and the stored LED groups (the iterative adjustments)
  Active,    // the active records and LED groups (the lamp adjustment)
};

// Front reads channel 0 and back reads channel 1 of the chosen record. Only the Adjusted source
// also fills the second LED group, from the opposite-colour entries of the stored group.
SideValues ValuesOf(const CScanner& scanner, Side side, ValueSource source) {
  const std::size_t record = source == ValueSource::Adjusted ? kRecordAdjusted : kRecordActive;
  const std::size_t channel = side == kFront ? kChannel0 : kChannel1;
  const tagLEDGROUP& leds = source == ValueSource::Adjusted ? scanner.storedLeds[side] : scanner.activeLeds[side];
  SideValues values;
  values.gain = scanner.gain[record][channel];
  values.offset = scanner.offset[record][channel];
  values.leds = {leds[kLedRed], leds[kLedGreen], leds[kLedBlue]};
  if (source == ValueSource::Adjusted) {
    values.secondLeds = {leds[kLedOppositeRed], leds[kLedOppositeGreen], leds[kLedOppositeBlue]};
  }
  return values;
}

// Marks the outcome as having values, so that Report prints and serialises both sides.
void TakeValues(Outcome& outcome, const CScanner& scanner, ValueSource source) {
  outcome.hasValues = true;
  outcome.front = ValuesOf(scanner, kFront, source);
  outcome.back = ValuesOf(scanner, kBack, source);
}

// The dark-corrected white line that the bit adjustment left, per side.
void TakeShadingWhite(Outcome& outcome, CScanner& scanner) {
  // Colour uses three shading planes and gray uses one. Each plane's buffer is split into a front
  // half and a back half, and the range spans all planes. The minimum starts from an empty
  // CSumBuf's minimum and the maximum from 0.
  const int planes = scanner.samplesPerPixel == 3 ? 3 : 1;
  static constexpr ShadingBuffer kPlanes[] = {kShadingPlane1, kShadingPlane2, kShadingPlane3};
  outcome.front.hasWhite = outcome.back.hasWhite = true;
  outcome.front.whiteMin = outcome.back.whiteMin = CSumBuf().GetMin();
  for (int plane = 0; plane < planes; ++plane) {
    CSumBuf front;
    CSumBuf back;
    scanner.SumBuffer(kPlanes[plane]).SplitHalves(front, back);
    outcome.front.whiteMin = std::min(outcome.front.whiteMin, front.GetMin());
    outcome.front.whiteMax = std::max(outcome.front.whiteMax, front.GetMax());
    outcome.back.whiteMin = std::min(outcome.back.whiteMin, back.GetMin());
    outcome.back.whiteMax = std::max(outcome.back.whiteMax, back.GetMax());
  }
}

// A white measurement with the adjusted values, per side: the level the
// lamp adjustment aimed at ("GainTarget").
SidePair TakeMeasuredWhite(Outcome& outcome, CScanner& scanner) {
  // Both bounds of each side's white are the one measured level, so the range prints as a single
  // value, for example 200..200.
  const MeasuredLevels levels = MeasureLevels(scanner, LevelType::Current);
  outcome.front.hasWhite = outcome.back.hasWhite = true;
  outcome.front.whiteMin = outcome.front.whiteMax = levels.level.front;
  outcome.back.whiteMin = outcome.back.whiteMax = levels.level.back;
  return levels.level;
}

// --save-to-flash: keeps the values in the scanner, unless the check found
// the levels outside their bands (a railed result is not worth keeping).
void SaveIfAsked(const AdjustOptions& options, Outcome& outcome, CScanner& scanner, ValueSource source) {
  if (!options.saveToFlash) {
    return;
  }
  // Without a check (adjust led, adjust gain-offset) there is no band to fail, so the values are
  // saved whenever --save-to-flash is given.
  if (outcome.check && !outcome.check->Ok()) {
    outcome.notSaved = "the levels are outside their bands";
    return;
  }
  // The iterative adjustments leave their values in the adjusted record, so those are made active
  // before the flash save; the lamp adjustment's values are active already.
  if (source == ValueSource::Adjusted) {
    ActivateAdjustedValues(scanner);
  }
  SaveAdjustmentToFlash(scanner);
  outcome.savedToFlash = true;
}

// ---- running on a worker thread -------------------------------------------

// Runs `work` on a worker thread and prints every progress text as it is
// posted until the worker is done; the worker's error is rethrown here.
void RunWithProgress(CScanner& scanner, const std::function<void()>& work, Outcome& outcome) {
  // Emptied first, so that texts a previous command left in the queue (in a batch, for instance)
  // are not printed as this one's.
  scanner.ProgressQueue().Clear();
  WorkerJob job(scanner.ProgressQueue());
  job.Start(work);
  DrainJob(job, [&outcome](const CMessage& message) {
    // Only string messages count as progress texts; any other message kind is drained and dropped.
    // Each text goes to stderr at once and is kept for the JSON progress array.
    if (const auto* text = dynamic_cast<const CMessageString*>(&message)) {
      std::cerr << text->GetText() << std::endl;
      outcome.progress.push_back(text->GetText());
    }
  });
}

// ---- printing ---------------------------------------------------------------

void PrintSide(std::ostream& out, const char* name, const SideValues& values) {
  // Reads three entries of leds, which ValuesOf always fills.
  out << name << ": gain " << values.gain << ", offset " << values.offset << ", led " << values.leds[0] << ' '
      << values.leds[1] << ' ' << values.leds[2];
  if (!values.secondLeds.empty()) {
    out << ", led2 " << values.secondLeds[0] << ' ' << values.secondLeds[1] << ' ' << values.secondLeds[2];
  }
  if (values.hasWhite) {
    out << ", white " << values.whiteMin << ".." << values.whiteMax;
  }
  out << '\n';
}

// The same fields as PrintSide, with led2 and the white range present only when set.
cli::Json SideJson(const SideValues& values) {
  cli::Json side = {{"gain", values.gain}, {"offset", values.offset}, {"led", values.leds}};
  if (!values.secondLeds.empty()) {
    side["led2"] = values.secondLeds;
  }
  if (values.hasWhite) {
    side["white-min"] = values.whiteMin;
    side["white-max"] = values.whiteMax;
  }
  return side;
}

// Copied into each handler. usesImageSettings decides whether --dpi and --mode exist and whether
// they are reported.
struct CommandInfo {
  std::string name;  // "adjust sensors"
  bool usesImageSettings = true;
  // Empty for the operations without --report.
  std::optional<AdjustmentRecord::Kind> report;  // the operations that offer --report
};

// Warnings exist only where the operation ran a check.
std::vector<std::string> Warnings(const Outcome& outcome) {
  return outcome.check ? DescribeWarnings(*outcome.check) : std::vector<std::string>{};
}

// An error hides the warnings and makes the result "error". Otherwise the result is "warning" when
// the check described any, else "ok", and the exit code follows the same three cases.
int Report(const CommandInfo& command, const AdjustOptions& options, const Outcome& outcome, const std::string* error) {
  const std::vector<std::string> warnings = error == nullptr ? Warnings(outcome) : std::vector<std::string>{};
  const char* result = error != nullptr ? "error" : (warnings.empty() ? "ok" : "warning");
  // With --json even an error goes to stdout inside the object, so a script reads exactly one
  // object in every case.
  if (options.json) {
    cli::Json json = {{"command", command.name}, {"result", result}};
    if (error != nullptr) {
      json["error"] = *error;
    }
    if (!warnings.empty()) {
      json["warnings"] = warnings;
    }
    if (options.saveToFlash) {
      json["saved-to-flash"] = outcome.savedToFlash;
    }
    if (!outcome.reportPath.empty()) {
      json["report"] = outcome.reportPath;
    }
    if (command.usesImageSettings) {
      json["resolution"] = options.dpi;
      json["mode"] = IsColourMode(options.mode) ? "colour" : "gray";
    }
    if (outcome.hasValues) {
      json["front"] = SideJson(outcome.front);
      json["back"] = SideJson(outcome.back);
    }
    json["progress"] = outcome.progress;
    cli::PrintJson(std::cout, json);
  } else if (error != nullptr) {
    std::cerr << *error << std::endl;
  } else {
    std::cout << command.name << ": " << result << '\n';
    for (const std::string& warning : warnings) {
      std::cout << "warning: " << warning << '\n';
    }
    // Resolution and mode are printed from the options, not read back from the scanner.
    if (command.usesImageSettings) {
      std::cout << "resolution: " << options.dpi << " dpi, " << (IsColourMode(options.mode) ? "colour" : "gray")
                << '\n';
    }
    if (outcome.hasValues) {
      PrintSide(std::cout, "front", outcome.front);
      PrintSide(std::cout, "back", outcome.back);
    }
    if (outcome.savedToFlash) {
      std::cout << "saved to flash\n";
    } else if (!outcome.notSaved.empty()) {
      std::cout << "not saved to flash: " << outcome.notSaved << '\n';
    }
  }
  if (error != nullptr) {
    return kExitFailure;
  }
  return warnings.empty() ? kExitOk : kExitWarning;
}

// The scan settings the adjustments start from: the chosen resolution and
// colour mode in line order.
void ApplyImageSettings(CScanner& scanner, const AdjustOptions& options) {
  // Every adjustment command with image settings calls this before its operation. It therefore
  // starts from 600 dpi gray unless told otherwise, whatever an earlier command on the same
  // scanner object set.
  const bool colour = IsColourMode(options.mode);
  scanner.xResolution = static_cast<std::uint16_t>(options.dpi);
  scanner.yResolution = static_cast<std::uint16_t>(options.dpi);
  scanner.samplesPerPixel = colour ? 3 : 1;
  scanner.composition = colour ? 5 : 2;
  scanner.rgbValue = 16;
}

using Operation = std::function<void(CScanner&, Outcome&)>;

// --report: the lines before the run, the operation, then what it left
// (also when it failed, with its error), on the worker thread.
Operation Recorded(const CommandInfo& command, const Operation& operation) {
  // Command and operation are copied into the closure. The record is created inside outcome, so it
  // survives when the operation throws and WriteReport still finds it.
  return [command, operation](CScanner& scanner, Outcome& outcome) {
    AdjustmentRecord& record = outcome.record.emplace();
    record.kind = *command.report;
    record.operation = command.name;
    BeginAdjustmentRecord(scanner, record);
    try {
      operation(scanner, outcome);
    } catch (const CCmdError& failure) {
      record.error = LocText(failure.GetErrorText());
      FinishAdjustmentRecord(scanner, record, std::nullopt);
      throw;
    } catch (const CliFailure& failure) {
      record.error = failure.what();
      FinishAdjustmentRecord(scanner, record, std::nullopt);
      throw;
    }
    // A successful run passes its check, which is empty for operations that do not measure against
    // bands.
    FinishAdjustmentRecord(scanner, record, outcome.check);
  };
}

// Writes the report of a recorded run (stderr names it); a report that
// cannot be written is an error of the command.
void WriteReport(const AdjustOptions& options, Outcome& outcome) {
  // There is no record when --report was not given or the command does not offer it.
  if (!outcome.record) {
    return;
  }
#ifdef LUMO_HAVE_REPORT
  // Runs after a failed operation too, so a failing adjustment still gets its report. A
  // ReportError becomes a CliFailure, which RunOperation adds to the command's error.
  try {
    outcome.reportPath = WriteAdjustmentReport(*outcome.record, options.reportFolder).string();
    std::cerr << "report: " << outcome.reportPath << std::endl;
  } catch (const ReportError& error) {
    throw CliFailure(error.what());
  }
#else
  (void)options;
#endif
}

int RunOperation(CliContext& context, const CommandInfo& command, const AdjustOptions& options,
                 const Operation& operation) {
  Outcome outcome;
  std::string error;
  bool failed = false;
  // A report needs both a command that offers --report and a non-empty folder.
  const bool report = command.report && !options.reportFolder.empty();
#ifndef LUMO_HAVE_REPORT
  // Thrown before the scanner is used, so a build without reports refuses --report without
  // touching the device.
  if (report) {
    throw CliFailure("this lumoctl was built without Qt GUI and cannot draw reports");
  }
#endif
  try {
    CScannerLumo& scanner = context.Scanner();
    if (command.usesImageSettings) {
      ApplyImageSettings(scanner, options);
    }
    // With --report the operation is wrapped, so that the record is begun and finished around it
    // on the worker thread.
    const Operation run = report ? Recorded(command, operation) : operation;
    RunWithProgress(
        scanner, [&] { run(scanner, outcome); }, outcome);
  } catch (const CCmdError& failure) {
    // The scanner's error text is localised here as in Recorded, so the report and the printed
    // error read the same.
    error = LocText(failure.GetErrorText());
    failed = true;
  } catch (const CliFailure& failure) {
    error = failure.what();
    failed = true;
  }
  // The report is written whatever happened before it, and its failure is appended. Operation
  // error "A" and report error "B" give "A; B"; a report failure alone gives just "B".
  try {
    WriteReport(options, outcome);
  } catch (const CliFailure& failure) {
    error += (failed ? "; " : "") + std::string(failure.what());
    failed = true;
  }
  return Report(command, options, outcome, failed ? &error : nullptr);
}

// Only 300 and 600 dpi pass the parser; --mode accepts both colour spellings, which IsColourMode
// treats alike.
void AddImageOptions(CLI::App* command, AdjustOptions& options) {
  command->add_option("--dpi", options.dpi, "Resolution of the adjustment: 300 or 600 (default)")
      ->check(CLI::IsMember({300, 600}));
  command->add_option("--mode", options.mode, "gray (default) or colour")
      ->check(CLI::IsMember({"gray", "colour", "color"}));
}

void RegisterAdjustCommands(CommandSet& commands) {
  CliContext& context = commands.Context();
  // One options object for all these commands: only one command runs per parse, and every handler
  // reads the object through the shared pointer after parsing has filled it.
  auto options = std::make_shared<AdjustOptions>();

  // Registers one command. Its handler captures the full name, image-settings flag, report kind
  // and operation by value, and context by reference, so the context must outlive the parser.
  // Every command gets --json; --dpi and --mode come only with image settings, --report only with
  // a report kind.
  const auto add = [&commands, &context, options](CLI::App* parent, const std::string& name,
                                                  const std::string& fullName, const std::string& description,
                                                  bool imageSettings, Operation operation,
                                                  std::optional<AdjustmentRecord::Kind> report = std::nullopt) {
    CLI::App* command = commands.Add(
        name, description,
        [&context, options, fullName, imageSettings, operation, report] {
          return RunOperation(context, {fullName, imageSettings, report}, *options, operation);
        },
        parent);
    if (imageSettings) {
      AddImageOptions(command, *options);
    }
    if (report) {
      command
          ->add_option("--report", options->reportFolder,
                       "Write an adjustment report into FOLDER: report.html with plots of the levels before and "
                       "after, the shading coefficients, the values and the checks (also when the adjustment fails)")
          ->type_name("FOLDER");
    }
    command->add_flag("--json", options->json, "Print the result as one JSON object");
    return command;
  };
  // Added only to the four adjustments that change values; bits, check connection and motor-check
  // have no --save-to-flash.
  const auto saveOption = [options](CLI::App* command) {
    command->add_flag("--save-to-flash", options->saveToFlash,
                      "Keep the adjusted values in the scanner's flash (the light adjustment data), as the sensor "
                      "monitor's \"Save To Flash\" does; not done when the levels end outside their bands");
  };

  // AddGroup reuses an "adjust" group that another file already added.
  CLI::App* adjust = commands.AddGroup("adjust", "Adjust the image sensors (LEDs, gain and offset, shading)");
  saveOption(add(
      adjust, "sensors", "adjust sensors",
      "The sensor adjustment sequence: LED adjustment, gain and offset, bit adjustment. Exit code 3 "
      "when a side's white ends outside the gain loop's band",
      true,
      [options](CScanner& scanner, Outcome& outcome) {
        // The save comes after the check, so values outside their bands are never written to
        // flash.
        SensorAdjustment(scanner);
        TakeValues(outcome, scanner, ValueSource::Adjusted);
        TakeShadingWhite(outcome, scanner);
        outcome.check = CheckSensorAdjustment(scanner);
        SaveIfAsked(*options, outcome, scanner, ValueSource::Adjusted);
      },
      AdjustmentRecord::Kind::Sensors));
  saveOption(add(
      adjust, "lamp", "adjust lamp",
      "The lamp and analog front-end adjustment (model-based, in duplex). Exit code 3 when a side's "
      "white ends outside the band around \"GainTarget\"",
      true,
      [options](CScanner& scanner, Outcome& outcome) {
        // A zero result from the lamp adjustment is turned into a scanner command error and
        // reported like any other.
        if (AdjustLampAnapro(scanner) == 0) {
          throw CCmdError(std::string("Adjustment failed."));
        }
        TakeValues(outcome, scanner, ValueSource::Active);
        // TakeMeasuredWhite runs after TakeValues: it measures with the adjusted values and writes
        // that level as the white range, and the check compares the same level with its band.
        outcome.check = CheckLampAdjustment(scanner, TakeMeasuredWhite(outcome, scanner));
        SaveIfAsked(*options, outcome, scanner, ValueSource::Active);
      },
      AdjustmentRecord::Kind::Lamp));
  saveOption(add(adjust, "led", "adjust led", "The LED adjustment alone", true,
                 [options](CScanner& scanner, Outcome& outcome) {
                   // No check follows, so Report never warns for this command.
                   AdjustLed(scanner);
                   TakeValues(outcome, scanner, ValueSource::Adjusted);
                   SaveIfAsked(*options, outcome, scanner, ValueSource::Adjusted);
                 }));
  saveOption(add(adjust, "gain-offset", "adjust gain-offset",
                 "The gain and offset adjustment alone (with the LED values of this run: 0 unless adjusted)", true,
                 [options](CScanner& scanner, Outcome& outcome) {
                   scanner.ShowStatus(LocText("Anapro Adjustment..."));
                   AdjustGainOffset(scanner);
                   TakeValues(outcome, scanner, ValueSource::Adjusted);
                   SaveIfAsked(*options, outcome, scanner, ValueSource::Adjusted);
                 }));
  // No save option and no check: this command only reports the values in use and the white that
  // the bit adjustment left.
  add(adjust, "bits", "adjust bits",
      "The bit adjustment alone: black and white level checks and shading coefficients (with the adjusted "
      "values of this run: run \"adjust sensors\" for the whole sequence)",
      true, [](CScanner& scanner, Outcome& outcome) {
        scanner.ShowStatus(LocText("Bit Adjustment..."));
        BitAdjustment(scanner);
        TakeValues(outcome, scanner, ValueSource::Adjusted);
        TakeShadingWhite(outcome, scanner);
      });

  CLI::App* check = commands.AddGroup("check", "Check the scanner's parts");
  // Without image settings or values, the output is only the command name and its result, or the
  // error.
  add(check, "connection", "check connection",
      "The sensor connection check: each side's sensor must see its LEDs in every colour", false,
      [](CScanner& scanner, Outcome&) {
        scanner.ShowStatus(LocText("Check Sensor Connected..."));
        CheckSensorConnection(scanner);
      });

  // A nullptr parent puts motor-check at the top level, outside both groups.
  add(nullptr, "motor-check", "motor-check",
      "The factory motor check: both feed motors at high speed, then at low speed", false,
      [](CScanner& scanner, Outcome&) { RunMotorCheck(scanner); });
}

// Order 50 places this group after lower numbers and before the capture commands' 60 and the
// batch's 95.
const CommandGroup kAdjustCommands(50, RegisterAdjustCommands);

}  // namespace
