#pragma once

#include <string>
#include <vector>

#include "link/TraceRecord.h"

// A trace for people: one line per command or open, and the counts and
// times per operation.
namespace trace {

// "READ(10) service data 1, 128 bytes in, 0.41 ms"; a failed command adds
// how it failed, an open says what it opened.
std::string DescribeRecord(const Record& record);

struct OperationTotal {
  std::string operation;  // the catalogue's name
  std::string text;       // the command's text, from its first occurrence
  std::size_t count = 0;
  std::size_t failed = 0;
  double milliseconds = 0;
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
};

// One total per operation, the most time first.
std::vector<OperationTotal> Totals(const std::vector<Record>& records);
// The totals as a table with a closing line for all commands and opens.
std::vector<std::string> SummaryLines(const std::vector<Record>& records);

// "0.41 ms", "12.3 ms".
std::string MillisecondsText(double milliseconds);

}  // namespace trace
