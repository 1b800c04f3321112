// lumoctl: the command-line front end of the service tool.
#include <exception>
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CommandSet.h"
#include "link/CCmdError.h"
#include "link/TraceReplay.h"
#include "sim/StateFile.h"

namespace {

// The command that was chosen: the deepest parsed subcommand.
const CLI::App* ChosenCommand(const CLI::App& app) {
  // Each level follows only the first parsed subcommand. When nothing was parsed below the app,
  // the app itself is returned, so its top-level help is the one printed.
  const CLI::App* command = &app;
  for (;;) {
    const auto chosen = command->get_subcommands();
    if (chosen.empty()) {
      return command;
    }
    command = chosen.front();
  }
}

void AddGlobalOptions(CLI::App& app, GlobalOptions& options) {
  // expected(0, 1) lets --virtual stand bare or take a value. For this reason main works out
  // whether it was given from count(), not from stateFile.
  app.add_option("--virtual", options.stateFile,
                 "Attach the virtual scanner; with =STATEFILE its state persists in that file between runs")
      ->expected(0, 1)
      ->type_name("[=STATEFILE]");
  app.add_option("--model", options.model, "Model of a new virtual scanner: 5270A (default) or 5290A")
      ->check(CLI::IsMember({"5270A", "5290A", "MX-5270A", "MX-5290A", "5270", "5290"}));
  app.add_option("--device", options.devices,
                 "Candidate device name, as in the start-up list (\"STI\\VEXOR MX-5270A USB\" or "
                 "\"ASPI\\<inquiry text>\"); repeatable. Default: the two STI candidates")
      ->type_name("NAME")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--profile", options.profile, "Folder of the settings store")->type_name("DIR");
  app.add_flag("--log", options.log, "Write the log file LumoTool.log in the temporary folder");
  app.add_option("--trace", options.traceFile,
                 "Write every command sent to the scanner to FILE, one JSON line each (see \"trace show\")")
      ->type_name("FILE");
  app.add_option("--trace-data", options.traceData,
                 "How much data --trace keeps: short (the default: data over 128 bytes as its SHA-256 with the "
                 "first and last 64 bytes), replay (answers whole, so that --replay can play the trace back) or full")
      ->check(CLI::IsMember({"short", "replay", "full"}));
  app.add_option("--replay", options.replayFile,
                 "Play a trace recorded with --trace-data replay back in place of a scanner; a command that "
                 "differs from the trace fails with the difference")
      ->type_name("FILE");
  app.add_flag("--count-commands", options.countCommands,
               "At the end, print on stderr how many commands the virtual scanner answered (for measurements)");
}

// A command without its own handler, such as a bare group, prints its help and gives the usage
// exit code. A usage error returns at once with the command's help. Every other caught error is
// printed with a prefix, and then the code falls through to a second Finish and the failure exit
// code.
int RunChosen(CommandSet& commands, CliContext& context, const CLI::App& chosen) {
  const CommandHandler* handler = commands.HandlerFor(&chosen);
  if (handler == nullptr) {
    std::cerr << chosen.help();
    return kExitUsage;
  }
  try {
    context.Start();
    // If the handler throws, the Finish on the next line is skipped, so the second try below is
    // what finishes the context on the error path.
    const int result = (*handler)();
    context.Finish();
    return result;
  } catch (const CCmdError& error) {
    std::cerr << error.GetErrorText() << '\n';
  } catch (const CliUsageError& error) {
    std::cerr << chosen.get_name() << ": " << error.what() << '\n' << chosen.help();
    return kExitUsage;
  } catch (const CliFailure& error) {
    std::cerr << error.what() << '\n';
  } catch (const sim::StateFileError& error) {
    std::cerr << "virtual scanner: " << error.what() << '\n';
  } catch (const trace::ReplayMismatch& error) {
    std::cerr << "replay: " << error.what() << '\n';
  } catch (const std::exception& error) {
    std::cerr << "lumoctl: " << error.what() << '\n';
  }
  try {
    context.Finish();
  } catch (const std::exception&) {
    // The first failure is the one reported.
  }
  return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"lumoctl: service and factory tool for the MX-5270A and MX-5290A scanners"};
  // With require_subcommand(1), running the tool with no subcommand is a parse error. fallthrough
  // passes options the subcommand does not know up to the app, so global options may follow the
  // subcommand name.
  app.require_subcommand(1);
  app.fallthrough();
  GlobalOptions options;
  AddGlobalOptions(app, options);

  CliContext context(options);
  CommandSet commands(app, context);
  // The groups must be registered before parse, because parse can only match subcommands that
  // already exist.
  for (const CommandGroup* group : CommandGroup::All()) {
    group->Register(commands);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    std::cerr << "lumoctl: " << error.what() << '\n';
    // After a parse error, the help shown is for the deepest command parsed so far. For example, a
    // bad option after "trace show" shows the help of "show".
    const CLI::App* chosen = ChosenCommand(app);
    std::cerr << chosen->help();
    return kExitUsage;
  }
  // Presence comes from count() because a bare --virtual may give no value for stateFile.
  options.useVirtual = app.get_option("--virtual")->count() > 0;
  return RunChosen(commands, context, *ChosenCommand(app));
}
