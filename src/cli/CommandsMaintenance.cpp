// Commands for the values an engineer reads and sets after a roller
// replacement, a board swap or a double-feed complaint: counters, sleep
// mode, maximum document length, configuration values, double-feed data,
// imprinter registration and the feed sensor. Every write is followed by a
// read back, and what is printed is what the scanner holds.
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Localisation.h"
#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CommandSet.h"
#include "link/CCmdError.h"
#include "scanner/CScannerCfg.h"
#include "scanner/CalibrationValues.h"
#include "scanner/MaintenanceValues.h"
#include "scanner/NumberText.h"

namespace {

namespace mv = maintenance;

// "NAME=VALUE" split at the first '='.
std::pair<std::string, std::string> SplitAssignment(const std::string& text) {
  // Splits at the first '=' only: "total=5=6" gives the name "total" and the value text "5=6",
  // which is left to the value parser.
  const auto equals = text.find('=');
  // A missing '=' or an empty name ("=5") is refused here; an empty value ("jam1=") passes on to
  // the number parser.
  if (equals == std::string::npos || equals == 0) {
    throw CliUsageError("--set: expected NAME=VALUE, got \"" + text + "\"");
  }
  return {text.substr(0, equals), text.substr(equals + 1)};
}

// Decimal, or hexadecimal with a "0x" prefix, at most `maximum`.
std::uint64_t ParseValue(const std::string& text, const std::string& what, std::uint64_t maximum) {
  std::optional<std::uint64_t> value;
  // "0x1F" sends "1F" to ParseHex with the same maximum; a bare "0x" is too short for the prefix
  // and goes to ParseUnsigned whole. Upper-case "0X" is taken as well.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    value = numbertext::ParseHex(text.substr(2), maximum);
  } else {
    value = numbertext::ParseUnsigned(text, maximum);
  }
  // Bad digits and values above maximum both arrive as an empty result and give one error that
  // states the range in decimal.
  if (!value) {
    throw CliUsageError(what + ": \"" + text + "\" is not a number from 0 to " + std::to_string(maximum));
  }
  return *value;
}

// ---- counters ----------------------------------------------------------------

void PrintCounters(const CServiceData& page) {
  // Editable counters come first, in table order; the feed and roller counts follow, read from the
  // same page.
  for (const auto& field : mv::kEditableCounters) {
    std::cout << field.name << ": " << page.GetU32(field.offset) << '\n';
  }
  std::cout << "feed: " << page.GetU32(mv::kFeedCount) << '\n';
  std::cout << "roller: " << mv::RollerCount(page) << '\n';
}

// All assignments are parsed before the scanner is asked for, so one bad --set item aborts the
// command with nothing written.
int Counters(CliContext& context, const std::vector<std::string>& assignments, bool resetRoller) {
  std::vector<mv::CounterValue> values;
  for (const std::string& assignment : assignments) {
    const auto [name, text] = SplitAssignment(assignment);
    const auto offset = mv::CounterOffset(name);
    if (!offset) {
      throw CliUsageError("--set: no counter \"" + name +
                          "\" (total, jam1, jam2, jam3, replacement1, replacement2, replacement3)");
    }
    const auto value = mv::ParseCounter(text);
    if (!value) {
      throw CliUsageError("--set " + name + ": \"" + text + "\" is not a number from 0 to 4294967295");
    }
    values.emplace_back(*offset, *value);
  }
  CScanner& scanner = context.Scanner();
  // With --set, the page WriteCounters returns is the one printed, and no separate read follows
  // the write.
  CServiceData page = values.empty() ? scanner.ReadServiceData() : mv::WriteCounters(scanner, values);
  // The roller reset runs after any counter writes and its page replaces the earlier one, so the
  // output reflects the last scanner call.
  if (resetRoller) {
    page = mv::ResetRollerCount(scanner);
  }
  PrintCounters(page);
  return kExitOk;
}

// ---- sleep mode and maximum document length ------------------------------------

int SleepMode(CliContext& context, const std::string& choice) {
  CScanner& scanner = context.Scanner();
  std::uint32_t setting = 0;
  if (choice.empty()) {
    setting = mv::ReadSleepSetting(scanner);
  } else if (choice == "on" || choice == "off") {
    setting = mv::WriteSleepMode(scanner, choice == "on");
  } else {
    throw CliUsageError("expected on or off, got \"" + choice + "\"");
  }
  // The raw setting is printed beside on/off, so a setting that IsSleepOn reads as off still shows
  // its number.
  std::cout << "sleep-mode: " << (mv::IsSleepOn(setting) ? "on" : "off") << " (" << setting << ")\n";
  return kExitOk;
}

// The scanner is offered the two lengths the window offers.
std::uint32_t DocumentLengthFor(const std::string& text) {
  // Millimetres become whole micrometres and are compared exactly with the two lengths. Rounding
  // absorbs binary error: 355.6 times 1000 need not be exactly 355600 as a double, but it rounds
  // to it, and "355.60" gives the same. Unparsable text or no match falls through to the error.
  const auto millimetres = numbertext::ParseDecimal(text);
  if (millimetres) {
    const double micrometres = std::round(*millimetres * 1000.0);
    for (const std::uint32_t length : {mv::kLongDocument, mv::kShortDocument}) {
      if (micrometres == static_cast<double>(length)) {
        return length;
      }
    }
  }
  throw CliUsageError("MM: \"" + text + "\" is neither 1000.0 nor 355.6");
}

int MaxLength(CliContext& context, const std::string& text) {
  CScanner& scanner = context.Scanner();
  // Empty text reads the length; otherwise the text is validated, and the value
  // WriteMaxDocumentLength returns is printed as text and in raw micrometres.
  const std::uint32_t length =
      text.empty() ? mv::ReadMaxDocumentLength(scanner) : mv::WriteMaxDocumentLength(scanner, DocumentLengthFor(text));
  std::cout << "max-length: " << mv::LengthText(length) << " (" << length << " um)\n";
  return kExitOk;
}

// ---- configuration values ---------------------------------------------------------

void PrintItem(const CScannerCfg& item) {
  // The same value is printed twice: in decimal, then in hexadecimal after a literal 0x.
  std::cout << item.Name() << " = " << item.Value() << " (0x" << numbertext::Hex(item.Value()) << ")\n";
}

CScannerCfg& FindItem(CScannerCfgList& items, const std::string& name) {
  // On a miss, the error lists every known name in list order. The returned reference points into
  // the caller's list and is valid only while that list lives.
  CScannerCfg* item = items.Find(name);
  if (item == nullptr) {
    std::string known;
    for (const CScannerCfg& each : items.Items()) {
      known += (known.empty() ? "" : ", ") + each.Name();
    }
    throw CliUsageError("no configuration value \"" + name + "\" (" + known + ")");
  }
  return *item;
}

int ConfigList(CliContext& context) {
  CScanner& scanner = context.Scanner();
  CScannerCfgList items = CScannerCfgList::Build();
  int exitCode = kExitOk;
  for (CScannerCfg& item : items.Items()) {
    try {
      item.Read(scanner);
      PrintItem(item);
    } catch (const CCmdError& error) {
      std::cerr << item.Name() << ": " << error.GetErrorText() << '\n';
      exitCode = kExitFailure;
    }
  }
  return exitCode;
}

int ConfigGet(CliContext& context, const std::string& name) {
  CScannerCfgList items = CScannerCfgList::Build();
  // The lookup comes before context.Scanner(), so an unknown name fails before the scanner is
  // asked for.
  CScannerCfg& item = FindItem(items, name);
  item.Read(context.Scanner());
  PrintItem(item);
  return kExitOk;
}

int ConfigSet(CliContext& context, const std::string& name, const std::string& text, bool hex) {
  CScannerCfgList items = CScannerCfgList::Build();
  CScannerCfg& item = FindItem(items, name);
  // The item's MaxValue bounds the parse, so a value too wide for its byte size is refused before
  // any write.
  const auto value =
      hex ? numbertext::ParseHex(text, item.MaxValue()) : numbertext::ParseUnsigned(text, item.MaxValue());
  if (!value) {
    throw CliUsageError("VALUE: \"" + text + "\" is not a " + (hex ? "hexadecimal" : "decimal") + " number that fits " +
                        std::to_string(item.Size()) + " byte(s)");
  }
  item.SetValue(*value);
  item.Write(context.Scanner());
  PrintItem(item);
  return kExitOk;
}

// ---- double-feed data ---------------------------------------------------------------

int DfdData(CliContext& context, const std::vector<std::string>& assignments) {
  // Unnamed fields stay empty and keep the scanner's values; a name given twice keeps its last
  // value. Thickness gets the 16-bit limit too, though it is held in 32 bits.
  std::optional<std::uint16_t> daInit;
  std::optional<std::uint16_t> coefficient;
  std::optional<std::uint16_t> divisor;
  std::optional<std::uint32_t> thickness;
  std::optional<std::uint8_t> light;
  for (const std::string& assignment : assignments) {
    const auto [name, text] = SplitAssignment(assignment);
    if (name == "da-init") {
      daInit = static_cast<std::uint16_t>(ParseValue(text, name, 0xFFFF));
    } else if (name == "coefficient") {
      coefficient = static_cast<std::uint16_t>(ParseValue(text, name, 0xFFFF));
    } else if (name == "divisor") {
      divisor = static_cast<std::uint16_t>(ParseValue(text, name, 0xFFFF));
    } else if (name == "thickness") {
      thickness = static_cast<std::uint32_t>(ParseValue(text, name, 0xFFFF));
    } else if (name == "light") {
      light = static_cast<std::uint8_t>(ParseValue(text, name, 0xFF));
    } else {
      throw CliUsageError("--set: no value \"" + name + "\" (da-init, coefficient, divisor, thickness, light)");
    }
  }
  // Both set the divisor, one directly and one through DivisorFor, so they exclude each other.
  if (divisor && thickness) {
    throw CliUsageError("--set: give the divisor or the thickness, not both");
  }
  CScanner& scanner = context.Scanner();
  // Both are read before any write, so the output shows current values even for fields that are
  // not being changed.
  calibration::DfdValues values = calibration::ReadDfdValues(scanner);
  std::uint8_t lightValue = calibration::ReadLight(scanner);
  // Double-feed values are written only when one of their four names was given; light given alone
  // sends only the light write.
  if (daInit || coefficient || divisor || thickness) {
    values.daInit = daInit.value_or(values.daInit);
    values.coefficient = coefficient.value_or(values.coefficient);
    // The conversion uses the coefficient updated above, so a coefficient and a thickness given
    // together use the new coefficient; a refusal comes before any write.
    if (thickness) {
      const auto fitting = calibration::DivisorFor(values.coefficient, *thickness);
      if (!fitting) {
        throw CliUsageError("thickness: from 1 to the coefficient (" + std::to_string(values.coefficient) + ")");
      }
      values.divisor = *fitting;
    } else {
      values.divisor = divisor.value_or(values.divisor);
    }
    // The returned values replace the request, so the output shows what WriteDfdValues returned.
    values = calibration::WriteDfdValues(scanner, values);
  }
  if (light) {
    lightValue = calibration::WriteLight(scanner, *light);
  }
  const auto shownThickness = calibration::Thickness(values);
  std::cout << "da-init: " << values.daInit << '\n'
            << "coefficient: " << values.coefficient << '\n'
            << "divisor: " << values.divisor << '\n'
            << "thickness: " << (shownThickness ? std::to_string(*shownThickness) : "-") << " um\n"
            << "light: " << static_cast<unsigned>(lightValue) << '\n';
  return kExitOk;
}

// ---- imprinter registration and feed sensor ------------------------------------------

std::int16_t ImprinterUnits(const std::string& text, const std::string& what) {
  // Non-decimal text and a distance that UnitsFromMillimetres cannot express as signed 16-bit
  // units give the same error.
  if (const auto millimetres = numbertext::ParseDecimal(text)) {
    if (const auto units = calibration::UnitsFromMillimetres(*millimetres)) {
      return *units;
    }
  }
  throw CliUsageError(what + ": \"" + text + "\" is not a distance in millimetres the scanner can hold");
}

int ImprinterRegist(CliContext& context, const std::string& leading, const std::string& trailing) {
  std::optional<std::int16_t> leadingUnits;
  std::optional<std::int16_t> trailingUnits;
  // Empty means not given. Both edges are parsed before the scanner is asked for; an edge left out
  // keeps the value read from the scanner.
  if (!leading.empty()) {
    leadingUnits = ImprinterUnits(leading, "--leading");
  }
  if (!trailing.empty()) {
    trailingUnits = ImprinterUnits(trailing, "--trailing");
  }
  CScanner& scanner = context.Scanner();
  calibration::ImprinterRegist values = calibration::ReadImprinterRegist(scanner);
  if (leadingUnits || trailingUnits) {
    values.leading = leadingUnits.value_or(values.leading);
    values.trailing = trailingUnits.value_or(values.trailing);
    values = calibration::WriteImprinterRegist(scanner, values);
  }
  std::cout << "leading: " << calibration::MillimetreText(values.leading) << " mm (" << values.leading << ")\n"
            << "trailing: " << calibration::MillimetreText(values.trailing) << " mm (" << values.trailing << ")\n";
  return kExitOk;
}

int FeedSensor(CliContext& context, const std::string& text) {
  CScanner& scanner = context.Scanner();
  std::uint16_t value = 0;
  if (text.empty()) {
    value = calibration::ReadFeedSensor(scanner);
  } else {
    // The parse accepts 0 up to the 64-bit maximum and leaves the range to FeedSensorValueFor;
    // negative or non-numeric text leaves typed empty, and so written too.
    const auto typed = numbertext::ParseSigned(text, 0, std::numeric_limits<std::int64_t>::max());
    const auto written = typed ? calibration::FeedSensorValueFor(*typed) : std::nullopt;
    if (!written) {
      throw CliUsageError("VALUE: \"" + text + "\" is not a number from 0 to 255");
    }
    // The warning compares the typed number, not the mapped one, and appears only after the
    // mapping has accepted it.
    if (*typed > calibration::kFeedSensorMaximum) {
      std::cerr << "feed-sensor: values above " << calibration::kFeedSensorMaximum << " are written as "
                << calibration::kFeedSensorMaximum << '\n';
    }
    value = calibration::WriteFeedSensor(scanner, *written);
  }
  std::cout << "feed-sensor: " << value << '\n';
  return kExitOk;
}

// ---- registration ------------------------------------------------------------------------

void RegisterMaintenanceCommands(CommandSet& commands) {
  // Option storage lives in shared pointers that the callbacks capture, so parsed values outlive
  // this function and are read when a callback runs; context is captured by reference and must
  // outlive every command.
  CliContext& context = commands.Context();

  auto counterSets = std::make_shared<std::vector<std::string>>();
  auto resetRoller = std::make_shared<bool>(false);
  auto* counters =
      commands.Add("counters", "Show the usage counters, set them, or reset the roller count",
                   [&context, counterSets, resetRoller] { return Counters(context, *counterSets, *resetRoller); });
  // Bound to a vector, so every NAME=VALUE item given is collected for Counters to check.
  counters
      ->add_option("--set", *counterSets, "NAME=VALUE, NAME one of total, jam1 (or jam), jam2, jam3, replacement1..3")
      ->type_name("NAME=VALUE");
  counters->add_flag("--reset-roller", *resetRoller, "The roller was replaced: the roller count starts at 0");

  auto sleepChoice = std::make_shared<std::string>();
  auto* sleep = commands.Add("sleep-mode", "Show the sleep mode, or switch it on or off",
                             [&context, sleepChoice] { return SleepMode(context, *sleepChoice); });
  // STATE is optional: when it is left out, the string stays empty and SleepMode only reads.
  sleep->add_option("STATE", *sleepChoice, "on or off")->check(CLI::IsMember({"on", "off"}));

  auto length = std::make_shared<std::string>();
  auto* maxLength = commands.Add("max-length", "Show the maximum document length, or set it (1000.0 or 355.6 mm)",
                                 [&context, length] { return MaxLength(context, *length); });
  // No parse-time check is attached; DocumentLengthFor validates the text when the command runs.
  maxLength->add_option("MM", *length, "1000.0 or 355.6");

  CLI::App* config = commands.AddGroup("config", "The scanner's configuration values (double-feed and sensor ranges)");
  // The final argument places list, get and set under the config group.
  commands.Add(
      "list", "Read every configuration value", [&context] { return ConfigList(context); }, config);
  auto getName = std::make_shared<std::string>();
  auto* get = commands.Add(
      "get", "Read one configuration value", [&context, getName] { return ConfigGet(context, *getName); }, config);
  get->add_option("NAME", *getName, "The value's name, as config list shows it")->required();
  auto setName = std::make_shared<std::string>();
  auto setValue = std::make_shared<std::string>();
  auto setHex = std::make_shared<bool>(false);
  auto* set = commands.Add(
      "set", "Write one configuration value and read it back",
      [&context, setName, setValue, setHex] { return ConfigSet(context, *setName, *setValue, *setHex); }, config);
  set->add_option("NAME", *setName, "The value's name")->required();
  set->add_option("VALUE", *setValue, "The new value (decimal, or hexadecimal with --hex)")->required();
  set->add_flag("--hex", *setHex, "VALUE is hexadecimal");

  auto dfdSets = std::make_shared<std::vector<std::string>>();
  auto* dfd = commands.Add("dfd-data", "Show the double-feed detection data, or set its values",
                           [&context, dfdSets] { return DfdData(context, *dfdSets); });
  // Every item is collected here and parsed later by DfdData.
  dfd->add_option("--set", *dfdSets,
                  "NAME=VALUE, NAME one of da-init, coefficient, divisor, thickness (sets the divisor), light")
      ->type_name("NAME=VALUE");

  auto leading = std::make_shared<std::string>();
  auto trailing = std::make_shared<std::string>();
  auto* imprinter =
      commands.Add("imprinter-regist", "Show the imprinter's print position, or set it (mm)",
                   [&context, leading, trailing] { return ImprinterRegist(context, *leading, *trailing); });
  imprinter->add_option("--leading", *leading, "Distance from the leading edge in mm")->type_name("MM");
  imprinter->add_option("--trailing", *trailing, "Distance from the trailing edge in mm")->type_name("MM");

  auto feedValue = std::make_shared<std::string>();
  auto* feed = commands.Add("feed-sensor", "Show the feed sensor's initial value, or set it (0..255)",
                            [&context, feedValue] { return FeedSensor(context, *feedValue); });
  // When VALUE is left out, the string stays empty and FeedSensor reads instead of writing.
  feed->add_option("VALUE", *feedValue, "The new initial value; above 255 the scanner gets 255");
}

const CommandGroup kMaintenanceCommands(35, RegisterMaintenanceCommands);

}  // namespace
