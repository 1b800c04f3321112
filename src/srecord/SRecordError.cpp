/*
 * Builds the error's what() text from the detail, putting "line N: " in front only when the line
 * number is positive; the bare detail is kept as well.
 */
#include "srecord/SRecordError.h"

namespace {

std::string FullText(int lineNumber, const std::string& detail) {
  if (lineNumber <= 0) {
    return detail;
  }
  return "line " + std::to_string(lineNumber) + ": " + detail;
}

}  // namespace

SRecordError::SRecordError(SRecordProblem problem, int lineNumber, const std::string& detail, int systemError)
    : std::runtime_error(FullText(lineNumber, detail)),
      problem_(problem),
      lineNumber_(lineNumber),
      detail_(detail),
      systemError_(systemError) {}
