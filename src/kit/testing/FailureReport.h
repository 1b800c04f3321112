#pragma once

#include <functional>
#include <string>

namespace kit::testing {

// Where the scripted test helpers report a script that doesn't match what
// the window did (an unscripted question, a dialog opened without a script).
// By default the message goes to stderr and the program aborts; the GoogleTest
// glue (GTestKit.h) turns it into a test failure. Callable from any thread.
void ReportFailure(const std::string& message);
void SetFailureReporter(std::function<void(const std::string&)> reporter);

}  // namespace kit::testing
