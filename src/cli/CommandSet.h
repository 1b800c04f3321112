#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

class CliContext;

// Runs one chosen command; returns the exit code. Scanner command errors
// are thrown (CCmdError) and reported by the caller.
using CommandHandler = std::function<int()>;

// What a command group registers its commands with: the parser and the
// context that every command uses.
class CommandSet {
 public:
  CommandSet(CLI::App& app, CliContext& context) : app_(app), context_(context) {}

  CLI::App& App() { return app_; }
  CliContext& Context() { return context_; }

  // A command below `parent` (the top level when none) that runs `handler`
  // when it is chosen. Add its options and arguments to the returned app.
  CLI::App* Add(const std::string& name, const std::string& description, CommandHandler handler,
                CLI::App* parent = nullptr);
  // A command that only groups further commands (one of them is required).
  // A group of that name that another file added already is reused.
  CLI::App* AddGroup(const std::string& name, const std::string& description, CLI::App* parent = nullptr);

  // The handler of a chosen command; nullptr for a group.
  const CommandHandler* HandlerFor(const CLI::App* command) const;

 private:
  CLI::App& app_;
  CliContext& context_;
  std::map<const CLI::App*, CommandHandler> handlers_;
};

// A group of lumoctl commands, in a source file of its own. A file adds its
// commands by defining one object at namespace scope:
//
//   void RegisterFirmwareCommands(CommandSet& commands) { ... }
//   const CommandGroup kFirmwareCommands(40, RegisterFirmwareCommands);
//
// The number orders the groups in the help text; no other file changes.
class CommandGroup {
 public:
  using Registrar = void (*)(CommandSet&);

  CommandGroup(int order, Registrar registrar);

  // Every group, in order.
  static std::vector<const CommandGroup*> All();
  void Register(CommandSet& commands) const { registrar_(commands); }

 private:
  int order_;
  Registrar registrar_;
};
