#pragma once

#include <stdexcept>
#include <string>

// Exit codes of lumoctl.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // a command failed (its text is on stderr)
inline constexpr int kExitUsage = 2;    // bad arguments (usage is on stderr)
inline constexpr int kExitWarning = 3;  // the command ran, but its result is not one to keep (warnings on stdout)

// An argument that the command line parser let through but the command
// cannot use (a malformed address, a length out of range, ...). Reported
// with the command's usage and exit code 2.
class CliUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command that failed for a reason other than a scanner command error
// (no device found, a file that cannot be written). Its text is the
// operator's message; exit code 1.
class CliFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
