// lumoctl batch FILE: several commands on one open scanner object, so that a
// script can adjust and then scan with the adjusted values (which live in
// the scanner object only while the program runs).
//
// One command a line, written as after "lumoctl" (without the global
// options, which belong on the lumoctl command line); words are separated by
// blanks, double quotes keep blanks in a word; empty lines and lines that
// start with '#' are skipped. The commands run in order. A command that ends
// with a warning (exit code 3) does not stop the batch; any other failure
// stops it, and its exit code is the batch's. The batch ends with 3 when a
// command warned, else 0.
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CommandSet.h"
#include "link/CCmdError.h"

namespace {

// The words of one batch line; a quote left open is a usage error.
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
      if (inWord) {
        words.push_back(word);
        word.clear();
        inWord = false;
      }
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) {
    throw CliUsageError("a quote is not closed");
  }
  if (inWord) {
    words.push_back(word);
  }
  return words;
}

const CLI::App* ChosenCommand(const CLI::App& app) {
  const CLI::App* command = &app;
  for (;;) {
    const auto chosen = command->get_subcommands();
    if (chosen.empty()) {
      return command;
    }
    command = chosen.front();
  }
}

// Runs one line's command with a parser of its own (so that every option
// starts from its default) on the shared context.
int RunLine(CliContext& context, const std::vector<std::string>& words) {
  if (words.front() == "batch") {
    throw CliUsageError("a batch cannot run a batch");
  }
  if (words.front().starts_with("-")) {
    throw CliUsageError("global options belong on the lumoctl command line, not in the batch");
  }
  CLI::App app{"lumoctl"};
  app.require_subcommand(1);
  CommandSet commands(app, context);
  for (const CommandGroup* group : CommandGroup::All()) {
    group->Register(commands);
  }
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    throw CliUsageError(error.what());
  }
  const CLI::App* chosen = ChosenCommand(app);
  const CommandHandler* handler = commands.HandlerFor(chosen);
  if (handler == nullptr) {
    throw CliUsageError("\"" + chosen->get_name() + "\" needs a command below it");
  }
  return (*handler)();
}

std::vector<std::string> ReadLines(const std::string& file) {
  std::ifstream stream;
  std::istream* in = &std::cin;
  if (file != "-") {
    stream.open(file);
    if (!stream) {
      throw CliFailure("batch: cannot read " + file);
    }
    in = &stream;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(*in, line);) {
    lines.push_back(line);
  }
  return lines;
}

int RunBatch(CliContext& context, const std::string& file) {
  const std::vector<std::string> lines = ReadLines(file);
  int result = kExitOk;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string where = "batch: line " + std::to_string(i + 1);
    int code = kExitFailure;
    try {
      const std::vector<std::string> words = SplitWords(lines[i]);
      if (words.empty() || words.front().starts_with("#")) {
        continue;
      }
      std::string text;
      for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
      }
      std::cerr << where << ": " << text << '\n';
      code = RunLine(context, words);
    } catch (const CCmdError& error) {
      std::cerr << where << ": " << error.GetErrorText() << '\n';
    } catch (const CliUsageError& error) {
      std::cerr << where << ": " << error.what() << '\n';
      code = kExitUsage;
    } catch (const CliFailure& error) {
      std::cerr << where << ": " << error.what() << '\n';
    }
    if (code == kExitWarning) {
      result = kExitWarning;
    } else if (code != kExitOk) {
      std::cerr << where << ": the batch stops here\n";
      return code;
    }
  }
  return result;
}

void RegisterBatchCommand(CommandSet& commands) {
  CliContext& context = commands.Context();
  auto file = std::make_shared<std::string>();
  CLI::App* batch = commands.Add(
      "batch",
      "Run the commands of FILE (one a line, as after \"lumoctl\"; \"-\" reads standard input) on one open "
      "scanner object, so that later commands use the values earlier ones adjusted",
      [&context, file] { return RunBatch(context, *file); });
  batch->add_option("FILE", *file, "The batch file")->required();
}

const CommandGroup kBatchCommands(95, RegisterBatchCommand);

}  // namespace
