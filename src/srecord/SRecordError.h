#pragma once

#include <stdexcept>
#include <string>

// What is wrong with an S-record file or one of its lines.
enum class SRecordProblem {
  kCannotOpen,        // the file cannot be opened
  kCannotRead,        // reading the file failed part-way
  kLineTooShort,      // an S1/S2/S3 line too short for its type, count, address and checksum
  kLineTooLong,       // an S1/S2/S3 line longer than any record can be
  kBadAddress,        // a character of the address field is not a hexadecimal digit
  kBadCount,          // a character of the byte count field is not a hexadecimal digit
  kBadChecksumField,  // a character of the checksum field is not a hexadecimal digit
  kOddDataLength,     // the data field has an odd number of digits
  kBadDataCharacter,  // a character of the data field is not a hexadecimal digit
  kCountMismatch,     // the byte count disagrees with the line's length
  kChecksumMismatch,  // the checksum does not match the line's bytes
};

// The one error of the S-record reader. It names the line (1-based; 0 when
// the record did not come from a numbered line) and says what is wrong with
// it; for file errors it carries the system's error number.
class SRecordError : public std::runtime_error {
 public:
  SRecordError(SRecordProblem problem, int lineNumber, const std::string& detail, int systemError = 0);

  SRecordProblem Problem() const { return problem_; }
  int LineNumber() const { return lineNumber_; }
  // What is wrong, without the line number.
  const std::string& Detail() const { return detail_; }
  // errno of a failed open or read; 0 otherwise.
  int SystemError() const { return systemError_; }

 private:
  SRecordProblem problem_;
  int lineNumber_;
  std::string detail_;
  int systemError_;
};
