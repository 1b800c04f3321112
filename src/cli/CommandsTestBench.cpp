// The engineer's bench on the command line: memory-read throughput, the
// ultrasonic waveform to a file, the power LED's blinking, and the light
// correction measured on the flatbed's white plate.
#include <iomanip>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "adjust/DokotaiData.h"
#include "adjust/PlateMeasurement.h"
#include "adjust/TestBench.h"
#include "base/CMessageString.h"
#include "base/Localisation.h"
#include "base/WorkerJob.h"
#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CliJson.h"
#include "cli/CliOperator.h"
#include "cli/CommandSet.h"

namespace {

using cli::Json;

// Rounds to a fixed number of decimals. For example, Fixed(41.97, 1) gives "42.0".
std::string Fixed(double value, int decimals) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

// ---- read-throughput ------------------------------------------------------------

struct ThroughputOptions {
  // The defaults read 64 blocks of 1048576 bytes each.
  std::size_t size = 1048576;
  std::size_t count = 64;
  bool json = false;
};

int ReadThroughput(CliContext& context, const ThroughputOptions& options) {
  CScannerLumo& scanner = context.Scanner();
  // The stream is switched back to decimal after the address, so numbers written to it later do
  // not come out in hexadecimal.
  std::cerr << "read-throughput: reading " << options.count << " x " << options.size << " bytes at 0x" << std::hex
            << testbench::kReadBufferAddress << std::dec << std::endl;
  const testbench::ReadBufferTiming timing = testbench::TimeReadBuffer(scanner, options.size, options.count);
  const double rate = timing.MegabytesPerSecond(options.size, options.count);
  // With --json the same values go out as one object, and the caption line is not printed.
  if (options.json) {
    cli::PrintJson(std::cout, {{"command", "read-throughput"},
                               {"size", options.size},
                               {"count", options.count},
                               {"milliseconds", timing.milliseconds},
                               {"seconds", timing.seconds},
                               {"megabytes-per-second", rate},
                               {"text", timing.text}});
    return kExitOk;
  }
  std::cout << timing.caption << ": " << timing.text << ", " << Fixed(rate, 1) << " MB/s\n";
  return kExitOk;
}

// ---- dfd-wave -------------------------------------------------------------------

struct WaveOptions {
  std::string out;
  bool json = false;
};

int DfdWave(CliContext& context, const WaveOptions& options) {
  // The waveform is written to the file before anything is printed. The byte count reported is the
  // size read from the scanner.
  const std::string wave = testbench::ReadDfdWave(context.Scanner());
  testbench::WriteWholeFile(options.out, wave);
  if (options.json) {
    cli::PrintJson(std::cout, {{"command", "dfd-wave"}, {"file", options.out}, {"bytes", wave.size()}});
  } else {
    std::cout << "dfd-wave: " << wave.size() << " bytes to " << options.out << '\n';
  }
  return kExitOk;
}

// ---- blink-power-led ------------------------------------------------------------

int BlinkPowerLed(CliContext& context, const std::string& state) {
  // Any state other than "on" switches the blinking off. The option's check keeps the state to
  // "on" or "off".
  const bool on = state == "on";
  context.Scanner().BlinkPowerLed(on);
  std::cout << "blink-power-led: " << (on ? "on" : "off") << '\n';
  return kExitOk;
}

// ---- adjust plate ---------------------------------------------------------------

struct PlateOptions {
  bool yes = false;
  bool json = false;
};

// The near (plate) to far (reference) ratio at the middle of each side of
// one measured entry.
struct PlateRatio {
  int dpi = 0;
  const char* mode = "";
  double front = 0.0;
  double back = 0.0;
};

// Returns 0.0 when the index falls outside either entry's values or the reference value there is
// zero. A printed ratio of 0 therefore means no ratio could be taken, not a measured zero.
double RatioAt(const LCAEntry& sheet, const LCAEntry& reference, std::size_t index) {
  if (index >= sheet.values.GetSize() || index >= reference.values.GetSize() || reference.values[index] == 0) {
    return 0.0;
  }
  return static_cast<double>(sheet.values[index]) / reference.values[index];
}

std::vector<PlateRatio> RatiosOf(const CLCAInfoHeaderList& sheet, const CLCAInfoHeaderList& reference) {
  std::vector<PlateRatio> ratios;
  // Entries are paired by position, and the walk stops at the shorter list.
  for (std::size_t i = 0; i < sheet.size() && i < reference.size(); ++i) {
    const std::size_t width = sheet[i].header.width;
    PlateRatio ratio;
    ratio.dpi = sheet[i].header.resolution;
    // Per resolution, the modes in their measuring order.
    ratio.mode = kDokotaiModes[i % std::size(kDokotaiModes)].name;
    // The front side is read at width/2 and the back side at width + width/2. The values are taken
    // as the front's width samples followed by the back's. With width 100 that means indices 50
    // and 150.
    ratio.front = RatioAt(sheet[i], reference[i], width / 2);
    ratio.back = RatioAt(sheet[i], reference[i], width + width / 2);
    ratios.push_back(ratio);
  }
  return ratios;
}

// The operator's part on the virtual scanner: the plate goes in at the
// first prompt and comes out, with the path cleared, at the second.
void ActOnVirtualScanner(sim::VirtualScanner& device, const std::string& text) {
  if (text == LocText(kInsertPlateText)) {
    device.SetWhitePlate(true);
    std::cerr << "virtual scanner: the white plate inserted" << std::endl;
  } else if (text == LocText(kClearPathText)) {
    device.SetWhitePlate(false);
    device.RemovePaper();
    std::cerr << "virtual scanner: the white plate taken out, the path cleared" << std::endl;
  }
}

int AdjustPlate(CliContext& context, const PlateOptions& options) {
  CScannerLumo& scanner = context.Scanner();
  CliOperator person(context, options.yes,
                     [&context](const std::string& text) { ActOnVirtualScanner(context.VirtualDevice(), text); });
  // The prompt is made once on this thread and used by the measuring callback on the worker.
  const OperatorPrompt prompt = person.Prompt();
  std::vector<PlateRatio> ratios;
  DokotaiOutcome outcome;
  // Cleared before the job starts, so messages left from earlier work are not printed with this
  // adjustment's.
  scanner.ProgressQueue().Clear();
  WorkerJob job(scanner.ProgressQueue());
  // Runs on the worker. outcome and ratios are captured by reference and read only after DrainJob
  // returns. ratios is filled inside the measuring callback, right after MeasurePlate, from the
  // same sheet and far lists.
  job.Start([&] {
    scanner.ShowStatus(LocText("Wait!\nA minute to complete for Light Adjustment."));
    outcome = BuildDokotaiData(scanner, [&](CScanner& device, CLCAInfoHeaderList& sheet, CLCAInfoHeaderList& far) {
      const int measured = MeasurePlate(device, sheet, far, prompt);
      ratios = RatiosOf(sheet, far);
      return measured;
    });
  });
  std::size_t chunkTexts = 0;
  DrainJob(job, [&chunkTexts](const CMessage& message) {
    if (const auto* text = dynamic_cast<const CMessageString*>(&message)) {
      // The flash write reports every chunk: one line in 32 is enough.
      if (text->GetText().find("addres 0x") != std::string::npos && chunkTexts++ % 32 != 0) {
        return;
      }
      std::cerr << text->GetText() << std::endl;
    }
  });
  // Zero blocks means no correction data went to the scanner, so no restart is needed.
  if (outcome.blocks > 0) {
    // After the adjust data write the scanner runs its boot program.
    std::cerr << "restarting the scanner" << std::endl;
    // Reselect comes before Reconnect, so the scanner is selected again before the context
    // connects anew.
    context.Scanner().Reselect();
    context.Reconnect();
  }
  if (options.json) {
    // The files are listed smoothed first, then raw, in the same order as the text output. The
    // near/far ratios are added as an array of objects.
    Json json = {{"command", "adjust plate"},
                 {"result", "ok"},
                 {"blocks", outcome.blocks},
                 {"time-stamp", outcome.timeStamp},
                 {"files", std::vector<std::string>{outcome.smoothedFile.string(), outcome.rawFile.string()}}};
    Json list = Json::array();
    for (const PlateRatio& ratio : ratios) {
      list.push_back({{"dpi", ratio.dpi}, {"mode", ratio.mode}, {"front", ratio.front}, {"back", ratio.back}});
    }
    json["near-far-ratios"] = list;
    cli::PrintJson(std::cout, json);
    return kExitOk;
  }
  std::cout << "adjust plate: ok\n";
  std::cout << "light correction: " << outcome.blocks << " blocks, time stamp " << outcome.timeStamp << '\n';
  std::cout << "written: " << outcome.smoothedFile.string() << ", " << outcome.rawFile.string()
            << "; adjust data area written and compared\n";
  for (const PlateRatio& ratio : ratios) {
    std::cout << "near/far " << ratio.dpi << " dpi " << ratio.mode << ": front " << Fixed(ratio.front, 3) << ", back "
              << Fixed(ratio.back, 3) << '\n';
  }
  return kExitOk;
}

// ---- registration ---------------------------------------------------------------

void RegisterTestBenchCommands(CommandSet& commands) {
  CliContext& context = commands.Context();

  auto throughput = std::make_shared<ThroughputOptions>();
  auto* read = commands.Add("read-throughput",
                            "Time repeated memory reads of the scanner (ReadBuffer) and print milliseconds and MB/s",
                            [&context, throughput] { return ReadThroughput(context, *throughput); });
  // NonNegativeNumber refuses only negative sizes. --count, below, is range-checked from 0 to
  // kReadBufferMaxCount.
  read->add_option("--size", throughput->size,
                   "Bytes per read (default 1048576; at most " + std::to_string(testbench::kReadBufferMaxSize) +
                       "; 0 sends nothing)")
      ->check(CLI::NonNegativeNumber);
  read->add_option("--count", throughput->count, "Number of reads (default 64; 0 sends nothing)")
      ->check(CLI::Range(std::size_t{0}, static_cast<std::size_t>(testbench::kReadBufferMaxCount)));
  read->add_flag("--json", throughput->json, "Print the result as one JSON object");

  auto wave = std::make_shared<WaveOptions>();
  auto* dfd = commands.Add("dfd-wave", "Save the 1024 bytes of the ultrasonic double-feed sensor's waveform",
                           [&context, wave] { return DfdWave(context, *wave); });
  dfd->add_option("--out", wave->out, "The file (replaced as a whole)")->type_name("FILE")->required();
  dfd->add_flag("--json", wave->json, "Print the result as one JSON object");

  // Shared with the lambda so the parsed STATE is still there when the command runs.
  auto state = std::make_shared<std::string>();
  auto* blink = commands.Add("blink-power-led", "Make the power LED blink, or stop it",
                             [&context, state] { return BlinkPowerLed(context, *state); });
  blink->add_option("STATE", *state, "on or off")->required()->check(CLI::IsMember({"on", "off"}));

  auto plate = std::make_shared<PlateOptions>();
  // "adjust" is a group, so the command is run as "adjust plate".
  CLI::App* adjust = commands.AddGroup("adjust", "Run a sensor adjustment");
  auto* plateCommand = commands.Add(
      "plate",
      "The light correction measured on the flatbed's white plate (near) and the far reference: writes "
      "Dokotai.dat and DokotaiRaw.dat and stores the correction data in the scanner",
      [&context, plate] { return AdjustPlate(context, *plate); }, adjust);
  plateCommand->add_flag("--yes", plate->yes, "Go on at both operator prompts without waiting for Enter");
  plateCommand->add_flag("--json", plate->json, "Print the result as one JSON object");
}

// Constructed during static initialisation, before main, with RegisterTestBenchCommands passed to
// it.
const CommandGroup kTestBenchCommands(62, RegisterTestBenchCommands);

}  // namespace
