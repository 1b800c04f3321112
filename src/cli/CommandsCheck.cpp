// The check wizard for a production line: the same checks and the same
// frame rules as the desktop wizard, page after page on the console, and
// the history of finished runs.
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/AccessCodeLevel.h"
#include "check/CheckHistory.h"
#include "check/CheckSettings.h"
#include "check/Json.h"
#include "check/WizardRun.h"
#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CommandSet.h"
#include "link/CCmdError.h"
#include "platform/Directories.h"
#include "scanner/CScanner.h"

namespace {

struct WizardArguments {
  std::string answers;
  std::vector<std::string> skip;
  bool json = false;
  std::string settingsFile;
  std::string historyFile;
};

struct HistoryArguments {
  std::string serial;
  bool json = false;
  std::string historyFile;
};

// lumoctl reads the settings file of the desktop program in its own folder.
std::filesystem::path SettingsFile(const std::string& chosen) {
  // The default settings path is built from the folder holding this program plus "lumotool";
  // ChooseSettingsFile then picks between that and the --check-settings value.
  const auto beside = check::SettingsFileBeside(platform::directories::ProgramPath().parent_path() / "lumotool");
  return check::ChooseSettingsFile(chosen, beside);
}

std::filesystem::path HistoryFile(const std::string& chosen) {
  // An empty --history value falls back to DefaultHistoryPath, so the wizard and the history
  // command use the same file unless told otherwise.
  return chosen.empty() ? check::DefaultHistoryPath() : std::filesystem::path(chosen);
}

// The last non-empty line of a status text (they grow line by line).
std::string LastLine(const std::string& text) {
  // Keeps overwriting `line` with each non-empty piece, so the last one wins; both '\r' and '\n'
  // split, so the empty piece between "\r\n" is skipped. Example: "a\r\nb\n" gives "a", then an
  // empty piece at 2 that is skipped, then "b", and returns "b"; text with only line breaks
  // returns "".
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      end = text.size();
    }
    if (end > start) {
      line = text.substr(start, end - start);
    }
    start = end + 1;
  }
  return line;
}

// Asks until one of the six accepted answers is typed; anything else repeats the prompt. End of
// input or a read error counts as "no". The prompt goes to stderr so stdout holds only the report.
bool AskOnConsole(const std::string& question) {
  for (;;) {
    std::cerr << question << " [y/n] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
      std::cerr << "\n";
      return false;
    }
    if (answer == "y" || answer == "Y" || answer == "yes") {
      return true;
    }
    if (answer == "n" || answer == "N" || answer == "no") {
      return false;
    }
  }
}

// Builds the JSON by hand; every text value goes through Quote. Pages and entries keep the order
// of the outcome, "sdram" is null when the size is unknown, and "inquiryError" appears only when
// it is non-empty.
std::string JsonReport(const check::RunOutcome& outcome) {
  using check::json::Quote;
  std::string out = "{\"verdict\":" + Quote(outcome.ok ? "OK" : "NG") + ",\"pages\":[";
  for (std::size_t i = 0; i < outcome.pages.size(); ++i) {
    const auto& page = outcome.pages[i];
    char seconds[32];
    // Three decimals, so 1.5 seconds prints as 1.500; the 32-byte buffer bounds the printed
    // number.
    std::snprintf(seconds, sizeof seconds, "%.3f", page.seconds);
    // Every page object but the first gets a leading comma, which keeps the array valid for zero,
    // one or many pages.
    out += (i == 0 ? "" : ",") + std::string("{\"name\":") + Quote(page.checkName) +
           ",\"skipped\":" + (page.skipped ? "true" : "false") + ",\"result\":" + Quote(page.result) +
           ",\"status\":" + Quote(page.lastStatus) + ",\"seconds\":" + seconds + "}";
  }
  out += "],\"entries\":[";
  for (std::size_t i = 0; i < outcome.entries.size(); ++i) {
    out += (i == 0 ? "" : ",") + Quote(outcome.entries[i]);
  }
  out += "],\"summary\":" + Quote(outcome.summary.text) +
         ",\"sdram\":" + (outcome.summary.sdramSize ? std::to_string(*outcome.summary.sdramSize) : std::string("null"));
  if (!outcome.inquiryError.empty()) {
    out += ",\"inquiryError\":" + Quote(outcome.inquiryError);
  }
  return out + "}";
}

// Order: build run options, load settings, validate --skip, run the pages, append the history
// record, then print. A bad --skip therefore stops before any page runs. The exit code follows
// only the verdict.
int RunCheckWizard(CliContext& context, const WizardArguments& arguments) {
  check::RunOptions options;
  // CLI11 limits --answers to "yes" or "no"; when it is not given, options.answers keeps its
  // default and the ask callback is left to the wizard.
  if (arguments.answers == "yes") {
    options.answers = true;
  } else if (arguments.answers == "no") {
    options.answers = false;
  }
  options.skip.insert(arguments.skip.begin(), arguments.skip.end());
  options.ask = AskOnConsole;
  options.userLevel = GetUserLevel();
  // One lock serialises both callbacks, so status and error lines cannot interleave if they are
  // called from several threads, and lastPrinted is read and written under it.
  std::mutex printing;
  std::string lastPrinted;
  options.status = [&](const std::string& checkName, const std::string& text) {
    std::lock_guard lock(printing);
    const std::string line = checkName + ": " + LastLine(text);
    // Status texts grow line by line, so the same last line can arrive again; only a changed
    // "check: line" pair is printed.
    if (line != lastPrinted) {
      std::cerr << line << '\n';
      lastPrinted = line;
    }
  };
  options.error = [&](const std::string& checkName, const std::string& text) {
    std::lock_guard lock(printing);
    std::cerr << checkName << ": error: " << text << '\n';
  };

  CScanner& scanner = context.Scanner();
  const check::CheckSettings settings(SettingsFile(arguments.settingsFile));
  std::cerr << "check settings: " << settings.Path().string() << '\n';
  for (const std::string& name : arguments.skip) {
    bool known = false;
    // A name passes only if it matches one of the names from CheckNames(true) exactly, case
    // included.
    for (const std::string& check : check::CheckNames(true)) {
      known = known || check == name;
    }
    if (!known) {
      throw CliUsageError("--skip: no page is called \"" + name + "\"");
    }
  }
  const check::RunOutcome outcome = check::RunWizard(scanner, settings, options);
  if (!outcome.inquiryError.empty()) {
    std::cerr << outcome.inquiryError << '\n';
  }

  // A record is written for every finished run, OK or NG.
  check::HistoryRecord record;
  record.time = check::HistoryTimeNow();
  // Only the serial number may fail quietly. A CCmdError from the part number or firmware revision
  // calls propagates, so no record is written.
  try {
    record.serialNumber = scanner.GetSerialNumber();
  } catch (const CCmdError&) {
    // A scanner that cannot tell its serial number is recorded without one.
  }
  record.partNumber = scanner.GetPartNumber();
  record.firmwareRevision = scanner.GetFirmwareRevision();
  record.sdramSize = outcome.summary.sdramSize;
  record.entries = outcome.entries;
  record.ok = outcome.ok;
  const auto historyPath = HistoryFile(arguments.historyFile);
  // A failed write only warns; the exit code still comes from the verdict.
  if (!check::AppendHistory(historyPath, record)) {
    std::cerr << "check history: cannot write " << historyPath.string() << '\n';
  }

  if (arguments.json) {
    std::cout << JsonReport(outcome) << '\n';
  } else {
    for (const std::string& entry : outcome.entries) {
      std::cout << entry << '\n';
    }
    std::cout << outcome.summary.text << '\n';
  }
  return outcome.ok ? kExitOk : kExitFailure;
}

// An empty --serial lists every record. A text record prints one summary line followed by its
// entries, indented. Damaged lines are counted on stderr, and the exit code is always OK.
int ListHistory(const HistoryArguments& arguments) {
  const auto contents = check::ReadHistory(HistoryFile(arguments.historyFile));
  for (const auto& record : contents.records) {
    if (!arguments.serial.empty() && record.serialNumber != arguments.serial) {
      continue;
    }
    if (arguments.json) {
      std::cout << check::ToJsonLine(record) << '\n';
      continue;
    }
    std::cout << record.time << "  " << record.serialNumber << "  " << record.partNumber << "  "
              << record.firmwareRevision << "  SDRAM "
              << (record.sdramSize ? std::to_string(*record.sdramSize) : std::string("?")) << "  "
              << (record.ok ? "OK" : "NG") << '\n';
    for (const std::string& entry : record.entries) {
      std::cout << "    " << entry << '\n';
    }
  }
  if (contents.damagedLines > 0) {
    std::cerr << "check history: " << contents.damagedLines << " damaged line(s) left out\n";
  }
  return kExitOk;
}

// Argument structs live in shared_ptrs held by the callbacks, so the fields CLI11 writes into
// outlive this function and are filled before the callback reads them.
void RegisterCheckCommands(CommandSet& commands) {
  CliContext& context = commands.Context();
  CLI::App* group = commands.AddGroup("check", "The device check of the production line");

  auto wizard = std::make_shared<WizardArguments>();
  auto* wizardCommand = commands.Add(
      "wizard",
      "Run the check wizard's pages without windows (sensor and key, ultrasonic, motor, CMOS, firmware version) "
      "and print every result entry and the verdict; exit code 0 only for OK",
      [&context, wizard] { return RunCheckWizard(context, *wizard); }, group);
  wizardCommand->add_option("--answers", wizard->answers, "Answer the motor questions without asking: yes or no")
      ->check(CLI::IsMember({"yes", "no"}));
  // expected(1) takes one page name per --skip, and TakeAll keeps every repetition rather than
  // only the last.
  wizardCommand
      ->add_option("--skip", wizard->skip, "Pass over a page (\"Sensor Check\", \"USS Check\", ...); repeatable")
      ->type_name("PAGE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  wizardCommand->add_flag("--json", wizard->json, "Print one JSON object with every page and entry");
  wizardCommand
      ->add_option("--check-settings", wizard->settingsFile,
                   "The check settings file (default: $LUMO_CHECK_SETTINGS, else lumotool.INI in this folder)")
      ->type_name("FILE");
  wizardCommand->add_option("--history", wizard->historyFile, "History file (default: beside the settings store)")
      ->type_name("FILE");

  auto history = std::make_shared<HistoryArguments>();
  auto* historyCommand = commands.Add(
      "history", "List the recorded check runs, oldest first", [history] { return ListHistory(*history); }, group);
  historyCommand->add_option("--serial", history->serial, "Only the runs of this serial number");
  historyCommand->add_flag("--json", history->json, "One JSON line per run");
  historyCommand->add_option("--history", history->historyFile, "History file (default: beside the settings store)")
      ->type_name("FILE");
}

// A static object, so the group is registered during static initialisation without an explicit
// call.
const CommandGroup kCheckCommands(70, RegisterCheckCommands);

}  // namespace
