/*
 * Builds the lumoctl command tree. Each CommandGroup object adds itself to one shared list when it
 * is constructed, and All hands the list out sorted by order number. Each group's registrar then
 * calls Add and AddGroup on a CommandSet, which keeps a map from each command to its handler.
 * After parsing, HandlerFor maps the chosen CLI::App back to its handler.
 */
#include "cli/CommandSet.h"

#include <algorithm>

namespace {

std::vector<const CommandGroup*>& Groups() {
  // A function-local static, so that CommandGroup objects constructed at namespace scope in other
  // files find the list built, whatever order those files are initialised in.
  static std::vector<const CommandGroup*> groups;
  return groups;
}

}  // namespace

CLI::App* CommandSet::Add(const std::string& name, const std::string& description, CommandHandler handler,
                          CLI::App* parent) {
  CLI::App* command = (parent != nullptr ? parent : &app_)->add_subcommand(name, description);
  handlers_[command] = std::move(handler);
  return command;
}

CLI::App* CommandSet::AddGroup(const std::string& name, const std::string& description, CLI::App* parent) {
  CLI::App* owner = parent != nullptr ? parent : &app_;
  // Several files may add commands to one group: the first one names it.
  const auto existing = owner->get_subcommands([&name](CLI::App* command) { return command->get_name() == name; });
  if (!existing.empty()) {
    return existing.front();
  }
  CLI::App* group = owner->add_subcommand(name, description);
  group->require_subcommand(1);
  return group;
}

const CommandHandler* CommandSet::HandlerFor(const CLI::App* command) const {
  const auto found = handlers_.find(command);
  return found != handlers_.end() ? &found->second : nullptr;
}

CommandGroup::CommandGroup(int order, Registrar registrar) : order_(order), registrar_(registrar) {
  Groups().push_back(this);
}

std::vector<const CommandGroup*> CommandGroup::All() {
  auto groups = Groups();
  // stable_sort keeps groups with equal order numbers in the order they registered.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const CommandGroup* a, const CommandGroup* b) { return a->order_ < b->order_; });
  return groups;
}
