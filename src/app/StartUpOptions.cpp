/*
 * Splits lumotool's own options off the command line and leaves the rest in remaining for the
 * window system, with the program name first. Each argument is tried against the options in a
 * fixed order. Value options go through TakeValue, which may step the loop index past a separate
 * value. A repeated option or a refused value throws StartUpUsageError.
 */
#include "app/StartUpOptions.h"

#include <string_view>

namespace {

// "--name=value" or "--name value"; nothing when `argument` is another option.
std::optional<std::string> TakeValue(std::string_view name, const std::vector<std::string>& arguments,
                                     std::size_t& index) {
  // Requiring '=' right after the name keeps --trace from taking --trace-data, and --model from
  // taking --modelx.
  const std::string_view argument = arguments[index];
  if (argument == name) {
    if (index + 1 >= arguments.size()) {
      throw StartUpUsageError(std::string(name) + " needs a value");
    }
    // The next argument is taken whatever it looks like, even when it begins with dashes;
    // advancing index makes the caller's loop skip it.
    return arguments[++index];
  }
  if (argument.size() > name.size() && argument.substr(0, name.size()) == name && argument[name.size()] == '=') {
    // The value after '=' may be empty; each caller decides whether it accepts that.
    return std::string(argument.substr(name.size() + 1));
  }
  return std::nullopt;
}

}  // namespace

StartUpOptions ParseStartUpOptions(const std::vector<std::string>& arguments) {
  StartUpOptions options;
  if (!arguments.empty()) {
    options.remaining.push_back(arguments.front());
  }
  bool modelGiven = false;
  bool profileGiven = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // --virtual takes its value only after '=', never from the next argument; for "--virtual=" the
    // substring is empty and throws.
    if (argument == "--virtual" || argument.rfind("--virtual=", 0) == 0) {
      if (options.useVirtual) {
        throw StartUpUsageError("--virtual is given twice");
      }
      options.useVirtual = true;
      if (argument.size() > std::string_view("--virtual").size()) {
        options.stateFile = argument.substr(std::string_view("--virtual=").size());
        if (options.stateFile.empty()) {
          throw StartUpUsageError("--virtual= needs a state file");
        }
      }
    } else if (auto model = TakeValue("--model", arguments, i)) {
      if (modelGiven) {
        throw StartUpUsageError("--model is given twice");
      }
      modelGiven = true;
      // The model name is not checked here; an empty one is kept as given.
      options.model = *model;
    } else if (auto profile = TakeValue("--profile", arguments, i)) {
      if (profileGiven || profile->empty()) {
        throw StartUpUsageError(profileGiven ? "--profile is given twice" : "--profile needs a folder");
      }
      profileGiven = true;
      options.profile = *profile;
    } else if (auto settings = TakeValue("--check-settings", arguments, i)) {
      // The option's own emptiness doubles as its given-before flag, which works because an empty
      // value is refused.
      if (!options.checkSettings.empty() || settings->empty()) {
        throw StartUpUsageError(settings->empty() ? "--check-settings needs a file"
                                                  : "--check-settings is given twice");
      }
      options.checkSettings = *settings;
    } else if (auto level = TakeValue("--set-access-code", arguments, i)) {
      // The level name is kept unchecked; the option counts as given twice when the optional
      // already holds a value, even an empty one.
      if (options.setAccessCodeLevel) {
        throw StartUpUsageError("--set-access-code is given twice");
      }
      options.setAccessCodeLevel = *level;
    } else if (auto traceFile = TakeValue("--trace", arguments, i)) {
      if (!options.traceFile.empty() || traceFile->empty()) {
        throw StartUpUsageError(traceFile->empty() ? "--trace needs a file" : "--trace is given twice");
      }
      options.traceFile = *traceFile;
    } else if (auto traceData = TakeValue("--trace-data", arguments, i)) {
      // --trace-data may appear more than once; the last valid value is kept.
      if (*traceData != "short" && *traceData != "replay" && *traceData != "full") {
        throw StartUpUsageError("--trace-data is short, replay or full");
      }
      options.traceData = *traceData;
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else {
      // Unknown options and plain arguments keep their order here.
      options.remaining.push_back(argument);
    }
  }
  return options;
}

// Returns one multi-line text; it does not list --help or -h.
std::string StartUpUsage() {
  return "Usage: lumotool [--virtual[=STATEFILE]] [--model 5270A|5290A] [--profile DIR] [--check-settings FILE]\n"
         "                [--trace FILE [--trace-data short|replay|full]]\n"
         "       lumotool [--profile DIR] --set-access-code LEVEL < code\n"
         "\n"
         "  --virtual[=STATEFILE]  work on the virtual scanner; with a state file it keeps its\n"
         "                         flash, counters and calibration between runs\n"
         "  --model MODEL          model of a new virtual scanner: 5270A (default) or 5290A\n"
         "  --profile DIR          folder of the settings store\n"
         "  --check-settings FILE  the check wizard's settings file (default: $LUMO_CHECK_SETTINGS,\n"
         "                         else lumotool.INI beside the program)\n"
         "  --trace FILE           write every command sent to the scanner to FILE, one JSON line\n"
         "                         each (read it with \"lumoctl trace show FILE\")\n"
         "  --trace-data MODE      short (default: data over 128 bytes as its SHA-256 with its first\n"
         "                         and last 64 bytes), replay (answers whole) or full\n"
         "  --set-access-code LEVEL\n"
         "                         read a new access code for LEVEL (SERVICE, CHECKER, FACTORY\n"
         "                         or ADMIN) from standard input and store its salted hash\n";
}
