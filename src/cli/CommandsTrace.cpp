// lumoctl trace: reading a command trace written with --trace.
#include <iostream>
#include <memory>
#include <string>

#include "cli/CliErrors.h"
#include "cli/CommandSet.h"
#include "link/TraceRecord.h"
#include "link/TraceText.h"

namespace {

struct ShowArguments {
  std::string file;
  bool summary = false;
};

// Reads the whole trace before printing anything, so a file that fails to read prints nothing. A
// TraceFileError becomes a CliFailure, which RunChosen prints before it returns the failure exit
// code. With --summary only the summary lines are printed; otherwise each record is printed as its
// number, two spaces and its decoded text.
int ShowTrace(const ShowArguments& arguments) {
  std::vector<trace::Record> records;
  try {
    records = trace::ReadTraceFile(arguments.file);
  } catch (const trace::TraceFileError& error) {
    throw CliFailure(error.what());
  }
  if (arguments.summary) {
    for (const std::string& line : trace::SummaryLines(records)) {
      std::cout << line << '\n';
    }
    return kExitOk;
  }
  for (const trace::Record& record : records) {
    std::cout << record.number << "  " << trace::DescribeRecord(record) << '\n';
  }
  return kExitOk;
}

void RegisterTraceCommands(CommandSet& commands) {
  CLI::App* group = commands.AddGroup("trace", "Read a command trace written with --trace");
  // The handler lambda captures the shared pointer, so the fields that the two options write into
  // stay alive after this function returns, up to the time the handler runs.
  auto show = std::make_shared<ShowArguments>();
  CLI::App* command = commands.Add(
      "show", "Print a trace decoded, one command a line, or with --summary counts and time per operation",
      [show] { return ShowTrace(*show); }, group);
  command->add_option("FILE", show->file, "The trace (JSON lines)")->required();
  command->add_flag("--summary", show->summary, "Counts, failures, time and bytes per operation");
}

}  // namespace

// main passes each group in CommandGroup::All() to Register before parsing, and the trace
// subcommands are added at that time.
const CommandGroup kTraceCommands(96, RegisterTraceCommands);
