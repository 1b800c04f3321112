/*
 * Turns trace records into text for people. DescribeRecord gives one line per record, and Totals
 * groups the command records by the operation name the vendor catalogue gives them. SummaryLines
 * lays those totals out as an aligned table, closed by a line counting commands, total time and
 * opens.
 */
#include "link/TraceText.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "link/VendorCommands.h"

namespace trace {

namespace {

// Padded fills on the right and Right on the left; neither cuts text already longer than the
// width.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) {
    text.append(width - text.size(), ' ');
  }
  return text;
}

std::string Right(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Gives the failure suffix: empty for a good command and the stored text for a Failed one.
// Otherwise it is a check condition read from fixed-format sense bytes (key in the low nibble of
// byte 2, ASC at 12, ASCQ at 13), with 0 for any byte the sense data is too short to hold.
std::string HowItFailed(const Record& record) {
  if (record.status == Status::Good) {
    return {};
  }
  if (record.status == Status::Failed) {
    return ", failed: " + record.errorText;
  }
  const auto sense = record.Sense();
  char text[64];
  std::snprintf(text, sizeof text, ", check condition: key %X, ASC/ASCQ %02X%02X",
                sense.size() > 2 ? sense[2] & 0x0F : 0, sense.size() > 12 ? sense[12] : 0,
                sense.size() > 13 ? sense[13] : 0);
  std::string result = text;
  // A residue of 0 is left out.
  if (const auto residue = record.Residue(); residue != 0) {
    result += ", residue " + std::to_string(residue);
  }
  return result + " (" + record.errorText + ")";
}

}  // namespace

std::string MillisecondsText(double milliseconds) {
  char text[32];
  // Two decimals below 10 ms and one from there on: 0.412 gives "0.41 ms", 12.34 gives "12.3 ms".
  std::snprintf(text, sizeof text, milliseconds < 10.0 ? "%.2f ms" : "%.1f ms", milliseconds);
  return text;
}

std::string DescribeRecord(const Record& record) {
  if (record.kind == Record::Kind::Open) {
    return record.opened ? "open over " + record.transport + ": " + record.device
                         : "open over " + record.transport + ": no device";
  }
  std::string line = vendor::NameOf(record.cdb, record.direction == Direction::Out).text;
  if (record.direction == Direction::In) {
    line += ", " + std::to_string(record.in.length) + " bytes in";
  } else if (record.direction == Direction::Out) {
    line += ", " + std::to_string(record.out.length) + " bytes out";
  }
  return line + ", " + MillisecondsText(record.milliseconds) + HowItFailed(record);
}

// index maps each operation name to its slot in totals, so the slots keep first-seen order, and
// the stable sort by time (largest first) keeps that order among equal times. Opens are skipped,
// any status other than Good counts as failed, and bytes count only in the record's own direction.
std::vector<OperationTotal> Totals(const std::vector<Record>& records) {
  std::vector<OperationTotal> totals;
  std::map<std::string, std::size_t> index;
  for (const Record& record : records) {
    if (record.kind != Record::Kind::Command) {
      continue;
    }
    const auto name = vendor::NameOf(record.cdb, record.direction == Direction::Out);
    const std::string operation(name.operation);
    auto [at, added] = index.try_emplace(operation, totals.size());
    if (added) {
      totals.push_back({operation, name.text, 0, 0, 0.0, 0, 0});
    }
    OperationTotal& total = totals[at->second];
    ++total.count;
    total.failed += record.status == Status::Good ? 0 : 1;
    total.milliseconds += record.milliseconds;
    total.bytesIn += record.direction == Direction::In ? record.in.length : 0;
    total.bytesOut += record.direction == Direction::Out ? record.out.length : 0;
  }
  std::stable_sort(totals.begin(), totals.end(),
                   [](const OperationTotal& a, const OperationTotal& b) { return a.milliseconds > b.milliseconds; });
  return totals;
}

std::vector<std::string> SummaryLines(const std::vector<Record>& records) {
  const auto totals = Totals(records);
  // The name column is as wide as the longest operation name and at least as wide as the header
  // word; the right-aligned widths 7, 8 and 11 match the header's column texts.
  std::size_t width = std::string("operation").size();
  for (const auto& total : totals) {
    width = std::max(width, total.operation.size());
  }
  std::vector<std::string> lines;
  lines.push_back(Padded("operation", width) + "  count  failed       time   bytes in  bytes out");
  std::size_t commands = 0;
  double milliseconds = 0;
  for (const auto& total : totals) {
    lines.push_back(Padded(total.operation, width) + Right(std::to_string(total.count), 7) +
                    Right(std::to_string(total.failed), 8) + Right(MillisecondsText(total.milliseconds), 11) +
                    Right(std::to_string(total.bytesIn), 11) + Right(std::to_string(total.bytesOut), 11));
    commands += total.count;
    milliseconds += total.milliseconds;
  }
  // Opens are counted from the records directly, since Totals leaves them out.
  const auto opens = static_cast<std::size_t>(
      std::count_if(records.begin(), records.end(), [](const Record& r) { return r.kind == Record::Kind::Open; }));
  lines.push_back(std::to_string(commands) + " commands in " + MillisecondsText(milliseconds) + ", " +
                  std::to_string(opens) + " opens");
  return lines;
}

}  // namespace trace
