/*
 * Keeps one process-wide failure reporter behind a mutex. ReportFailure hands each message to that
 * reporter, or prints it to stderr and aborts when none is set.
 */
#include "kit/testing/FailureReport.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kit::testing {

namespace {

struct ReporterSlot {
  std::mutex mutex;
  std::function<void(const std::string&)> reporter;
};

ReporterSlot& Slot() {
  static ReporterSlot slot;
  return slot;
}

}  // namespace

void ReportFailure(const std::string& message) {
  // The reporter is copied under the lock and called after it is released, so a reporter may
  // itself call SetFailureReporter without deadlocking.
  std::function<void(const std::string&)> reporter;
  {
    std::lock_guard lock(Slot().mutex);
    reporter = Slot().reporter;
  }
  if (reporter) {
    reporter(message);
    return;
  }
  std::fprintf(stderr, "kit test script failure: %s\n", message.c_str());
  std::abort();
}

void SetFailureReporter(std::function<void(const std::string&)> reporter) {
  std::lock_guard lock(Slot().mutex);
  Slot().reporter = std::move(reporter);
}

}  // namespace kit::testing
